// The demo's koru2.toml: the run options that print the demo database's letters.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "cli/shown_text.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace fs = std::filesystem;

namespace {

// The demo's run options as command-line words, for a folder whose koru2.toml is not the demo's.
std::string demo_run_words(const std::string& db_in_file) {
  std::string words = " --db " + (db_in_file.empty() ? std::string("DB") : db_in_file);
  for (const DemoRunValue& v : kDemoRun) words += fmt::format(" --{} '{}'", v.option, v.value);
  for (const char* c : kDemoCriteria) words += fmt::format(" --criterion {}", c);
  return words;
}

}  // namespace

void write_demo_config(const std::string& db, const std::string& db_in_file, std::ostream& out,
                       std::ostream& err) {
  std::error_code ec;
  const fs::path file = "koru2.toml";
  if (fs::exists(fs::symlink_status(file, ec))) {
    out << _f("kept the existing koru2.toml of this folder; the demo's run options are:{}", demo_run_words(db_in_file))
        << '\n';
    return;
  }
  std::string text = "# koru2 run options for the demo database, written by koru2 demo.\n";
  if (db_in_file.empty() || !is_utf8(db_in_file)) {
    text += "# db = \"...\"  (the database URI holds a password: give it here yourself, or use ~/.pgpass)\n";
  } else {
    text += "db = " + toml_string(db_in_file) + "\n";
  }
  for (const DemoRunValue& v : kDemoRun) text += fmt::format("{} = {}\n", v.option, toml_string(v.value));
  std::vector<std::string> criteria;
  for (const char* c : kDemoCriteria) criteria.push_back(toml_string(c));
  text += fmt::format("criterion = [{}]\n", fmt::join(criteria, ", "));
  // Written under a name of its own, then linked as koru2.toml: never replacing a file that
  // appeared meanwhile.
  std::string part = "koru2.toml.XXXXXX";
  const int fd = ::mkstemp(part.data());
  bool written = fd >= 0;
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) written = false;
    else at += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (written) ::chmod(part.c_str(), 0644);
  const bool linked = written && ::link(part.c_str(), file.c_str()) == 0;
  const std::string why = std::strerror(errno);
  if (fd >= 0) fs::remove(part, ec);
  if (!linked) {
    // The database is made all the same; the options are said instead.
    if (fs::exists(fs::symlink_status(file, ec))) {
      out << _f("kept the existing koru2.toml of this folder; the demo's run options are:{}", demo_run_words(db_in_file))
          << '\n';
    } else {
      error_line(err, _f("cannot write koru2.toml in this folder ({}); the demo's run options are:{}", why,
                                  demo_run_words(db_in_file)));
    }
    return;
  }
  out << _f("wrote koru2.toml in this folder: `koru2 run` prints the demo's letters ({})", db) << '\n';
}

}  // namespace koru2::cli
