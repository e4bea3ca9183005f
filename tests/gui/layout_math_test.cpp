// The arithmetic under the windows: dialog units, where the preview puts the page, and what the
// device dialog's font fields mean in the device values. No display needed.
#include <gtest/gtest.h>

#include "gui/device_form.h"
#include "gui/dialog_units.h"
#include "gui/page_zoom.h"
#include "gui/progress_text.h"

namespace koru2::gui {
namespace {

struct UnitCase {
  const char* name;
  double letters_width, cell_height;
  // The height rounds up, not to the nearest. Neither unit falls below 1, even when nothing was
  // measured.
  int char_width, char_height;
};

constexpr UnitCase kUnitCases[] = {
    {"exact", 364.0, 16.0, 7, 16},
    {"half rounds up", 390.0, 15.2, 8, 16},  // 7.5 wide, a cell of 15.2 takes 16 pixels
    {"just under a half", 389.0, 13.0, 7, 13},
    {"nothing measured", 0.0, 0.0, 1, 1},
};

TEST(GuiDialogUnitsTest, BaseUnitsFromTheFont) {
  for (const UnitCase& c : kUnitCases) {
    const DialogUnits u = dialog_units_from(c.letters_width, c.cell_height);
    EXPECT_EQ(u.char_width, c.char_width) << c.name;
    EXPECT_EQ(u.char_height, c.char_height) << c.name;
  }
}

struct ShownCase {
  const char* name;
  long done, total;
  // The bar's own percentage, which is shown as given and not worked out from done and total: with
  // both at 0 and the bar at 40 the text still says 40 %.
  int thermometer;
  int elapsed_seconds;
  const char* count;
  // Time left is elapsed × (total - done) / done. For 100 of 3000 after 10 s that is 10 × 2900 /
  // 100 = 290 s, shown as 4:50. It is left out at zero elapsed seconds, with no count and once all
  // is read.
  const char* below;
};

constexpr ShownCase kShownCases[] = {
    {"before the first row", 0, 3000, 0, 0, "", "0 %"},
    {"the first second tells no time", 30, 3000, 1, 0, "Letter 30 of 3000", "1 %"},
    {"a quarter in ten seconds", 750, 3000, 25, 10, "Letter 750 of 3000", "25 %  ·  30 s left"},
    {"minutes", 100, 3000, 3, 10, "Letter 100 of 3000", "3 %  ·  4:50 left"},
    {"hours", 1, 1000, 0, 10, "Letter 1 of 1000", "0 %  ·  2:46:30 left"},
    {"all read", 3000, 3000, 100, 60, "Letter 3000 of 3000", "100 %"},
    {"the file grew", 3100, 3000, 100, 60, "Letter 3100 of 3100", "100 %"},
    {"no total", 0, 0, 0, 5, "", "0 %"},
    {"no count, only the bar", 0, 0, 40, 5, "", "40 %"},
};

TEST(GuiProgressTextTest, CountPercentageAndTimeLeft) {
  for (const ShownCase& c : kShownCases) {
    // The elapsed time is passed in, so the expected texts don't depend on a clock.
    const ProgressShown shown = progress_shown(c.done, c.total, c.thermometer, std::chrono::seconds(c.elapsed_seconds));
    EXPECT_EQ(shown.count, c.count) << c.name;
    EXPECT_EQ(shown.percent_and_time, c.below) << c.name;
    EXPECT_EQ(shown.percent, c.thermometer) << c.name;
  }
}

// A unit is a quarter of the character width across and an eighth of its height down: 142 × 8 / 4
// = 284 and 59 × 16 / 8 = 118.
TEST(GuiDialogUnitsTest, TheProgressWindowInPixels) {
  // A font 8 pixels wide on average and 16 high: 2 pixels a unit across and down.
  const DialogUnits u{8, 16};
  EXPECT_EQ(u.x(142), 284);
  EXPECT_EQ(u.y(59), 118);
  EXPECT_EQ(u.x(15), 30);
  EXPECT_EQ(u.y(12), 24);
  // 7 × 13: lengths round to the nearest pixel, halves up.
  const DialogUnits v{7, 13};
  EXPECT_EQ(v.x(142), 249);  // 248.5
  EXPECT_EQ(v.y(59), 96);    // 95.875
  EXPECT_EQ(v.x(45), 79);    // 78.75
  EXPECT_EQ(v.y(42), 68);    // 68.25
  EXPECT_EQ(v.x(0), 0);
}

struct ZoomCase {
  const char* name;
  Zoom zoom;
  double page_width, page_height;
  int view_width, view_height;
  // The whole page takes the smaller of the two scales that fit inside the margins: in 1000 ×
  // 1124, 976 / 8.5 is about 114.8 and 1100 / 11 is 100, so 100. A view smaller than its margins
  // still gets 1.
  double ppi;
  // Left, top, width and height in pixels. Spare room is halved, (1000 - 850) / 2 = 75, but the
  // offset never drops below the 12-pixel margin, so a page larger than the view starts there.
  PageRect rect;
};

// A letter page, 8.5 × 11 inches, with a 12-pixel margin all round.
constexpr ZoomCase kZoomCases[] = {
    {"whole page, limited by height", Zoom::WholePage, 8.5, 11, 1000, 1124, 100, {75, 12, 850, 1100}},
    {"whole page, limited by width", Zoom::WholePage, 8.5, 11, 874, 2000, 100, {12, 450, 850, 1100}},
    {"page width", Zoom::PageWidth, 8.5, 11, 874, 300, 100, {12, 12, 850, 1100}},
    {"100 %", Zoom::Actual, 8.5, 11, 500, 500, 96, {12, 12, 816, 1056}},
    {"100 % in a wide view", Zoom::Actual, 8.5, 11, 1016, 1080, 96, {100, 12, 816, 1056}},
    {"landscape, whole page", Zoom::WholePage, 11, 8.5, 1124, 1000, 100, {12, 75, 1100, 850}},
    {"a view too small for anything", Zoom::WholePage, 8.5, 11, 10, 10, 1, {12, 12, 9, 11}},
};

TEST(GuiPageZoomTest, ScaleAndPlaceOfThePage) {
  for (const ZoomCase& c : kZoomCases) {
    const double ppi = pixels_per_inch(c.zoom, c.page_width, c.page_height, c.view_width, c.view_height);
    EXPECT_DOUBLE_EQ(ppi, c.ppi) << c.name;
    // Placed with the computed scale, not the expected one, so a wrong scale can fail both checks.
    EXPECT_EQ(place_page(ppi, c.page_width, c.page_height, c.view_width, c.view_height), c.rect) << c.name;
  }
}

TEST(GuiPageZoomTest, RoomTheViewAsksFor) {
  // The page's length in pixels plus a margin at both ends: 96 × 8.5 = 816, and 2 × 12.
  EXPECT_EQ(content_size(96, 8.5), 816 + 24);
  EXPECT_EQ(content_size(50, 11), 550 + 24);
}

TEST(GuiPageZoomTest, TheRunsZoomNumbers) {
  EXPECT_EQ(zoom_from_number(0), Zoom::WholePage);
  EXPECT_EQ(zoom_from_number(1), Zoom::PageWidth);
  EXPECT_EQ(zoom_from_number(2), Zoom::Actual);
  // Numbers outside 0 to 2 fall back to the whole page.
  EXPECT_EQ(zoom_from_number(-1), Zoom::WholePage);
  EXPECT_EQ(zoom_from_number(9), Zoom::WholePage);
}

struct StyleCase {
  const char* name;
  // Weight and flags share one integer: the weight sits in the low bits, below the flags from
  // 0x1000 up. A weight of 0 stays 0 both ways and is not turned into 400.
  std::int32_t style;
  FontStyleParts parts;
};

constexpr StyleCase kStyleCases[] = {
    {"regular", 0, {0, false, false, false}},
    {"bold", 700, {700, false, false, false}},
    {"semibold italic", 600 | 0x1000, {600, true, false, false}},
    {"underline and strike", 400 | 0x2000 | 0x4000, {400, false, true, true}},
    {"everything", 700 | 0x1000 | 0x2000 | 0x4000, {700, true, true, true}},
};

TEST(GuiDeviceFormTest, FontStyleSplitsAndJoins) {
  for (const StyleCase& c : kStyleCases) {
    EXPECT_EQ(split_style(c.style), c.parts) << c.name;
    EXPECT_EQ(join_style(c.parts), c.style) << c.name;
  }
}

TEST(GuiDeviceFormTest, BitsTheDialogDoesNotShowAreKept) {
  const std::int32_t other = 0x10000;
  // The second argument is the style before the edit. Its weight and underline or strike bit give
  // way to the parts, while 0x10000, which no part stands for, is carried over.
  EXPECT_EQ(join_style({700, true, false, false}, other | 0x2000 | 400), other | 700 | 0x1000);
}

TEST(GuiDeviceFormTest, ColoursAreBlueGreenRed) {
  EXPECT_EQ(color_to_rgb(0x000000FF), (Rgb{255, 0, 0}));
  // Red is the lowest byte: 0x00FF8000 has red 0x00, green 0x80 = 128 and blue 0xFF = 255.
  EXPECT_EQ(color_to_rgb(0x00FF8000), (Rgb{0, 128, 255}));
  EXPECT_EQ(rgb_to_color({255, 0, 0}), 0x000000FF);
  EXPECT_EQ(rgb_to_color({0, 128, 255}), 0x00FF8000);
  EXPECT_EQ(rgb_to_color({300, -5, 0}), 0x000000FF);  // channels are held to a byte
  EXPECT_EQ(channel_byte(0.0), 0);
  // 0.5 × 255 = 127.5, and the half rounds up.
  EXPECT_EQ(channel_byte(0.5), 128);
  EXPECT_EQ(channel_byte(1.0), 255);
  EXPECT_EQ(channel_byte(-1.0), 0);
}

}  // namespace
}  // namespace koru2::gui
