#include "gui/progress_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/voice/voice.h"

namespace koru2::gui {

std::string time_left_text(std::chrono::steady_clock::duration left) {
  const long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(left).count());
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

ProgressShown progress_shown(long done, long total, int thermometer, std::chrono::steady_clock::duration elapsed) {
  ProgressShown shown;
  shown.percent = std::clamp(thermometer, 0, 100);
  // TRANSLATORS: the progress window's count, "Letter 120 of 3000".
  if (done > 0) shown.count = _f("Letter {} of {}", done, std::max(done, total));
  shown.percent_and_time = fmt::format("{} %", shown.percent);
  // The time left needs the count: the whole percentage alone moves too seldom to give a rate.
  const double share = total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
  // Within the first second the rate says nothing yet.
  if (share > 0 && share < 1 && elapsed >= std::chrono::seconds(1)) {
    const auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed * ((1 - share) / share));
    // TRANSLATORS: after the percentage, the time the run still needs: "1:05 left".
    shown.percent_and_time += _f("  ·  {} left", time_left_text(left));
  }
  return shown;
}

ProgressShown pages_shown(PageWork work, long done, long total, std::chrono::steady_clock::duration elapsed) {
  const long all = std::max(done, total);
  ProgressShown shown = progress_shown(done, all, all > 0 ? static_cast<int>(done * 100 / all) : 0, elapsed);
  shown.count = work == PageWork::Export ? _f("Exporting page {} of {}", done, all) : _f("Printing page {} of {}", done, all);
  return shown;
}

}  // namespace koru2::gui
