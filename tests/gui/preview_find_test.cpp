// Finding a letter in the preview: by the employee's name without its accents or letter case,
// through the list of letters, by the page's number; and printing a part of the pages only.
#include <filesystem>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

std::string type_text(const Desktop& desktop, const std::string& text) {
  return std::to_string(run_tool({find_program("xdotool"), "type", "--delay", "5", text}, desktop.environment()).status);
}

// The preview of the three demo letters, the third employee's name with accents.
std::string open_preview(GuiRun& run) {
  run.sql("UPDATE EMP SET APELLIDOS = 'MUÑOZ PÉREZ', NOMBRES = 'JOSÉ ÁNGEL' WHERE EMPLEADO = '1003'");
  return run.start_to_window("^Preview - Page 1 of 3$").first;
}

TEST(GuiPreviewFindTest, FindsAnEmployeeByANameWithAccentsAndJumpsToTheLetter) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+f"));
  EXPECT_EQ(type_text(desktop, "munoz perez"), "0");
  EXPECT_TRUE(desktop.key(preview, "Return"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 3 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  // By the code, and the next hit goes round to the same letter.
  EXPECT_TRUE(desktop.key(preview, "ctrl+a"));
  EXPECT_EQ(type_text(desktop, "1001"), "0");
  EXPECT_TRUE(desktop.key(preview, "Return"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 1 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
}

TEST(GuiPreviewFindTest, TheLettersListAndThePageFieldJump) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "F9"));     // the list shows
  EXPECT_TRUE(desktop.key(preview, "alt+l"));  // "_Letters": the first Down puts the cursor on the first
  EXPECT_TRUE(desktop.key(preview, "Down"));
  EXPECT_TRUE(desktop.key(preview, "Down"));
  EXPECT_TRUE(desktop.key(preview, "Down"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 3 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "Up"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 2 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "alt+p"));  // "_Page"
  EXPECT_TRUE(desktop.key(preview, "ctrl+a"));
  EXPECT_EQ(type_text(desktop, "1"), "0");
  EXPECT_TRUE(desktop.key(preview, "Return"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 1 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "ctrl+End"));
  EXPECT_EQ(desktop.find_window("^Preview - Page 3 of 3$", std::chrono::seconds(10)), preview) << desktop.title(preview);
  EXPECT_TRUE(desktop.key(preview, "alt+c"));  // "_Close"
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

TEST(GuiPreviewFindTest, APageRangePrintsOnlyThosePages) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "alt+r"));  // "F_rom"
  EXPECT_TRUE(desktop.key(preview, "ctrl+a"));
  EXPECT_EQ(type_text(desktop, "2"), "0");
  EXPECT_TRUE(desktop.key(preview, "Tab"));
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  const ToolResult info = run_tool({find_program("pdfinfo"), run.pdf()}, current_environment());
  EXPECT_THAT(info.out, HasSubstr("Pages:           2"));
  const ToolResult text = run_tool({find_program("pdftotext"), run.pdf(), "-"}, current_environment());
  EXPECT_THAT(text.out, HasSubstr("MUÑOZ")) << "the third letter is among the pages";
  EXPECT_THAT(text.out, Not(HasSubstr("1001"))) << "the first letter is not";
}

}  // namespace
}  // namespace koru2::test
