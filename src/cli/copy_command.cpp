// koru2 copy: the host's tables from one database into another, SQLite or PostgreSQL either way.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include "apphost/data_layer.h"
#include "apphost/database_copy.h"
#include "cli/commands.h"
#include "cli/signals.h"
#include "platform/files/stop_request.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// The copy's progress as one line on a terminal's standard error, drawn again at most ten
// times a second and wiped when the copy ends.
class CopyLine {
 public:
  explicit CopyLine(bool shown) : shown_(shown && ::isatty(STDERR_FILENO) == 1) {}
  ~CopyLine() { wipe(); }
  CopyLine(const CopyLine&) = delete;
  CopyLine& operator=(const CopyLine&) = delete;

  CopyListener listener() {
    if (!shown_) return {};
    return [this](const CopyProgress& p) { draw(p); };
  }

  void wipe() {
    if (drawn_ == 0) return;
    std::cerr << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    drawn_ = 0;
  }

 private:
  void draw(const CopyProgress& p) {
    const auto now = std::chrono::steady_clock::now();
    const bool last = p.rows_done >= p.rows && p.table_number == p.tables;
    if (drawn_ != 0 && now - last_ < std::chrono::milliseconds(100) && !last) return;
    last_ = now;
    // TRANSLATORS: {0} the table; {1} of {2} tables; {3} of {4} rows of that table.
    const std::string line = _f("copying {0} (table {1} of {2}): {3} of {4} rows", p.table, p.table_number,
                                p.tables, p.rows_done, p.rows);
    std::cerr << '\r' << line;
    if (line.size() < drawn_) std::cerr << std::string(drawn_ - line.size(), ' ');
    std::cerr << std::flush;
    drawn_ = std::max(drawn_, line.size());
  }

  bool shown_;
  std::size_t drawn_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int copy_command(const ToolOptions& o) {
  const SignalWatch signals;  // a signal ends the copy as a failure: nothing is written
  CopyLine line(!o.quiet);
  CopyCount count;
  std::string error;
  const bool copied = copy_payroll_database(o.from, o.to, line.listener(), count, error);
  line.wipe();
  if (!copied) {
    error_line(error);
    return stop_requested() > 0 ? exit_status_for_signal(stop_requested()) : kExitFailed;
  }
  // TRANSLATORS: {0} rows, {1} tables, from the database {2} into the database {3}.
  std::cout << _n("copied {0} row of {1} tables from {2} into {3}", "copied {0} rows of {1} tables from {2} into {3}",
                  static_cast<unsigned long>(count.rows), count.rows, count.tables, describe_database(o.from),
                  describe_database(o.to))
            << '\n';
  return kExitCompleted;
}

}  // namespace koru2::cli
