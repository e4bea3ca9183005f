#pragma once
// A windowed letter run of the real program on a small demo database, driven from the tests.

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"

namespace koru2::test {

// The demo's payroll period, company-data table and run date.
inline const std::vector<std::string> kDemoPeriod = {
    "--payroll-type", "Q", "--payroll-class", "01",   "--year",      "2024", "--month", "07",
    "--period",       "1", "--company-table", "CIAS", "--criterion", "Area", "--date",  "2024-07-12"};

// The page in a screenshot of the preview: the white sheet on the grey ground below the tool
// bar. Empty when there is none.
struct PageArea {
  int x = 0, y = 0, width = 0, height = 0;
};

inline PageArea find_page(const Image& shot) {
  auto is = [&](int x, int y, int value) {
    const std::uint8_t* p = shot.at(x, y);
    return p[0] == value && p[1] == value && p[2] == value;
  };
  int top = 0;
  while (top < shot.height && !(is(1, top, 115) || is(1, top, 114))) ++top;  // the grey ground
  PageArea f;
  int left = shot.width, right = -1, first = shot.height, last = -1;
  for (int y = top; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!is(x, y, 255)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      first = std::min(first, y);
      last = std::max(last, y);
    }
  }
  if (right < 0) return f;
  f = {left, first, right - left + 1, last - first + 1};
  return f;
}

class GuiRun {
 public:
  // A demo database of three employees (three letters, one page each), or as many as asked,
  // in a folder of its own.
  explicit GuiRun(int employees = 3) : desktop_(shared_server()) {
    const ToolResult r = run_tool({KORU2_BINARY, "demo", "--db", db(), "--employees", std::to_string(employees)},
                                  current_environment());
    EXPECT_EQ(r.status, 0) << "koru2 demo";
  }
  ~GuiRun() { koru2_.stop(); }

  std::string db() const { return folder_.file("demo.db"); }
  std::string pdf() const { return folder_.file("cartas.pdf"); }
  std::string file(const std::string& name) const { return folder_.file(name); }
  // The user's state folder of the run (the dialog's memory is in koru2/ there).
  std::string state() const { return folder_.file("state"); }
  const Desktop& desktop() const { return desktop_; }

  void sql(const std::string& statement) const {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &handle), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << "\n"
        << statement;
    sqlite3_free(message);
    sqlite3_close(handle);
  }

  // Starts `koru2 run --gui` in the run's folder on the demo period, into cartas.pdf there
  // unless the options name another output, with more options and environment after. The
  // names are relative, so that the windows show the same text in every run.
  void start(const std::vector<std::string>& more = {}, const Environment& extra_env = {}) {
    std::vector<std::string> argv = {KORU2_BINARY, "run", "--gui", "--db", "demo.db", "--trace", "trace.txt"};
    if (std::find(more.begin(), more.end(), "--output") == more.end()) {
      argv.insert(argv.end(), {"--output", "cartas.pdf"});
    }
    argv.insert(argv.end(), kDemoPeriod.begin(), kDemoPeriod.end());
    argv.insert(argv.end(), more.begin(), more.end());
    Environment env = desktop_.environment();
    env["XDG_STATE_HOME"] = state();  // what the dialog remembers, this run's own
    // The desktop's opener, as the notice after printing to a file starts it: one that writes
    // down what it was asked to open.
    std::filesystem::create_directories(folder_.file("bin"));
    write_text(folder_.file("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"" + opened_file() + "\"\n");
    ::chmod(folder_.file("bin/xdg-open").c_str(), 0755);
    env["PATH"] = folder_.file("bin") + ":" + env["PATH"];
    for (const auto& [k, v] : extra_env) env[k] = v;
    ASSERT_TRUE(koru2_.start(argv, env, folder_.file("run.out"), folder_.file("run.err"), folder_.path));
  }

  // Starts the run as start() does and waits for the device dialog to settle: its id, empty
  // when it did not come or did not settle.
  std::string start_at_device_dialog(const std::vector<std::string>& more = {}, const Environment& extra_env = {}) {
    start(more, extra_env);
    const std::string dialog = device_dialog();
    if (dialog.empty() || desktop_.settled(dialog).empty()) return {};
    return dialog;
  }

  // Starts the run as start() does, accepts the device dialog as the command line filled it
  // (Enter presses "OK") and waits for the window whose title matches to settle: its id and
  // its picture, both empty when the dialog or the window did not come.
  std::pair<std::string, Image> start_to_window(const std::string& title, const std::vector<std::string>& more = {},
                                                const Environment& extra_env = {}) {
    const std::string dialog = start_at_device_dialog(more, extra_env);
    if (dialog.empty() || !desktop_.key(dialog, "Return")) return {};
    return settled_window(title);
  }

  // The run's exit status; -1 when it has not ended within the time (it is then stopped).
  int finish() {
    const auto status = koru2_.wait(std::chrono::seconds(120));
    if (!status) {
      koru2_.stop();
      return -1;
    }
    return *status;
  }

  // The run's end after it printed to a file: the notice that names the file, closed with
  // "Cerrar" (Escape), then the exit status as finish() answers it.
  int finish_printed() {
    const std::string notice = desktop_.find_window("^koru2$");
    if (notice.empty() || desktop_.settled(notice).empty() || !desktop_.key(notice, "Escape")) {
      ADD_FAILURE() << "no notice of the print file\n" << err();
    }
    return finish();
  }

  // What the desktop's opener was asked to open: for each time, the count of its arguments,
  // then each on a line.
  std::string opened_file() const { return folder_.file("opened"); }
  std::string opened() const { return read_file(opened_file()); }

  std::string out() const { return read_file(folder_.file("run.out")); }
  std::string err() const { return read_file(folder_.file("run.err")); }

  // The device dialog, settled, with the command line's values in it.
  std::string device_dialog() const { return desktop_.find_window("^Output device$"); }

  // The device dialog, once it has settled, accepted as the command line filled it (Enter
  // presses "OK"). False when it did not come.
  bool accept_device_dialog() const {
    const std::string dialog = device_dialog();
    return !dialog.empty() && !desktop_.settled(dialog).empty() && desktop_.key(dialog, "Return");
  }

  // The window whose title matches, once it has settled: its id and its picture (both empty
  // when it did not come).
  std::pair<std::string, Image> settled_window(const std::string& title) const {
    std::string id = desktop_.find_window(title);
    if (id.empty()) return {};
    Image shot = desktop_.settled(id);
    if (shot.empty()) return {};
    return {id, shot};
  }

 private:
  TempDir folder_;
  Desktop desktop_;
  Child koru2_;
};

}  // namespace koru2::test
