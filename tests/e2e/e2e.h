#pragma once
// End-to-end helpers: a temporary folder, running the koru2 program and the readers that check
// its outputs (pdftotext, pdfinfo, pdfimages, wmf2svg), and plain SQL on the databases it uses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/temp_dir.h"

extern char** environ;

namespace koru2::e2e {

using test::read_file;
using test::write_file;

struct Dir : test::TempDir {
  // The names of the folder's files, sorted.
  std::vector<std::string> names() const { return names_in(path); }
  static std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Result {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out, err;
};

// The process's environment with `changes` made: "NAME=VALUE" sets, "NAME" alone removes.
inline std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(out, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) out.push_back(change);
  }
  return out;
}

// Runs a program with its arguments (no shell) in `dir`'s folder, standard output and standard
// error kept in files there; `env` changes its environment as environment_with() does.
inline Result run(const std::vector<std::string>& argv, const Dir& dir, const std::vector<std::string>& env = {}) {
  static int serial = 0;
  const std::string n = std::to_string(++serial);
  const std::string out = dir.file(".out" + n), err = dir.file(".err" + n);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> variables = environment_with(env);
  std::vector<char*> envp;
  for (const std::string& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return r;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = read_file(out);
  r.err = read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

inline Result koru2(std::vector<std::string> args, const Dir& dir, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), KORU2_BINARY);
  return run(args, dir, env);
}

// The demo's payroll period, its company-data table and a fixed date.
inline std::vector<std::string> demo_period() {
  return {"--payroll-type", "Q", "--payroll-class", "01", "--year", "2024", "--month", "07",
          "--period", "1", "--company-table", "CIAS", "--date", "2024-07-12"};
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every file of a folder by name, with its bytes.
inline std::map<std::string, std::string> files_of(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = e2e::read_file(e.path().string());
  }
  return out;
}

// The run that exports the demo's pages into its working folder, with the trace beside them:
// names relative to that folder, so that the index file names the same pages wherever it is.
inline std::vector<std::string> export_run(const std::string& db, const std::string& filter = "") {
  std::vector<std::string> args{KORU2_BINARY, "run", "--db", db};
  args = args + e2e::demo_period() +
         std::vector<std::string>{"--destination", "MetaFile", "--output", "carta", "--preview", "close", "--trace",
                                  "trace.txt"};
  if (!filter.empty()) args = args + std::vector<std::string>{"--filter", filter};
  return args;
}

// Plain SQL on a database file, through the SQLite library.
struct Db {
  std::string path;
  void exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
    sqlite3_free(msg);
    sqlite3_close(db);
  }
  // Every row of `sql`, each column as text (NULL reads empty).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
      sqlite3_close(db);
      return out;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        row.emplace_back(v ? v : "");
      }
      out.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
  std::string value(const std::string& sql) const {
    const auto r = rows(sql);
    return r.empty() || r[0].empty() ? std::string() : r[0][0];
  }
};

// The pages of a PDF as pdftotext lays them out, one text a page.
inline std::vector<std::string> pdf_pages(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = r.out.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(r.out.substr(start, ff - start));
  if (start < r.out.size() && r.out.find_first_not_of(" \n", start) != std::string::npos)
    pages.push_back(r.out.substr(start));
  return pages;
}

// The page count pdfinfo reports.
inline int pdf_page_count(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdfinfo", pdf}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::smatch m;
  static const std::regex pages(R"(Pages:\s+(\d+))");
  return std::regex_search(r.out, m, pages) ? std::stoi(m[1]) : -1;
}

// wmf2svg writes one text element per character, the metafile's bytes as they are
// (Windows-1252): put them back together in document order, as UTF-8.
inline std::string svg_text(const std::string& svg) {
  std::string raw;
  static const std::regex element("<text[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
    raw += (*it)[1].str();
  const std::pair<const char*, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool entity = false;
    for (const auto& [name, c] : entities) {
      const std::string_view n(name);
      if (raw.compare(i, n.size(), n) == 0) {
        text += c;
        i += n.size() - 1;
        entity = true;
        break;
      }
    }
    if (entity) continue;
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else if (b >= 0xA0) {  // the Latin-1 part of Windows-1252, all the letter's texts use
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      text += '?';
    }
  }
  return text;
}

// "dd.mm.yyyy" to a day count, and back.
inline std::chrono::sys_days d6_day(const std::string& d6) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(std::stoi(d6.substr(6, 4))), month(std::stoi(d6.substr(3, 2))),
                                 day(std::stoi(d6.substr(0, 2)))));
}

inline std::string d6_text(std::chrono::sys_days d) {
  const std::chrono::year_month_day ymd(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return buf;
}

}  // namespace koru2::e2e
