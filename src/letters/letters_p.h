#pragma once
// The letters of a payroll database in one call (koru2/letters.h), as the library's programs
// call it: with a windowed front attached to the reference host when there is one.

#include <functional>
#include <string>
#include <vector>

#include <koru2/letters.h>

#include "apphost/app_host.h"
#include "apphost/output_checks.h"

namespace koru2 {

// How a program of the library sets a run up beyond its options.
struct RunSetup {
  // Attaches a front (its device dialog, windows and preview) to the host's configuration.
  std::function<void(HostConfig&)> attach;
  // A print file named longer than the print-to-file field is reached through a short name
  // (not in a windowed front, whose dialog shows the name).
  bool long_print_file = true;
  // False: no progress bar, even on a terminal (--quiet).
  bool progress_bar = true;
  // How the summary names the print file when not by its path (standard output).
  std::string print_file_label;
};

LetterResult run_letters(const LetterOptions& options, const RunSetup& setup);

namespace letters {

// The most parts one run is made of (--jobs).
inline constexpr int kMostJobs = 256;

// The options made into the host's configuration and values, checked; false with one line in
// `error` (a usage error). `alias` keeps a long print file's short name for the run.
struct Prepared {
  HostConfig config;
  std::vector<QclEntry> criteria;
  std::string print_file;  // the print file as the caller named it
  std::string print_file_label;  // how the summary names it instead, when not empty
  std::vector<std::string> notes;  // lines to say before the run (a temporary folder passed over)
};
bool prepare(const LetterOptions& options, bool long_print_file, Prepared& prepared, TempFolder& alias,
             std::string& error);
// The host's values from the options (after the host is open).
void fill_values(const LetterOptions& options, const Prepared& prepared, AppHost& host);

// The line `koru2 run` prints after a run: what it produced and where it went.
std::string summary(const AppHost& host, const Prepared& prepared, bool no_device);
// Letters printed without what the run was meant to put on them, one line each.
std::vector<std::string> half_empty_warnings(const AppHost& host);
// The files the run wrote (UTF-8): the exported pages, the index, the print file.
std::vector<std::string> files_written(const AppHost& host, const Prepared& prepared);

}  // namespace letters
}  // namespace koru2
