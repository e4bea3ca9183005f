// At scale 2 (a 1280 × 1024 screen is 640 × 512 to the windows) the device dialog and the
// preview fit the screen, the preview asks no more than 640 of those pixels across, and its
// "Close" and "Print" stay in sight and answer.
#include <cstdlib>
#include <sstream>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// The least width a window asks of the screen (its WM_NORMAL_HINTS), in screen pixels; -1 when
// it cannot be read.
int least_width(const Desktop& desktop, const std::string& window) {
  const ToolResult r = run_tool({find_program("xprop"), "-id", window, "WM_NORMAL_HINTS"}, desktop.environment());
  const std::string key = "program specified minimum size: ";
  const auto at = r.out.find(key);
  return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + key.size());
}

// The blue of the default button, as the theme draws it.
bool default_blue(const std::uint8_t* p) { return p[0] < 90 && p[1] > 110 && p[1] < 160 && p[2] > 200; }

TEST(GuiScaleTest, AtScaleTwoTheWindowsFitAndThePreviewKeepsCloseAndPrintInSight) {
  KORU2_NEED_DISPLAY();
  if (find_program("xprop").empty()) GTEST_SKIP() << "xprop is not installed (x11-utils)";
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog({}, {{"GDK_SCALE", "2"}});
  ASSERT_FALSE(dialog.empty()) << run.err();
  const Geometry d = desktop.geometry(dialog);
  EXPECT_LE(d.width, kScreenWidth);
  EXPECT_LE(d.height, kScreenHeight) << "the dialog's buttons are on the screen";
  EXPECT_TRUE(desktop.key(dialog, "Return"));

  const auto [preview, shot] = run.settled_window("^Preview - Page 1 of 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  const int least = least_width(desktop, preview);
  EXPECT_GT(least, 0);
  EXPECT_LE(least, 640 * 2) << "no more than 640 pixels of the windows' across";
  const Geometry g = desktop.geometry(preview);
  EXPECT_LE(g.x + g.width, kScreenWidth);

  // "Print", the blue button at the right end of the tools; "Close" just before it.
  int left = shot.width, top = shot.height, bottom = -1;
  for (int y = 0; y < std::min(shot.height, 200); ++y) {
    for (int x = shot.width / 2; x < shot.width; ++x) {
      if (!default_blue(shot.at(x, y))) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(bottom, 0) << "no Print button in sight";
  EXPECT_GT(left, shot.width * 2 / 3);
  EXPECT_TRUE(desktop.click(preview, left - 60, (top + bottom) / 2));  // "Close"
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("; not printed"));
}

}  // namespace
}  // namespace koru2::test
