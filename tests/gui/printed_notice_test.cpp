// After the pages are printed to a file, one notice names it and hands the file or its folder
// to the desktop's opener; the device dialog offers the last choice again on the next run, and
// asks before it replaces a file that its runs did not write.
#include <sys/stat.h>

#include <filesystem>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// Waits (a bounded while) until the opener has written down what it was asked to open.
std::string wait_for_opened(const GuiRun& run) {
  for (int i = 0; i < 200 && run.opened().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return run.opened();
}

std::string open_preview(GuiRun& run, const std::vector<std::string>& more = {}) {
  return run.start_to_window("^Preview - Page 1 of 3$", more).first;
}

TEST(GuiPrintedNoticeTest, TheNoticeOpensTheFileOrItsFolder) {
  KORU2_NEED_DISPLAY();
  struct Case {
    const char* key;
    bool folder;
  };
  for (const Case c : {Case{"alt+o", false}, Case{"alt+f", true}}) {  // "_Open", "Show the _folder"
    SCOPED_TRACE(c.key);
    GuiRun run;
    const Desktop& desktop = run.desktop();
    const std::string preview = open_preview(run);
    ASSERT_FALSE(preview.empty()) << run.err();
    EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
    const auto [notice, shot] = run.settled_window("^koru2$");
    ASSERT_FALSE(notice.empty()) << run.err();
    EXPECT_TRUE(desktop.key(notice, c.key));
    EXPECT_EQ(run.finish(), 0) << run.err();
    const std::string folder = std::filesystem::canonical(run.file(".")).string();
    // One argument, the absolute path.
    EXPECT_EQ(wait_for_opened(run), "1\n" + (c.folder ? folder : folder + "/cartas.pdf") + "\n");
    EXPECT_TRUE(std::filesystem::exists(run.pdf()));
  }
}

TEST(GuiPrintedNoticeTest, NoNoticeWhenNothingWasPrintedToAFile) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(run.desktop().key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_EQ(run.opened(), "");
}

// The first run's choice (given on its command line) is offered to the second, whose command
// line leaves those fields to their defaults; the memory is the user's alone.
TEST(GuiPrintedNoticeTest, TheDialogOffersTheLastChoiceAgain) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  std::string preview = open_preview(run, {"--destination", "MetaFile", "--output", "carta", "--copies", "2"});
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  ASSERT_EQ(run.finish(), 0) << run.err();
  const std::string memory = run.state() + "/koru2/device-dialog";
  const std::string text = read_file(memory);
  EXPECT_THAT(text, HasLine("destination=MetaFile"));
  EXPECT_THAT(text, HasLine("copies=2"));
  EXPECT_THAT(text, HasLine("file=" + std::filesystem::canonical(run.file(".")).string() + "/carta"));
  struct stat st {};
  ASSERT_EQ(::stat(memory.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove(run.file("carta.wsy"));
  std::filesystem::remove(run.file("carta001.wmf"));

  // The second run names no destination: the pages are exported again, as last time.
  preview = open_preview(run, {"--output", "carta"});
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  ASSERT_EQ(run.finish(), 0) << run.err();
  EXPECT_TRUE(std::filesystem::exists(run.file("carta.wsy"))) << run.out();
}

// The one-PDF-a-letter pattern is a choice like the others: the first run's (from its command
// line) is the second run's, as the absolute folder it named.
TEST(GuiPrintedNoticeTest, TheDialogOffersTheLastOnePdfALetterPatternAgain) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  std::string preview = open_preview(run, {"--split", "cartas/{n}.pdf"});
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  ASSERT_EQ(run.finish(), 0) << run.err();
  const std::string text = read_file(run.state() + "/koru2/device-dialog");
  const std::string folder = std::filesystem::canonical(run.file(".")).string();
  EXPECT_THAT(text, HasLine("split=" + folder + "/cartas/{n}.pdf"));

  // The second run names no pattern: one PDF a letter again, into the same folder.
  preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
  EXPECT_TRUE(std::filesystem::exists(run.file("cartas/indice.csv"))) << run.out();
  EXPECT_TRUE(std::filesystem::exists(run.file("cartas/1.pdf"))) << run.out();
}

// A print file that is already there and that no run of the dialog wrote: "Cancel" keeps it
// and the dialog stays; "Replace" goes on. The next run replaces its own file unasked.
TEST(GuiPrintedNoticeTest, AFileTheDialogDidNotWriteIsReplacedOnlyWhenTheUserSaysSo) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  write_text(run.pdf(), "a document of someone else's\n");
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  std::string question = run.settled_window("^koru2$").first;
  ASSERT_FALSE(question.empty()) << run.err();
  EXPECT_TRUE(desktop.key(question, "Escape"));  // as "Cancel"
  EXPECT_FALSE(run.settled_window("^Output device$").first.empty()) << "the dialog stays";
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  question = run.settled_window("^koru2$").first;
  ASSERT_FALSE(question.empty()) << run.err();
  EXPECT_TRUE(desktop.key(question, "alt+r"));  // "_Replace"
  std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  EXPECT_EQ(read_file(run.pdf()).substr(0, 5), "%PDF-");

  // The file is the dialog's own now: no question.
  preview = open_preview(run);
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
}

}  // namespace
}  // namespace koru2::test
