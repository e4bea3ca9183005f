// The trace file and the clock of the reference host.
#include "apphost/host_files_p.h"
#include "platform/date/day_number.h"

namespace koru2 {

TraceFile::TraceFile(RruRecord& rru, std::string path, std::ostream& err, PartRole* part)
    : rru_(rru), out_(_("trace file"), std::move(path), err), part_(part) {}

int TraceFile::append() {
  std::string line = cp1252_to_utf8(rru_.LINEA.trimmed());
  // A line the part keeps for itself is reported as success, though nothing is written here.
  if (part_ && part_->keeps_line(true, line)) return 0;
  return out_.append(line);
}

Date RealClock::today() {
  // A fixed date affects only the day; time_of_day() still follows the system clock.
  if (today_) return *today_;
  const std::tm t = local_now();
  return day_number(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
}

Time RealClock::time_of_day() {
  const std::tm t = local_now();
  return time_of_day_value(t.tm_hour, t.tm_min, t.tm_sec);
}

std::tm RealClock::local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// Qualified because the plain name would find the member time_of_day(), which takes no arguments.
Time RealClock::time_of_day_value(int h, int m, int s) { return koru2::time_of_day(h, m, s); }

}  // namespace koru2
