#pragma once
// Helpers of the output device, export and printing tests: a test folder that also receives the
// run's page folders, an employee who gets a letter, page pictures written by the real
// metafile writer, and the PDF tools of poppler.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "platform/report/display_list.h"
#include "platform/render/page_pictures.h"

namespace koru2::test {

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The name of the k-th exported page: the prefix, three digits (more above 999), ".wmf".
inline std::string numbered(const std::string& prefix, int k) {
  std::string digits = std::to_string(k);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return prefix + digits + ".wmf";
}

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

struct ToolResult {
  int status = -1;
  std::string out;  // standard output and standard error together
};

inline ToolResult run_tool(const std::string& command) {
  ToolResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The page count pdfinfo reads from a PDF, -1 when it cannot read it.
inline int pdf_pages(const std::string& path) {
  const ToolResult r = run_tool("pdfinfo " + quoted(path));
  if (r.status != 0) return -1;
  const auto at = r.out.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::stoi(r.out.substr(at + 6));
}

inline std::string pdf_text(const std::string& path) {
  return run_tool("pdftotext " + quoted(path) + " -").out;
}

// Page pictures with one line of text each, written by the real metafile writer.
inline std::vector<std::string> make_pages(const TempDir& dir, const std::vector<std::string>& texts) {
  std::unique_ptr<TextMetrics> metrics = make_pango_metrics();
  std::vector<std::string> files;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Page page;
    page.number = static_cast<int>(i + 1);
    TextItem t;
    t.x = 1000;
    t.y = 1000;
    t.text = texts[i];
    t.width = metrics->width(t.font, t.text);
    page.items.emplace_back(t);
    files.push_back(dir.file("page" + std::to_string(i + 1) + ".wmf"));
    write_bytes(files.back(), write_wmf(page, *metrics));
  }
  return files;
}

// A test with its own folder, which is also the system's temporary folder while it runs, so
// that the run's page folders and any leftover temporary file are seen by the test.
struct LetterRunTest : ::testing::Test {
  TempDir dir;
  TestDb db{dir};
  std::string tmp = dir.file("tmp");
  std::string old_tmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";

  void SetUp() override {
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }

  // One employee whose vacation record gives one letter.
  void add_employee() {
    db.exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, TIPO_NOM, CLASE_NOM) VALUES ('1001', 'PEREZ', 'ANA', 'Q', '01');"
            "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, ESTADO) VALUES"
            " ('1001', 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', '1');"
            "INSERT INTO VSY (MANEJO_VAC) VALUES ('C')");
  }

  // A host for one run of the employee's payroll, with the given device choice.
  std::unique_ptr<HostFixture> host(const std::function<void(HostConfig&)>& tweak) {
    auto h = std::make_unique<HostFixture>(db, dir, tweak);
    (*h)->glo.TIPO_NOM = "Q";
    (*h)->glo.CLASE_NOM = "01";
    return h;
  }

  // Names in a folder, sorted, without the folders the run made under tmp.
  static std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace koru2::test
