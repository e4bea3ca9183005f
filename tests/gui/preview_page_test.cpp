// The preview shows the page the PDF holds: the page area of the preview's screenshot against
// the PDF's first page rendered by poppler at the same size.
#include "run_support.h"

namespace koru2::test {
namespace {

Image pdf_page(const std::string& pdf, int page, int width, int height, const TempDir& dir) {
  const std::string prefix = dir.file("page" + std::to_string(page));
  const ToolResult r = run_tool(
      {find_program("pdftoppm"), "-f", std::to_string(page), "-l", std::to_string(page), "-scale-to-x",
       std::to_string(width), "-scale-to-y", std::to_string(height), "-singlefile", pdf, prefix},
      current_environment());
  EXPECT_EQ(r.status, 0) << "pdftoppm";
  return parse_ppm(read_file(prefix + ".ppm"));
}

TEST(GuiPreviewPageTest, ThePreviewShowsThePdfsPage) {
  KORU2_NEED_DISPLAY();
  if (find_program("pdftoppm").empty()) GTEST_SKIP() << "pdftoppm is not installed (poppler-utils)";
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const auto [preview, shot] = run.start_to_window("^Preview - Page 1 of 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  ASSERT_EQ(run.finish_printed(), 0) << run.err();

  const PageArea page = find_page(shot);
  ASSERT_GT(page.width, 300) << "no page in the preview";
  ASSERT_GT(page.height, 400);
  EXPECT_NEAR(static_cast<double>(page.height) / page.width, 11.0 / 8.5, 0.01) << "a letter page";
  const Image shown = crop(shot, page.x, page.y, page.width, page.height);

  TempDir dir;
  const Image first = pdf_page(run.pdf(), 1, page.width, page.height, dir);
  const Image second = pdf_page(run.pdf(), 2, page.width, page.height, dir);
  ASSERT_EQ(first.width, shown.width);
  ASSERT_EQ(first.height, shown.height);
  // Blocks of 4 × 4 pixels: the two renderers may place a glyph's edge a pixel apart.
  const Image a = blocks(shown, 4), b = blocks(first, 4), c = blocks(second, 4);
  EXPECT_LT(mean_difference(a, b), 0.01) << "the preview's page differs from the PDF's first page";
  // Where the first and the second letter differ (names, codes, dates, amounts), the
  // preview's page has the first letter's text.
  double near_first = 0, near_second = 0;
  int differing = 0;
  for (std::size_t i = 0; i < b.rgb.size(); ++i) {
    if (std::abs(int(b.rgb[i]) - int(c.rgb[i])) < 48) continue;
    ++differing;
    near_first += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    near_second += std::abs(int(a.rgb[i]) - int(c.rgb[i]));
  }
  ASSERT_GT(differing, 0) << "the first two letters look the same";
  std::cout << "where the letters differ: " << near_first / differing << " from the first page, "
            << near_second / differing << " from the second\n";
  EXPECT_LT(near_first, near_second / 3) << "the preview's page 1 is not the PDF's page 1";
}

// The three zoom choices by their keys: the whole page fits the view, the page width fills it
// across, 100 % is the page's own size (past the view when the view is narrower).
TEST(GuiPreviewPageTest, ZoomChoices) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  const std::string preview = desktop.find_window("^Preview - Page 1 of 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  const int view_width = desktop.geometry(preview).width;
  const PageArea whole = find_page(desktop.settled(preview));

  EXPECT_TRUE(desktop.key(preview, "ctrl+2"));
  const PageArea across = find_page(desktop.settled(preview));
  EXPECT_EQ(across.x, 12);
  EXPECT_EQ(across.width, view_width - 24);
  EXPECT_GT(across.width, whole.width);

  EXPECT_TRUE(desktop.key(preview, "ctrl+3"));
  const PageArea actual = find_page(desktop.settled(preview));
  constexpr int kLetterWidth = 816;  // 8.5 inches at 96 pixels to the inch
  if (view_width - 24 >= kLetterWidth) {
    EXPECT_EQ(actual.x, (view_width - kLetterWidth) / 2) << "the page in the middle of a wider view";
    EXPECT_EQ(actual.width, kLetterWidth);
  } else {
    EXPECT_EQ(actual.x, 12);
    EXPECT_EQ(actual.width, view_width - 12) << "the page at 96 pixels to the inch runs past the view";
  }

  EXPECT_TRUE(desktop.key(preview, "ctrl+1"));
  const PageArea again = find_page(desktop.settled(preview));
  EXPECT_EQ(again.width, whole.width);
  EXPECT_EQ(again.height, whole.height);

  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
}

}  // namespace
}  // namespace koru2::test
