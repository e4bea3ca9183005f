#pragma once
// What the progress window says, as arithmetic over the count: "Carta 120 de 3000" above the
// bar, the percentage and the time left below it, as the terminal's bar has them.

#include <chrono>
#include <string>

namespace koru2::gui {

struct ProgressShown {
  int percent = 0;               // the bar, 0 to 100
  std::string count;             // "Carta 120 de 3000"; empty before the first row
  std::string percent_and_time;  // "4 %  ·  quedan 1:05"; the time once it can be told
};

// `done` rows of `total` read (the letters to be), the run's own percentage `thermometer`,
// `elapsed` since the window opened. The time left is the elapsed time's rate over the rest,
// once a second has gone.
ProgressShown progress_shown(long done, long total, int thermometer, std::chrono::steady_clock::duration elapsed);

// The pages exported or printed after the letters: "Imprimiendo página 3 de 54" above the bar,
// the share of the pages and the time left (`elapsed` since the stage began) below it.
enum class PageWork { Export, Print };
ProgressShown pages_shown(PageWork work, long done, long total, std::chrono::steady_clock::duration elapsed);

// "42 s" under a minute, then "m:ss", from an hour on "h:mm:ss".
std::string time_left_text(std::chrono::steady_clock::duration left);

}  // namespace koru2::gui
