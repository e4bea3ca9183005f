// `koru2 run --gui` driven as a person drives it: keys and clicks into real windows on a
// private X server, the run's answers read from its exit status and its files.
#include <filesystem>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// The "Print" button stands at the right end of the preview's tool bar.
void click_print(const Desktop& desktop, const std::string& preview) {
  const Geometry g = desktop.geometry(preview);
  ASSERT_GT(g.width, 100);
  EXPECT_TRUE(desktop.click(preview, g.width - 30, 23));
}

TEST(GuiRunTest, WithoutADisplayGuiFailsWithOneLineBeforeAnythingElse) {
  TempDir dir;
  Environment env = current_environment();
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  Child koru2;
  const std::string db = dir.file("never.db");
  ASSERT_TRUE(koru2.start({KORU2_BINARY, "run", "--gui", "--db", db}, env, dir.file("out"), dir.file("err")));
  EXPECT_EQ(koru2.wait(std::chrono::seconds(60)), 1);
  const std::string err = read_file(dir.file("err"));
  EXPECT_EQ(err, "koru2: --gui: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
  EXPECT_FALSE(std::filesystem::exists(db)) << "the database was touched";
}

TEST(GuiRunTest, CancelInTheDeviceDialogEndsTheRunCancelled) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(run.desktop().key(dialog, "alt+c"));  // "_Cancel"
  EXPECT_EQ(run.finish(), 3) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("no letters (cancelled)"));
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

TEST(GuiRunTest, EscapeClosesTheDeviceDialogAsCancel) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(run.desktop().key(dialog, "Escape"));
  EXPECT_EQ(run.finish(), 3) << run.err();
}

// Through the device dialog and the progress window to the preview on page 1 of 3, a look at
// every page with the keys, and "Print" clicked: the PDF for "Disco" holds the three letters.
TEST(GuiRunTest, PrintFromThePreviewWritesThePdf) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  // The device dialog's "OK" is the default. The progress window is put away when the preview
  // comes: never left behind it.
  const std::string preview = run.start_to_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));

  struct Step {
    const char* key;
    const char* title;
  };
  constexpr Step kSteps[] = {
      {"Page_Down", "^Preview - Page 2 of 3$"}, {"End", "^Preview - Page 3 of 3$"},
      {"Page_Down", "^Preview - Page 3 of 3$"}, {"Page_Up", "^Preview - Page 2 of 3$"},
      {"Home", "^Preview - Page 1 of 3$"},      {"Page_Up", "^Preview - Page 1 of 3$"},
  };
  for (const Step& s : kSteps) {
    EXPECT_TRUE(desktop.key(preview, s.key));
    EXPECT_EQ(desktop.find_window(s.title), preview) << s.key << " then " << desktop.title(preview);
  }
  EXPECT_FALSE(std::filesystem::exists(run.pdf())) << "nothing is printed before the preview answers";

  click_print(desktop, preview);
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  ASSERT_TRUE(std::filesystem::exists(run.pdf())) << run.out() << run.err();
  EXPECT_THAT(run.out(), HasSubstr("3 letters, 3 pages; printed to cartas.pdf"));
  const ToolResult info = run_tool({find_program("pdfinfo"), run.pdf()}, current_environment());
  EXPECT_THAT(info.out, HasSubstr("Pages:           3"));
}

TEST(GuiRunTest, CtrlPInThePreviewPrints) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string preview = run.start_to_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  EXPECT_TRUE(std::filesystem::exists(run.pdf()));
}

TEST(GuiRunTest, ClosingThePreviewPrintsNothing) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string preview = run.start_to_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
  EXPECT_THAT(run.out(), HasSubstr("3 letters, 3 pages; not printed"));
}

// What is typed into the device dialog is what the run uses: another file name.
TEST(GuiRunTest, TheDeviceDialogsFileIsWhereThePagesGo) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  const std::string other = run.file("otra.pdf");
  EXPECT_TRUE(desktop.key(dialog, "alt+f"));  // "_File:" focuses the file field
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  const ToolResult typed =
      run_tool({find_program("xdotool"), "type", "--delay", "5", other}, desktop.environment());
  EXPECT_EQ(typed.status, 0);
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  EXPECT_TRUE(std::filesystem::exists(other)) << run.out();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
  EXPECT_THAT(run.out(), HasSubstr("printed to " + other));
}

// A pattern typed into the dialog's "One PDF a letter" field: a PDF a letter and their index.
TEST(GuiRunTest, TheDialogsOnePdfALetterWritesAFileALetter) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(desktop.key(dialog, "alt+a"));  // "One PDF _a letter:" focuses its field
  const std::string pattern = run.file("cartas/{codigo}.pdf");
  EXPECT_EQ(run_tool({find_program("xdotool"), "type", "--delay", "5", pattern}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish_printed(), 0) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
  EXPECT_TRUE(std::filesystem::exists(run.file("cartas/indice.csv"))) << run.out();
  int pdfs = 0;
  for (const auto& e : std::filesystem::directory_iterator(run.file("cartas"))) pdfs += e.path().extension() == ".pdf";
  EXPECT_EQ(pdfs, 3) << run.out();
}

// A file in a folder that does not exist, typed into the device dialog: the dialog says why and
// stays, no box comes and the run does not start; cancelling it ends the run with nothing
// written.
TEST(GuiRunTest, ADialogChoiceThatCannotBeDeliveredIsSaidInTheDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  const int before = desktop.geometry(dialog).height;
  const std::string missing = run.file("no-existe/c.pdf");
  EXPECT_TRUE(desktop.key(dialog, "alt+f"));  // "_File:" focuses the file field
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({find_program("xdotool"), "type", "--delay", "5", missing}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  ASSERT_FALSE(desktop.settled(dialog).empty());
  EXPECT_GT(desktop.geometry(dialog).height, before) << "the reason is said in the dialog";
  EXPECT_FALSE(desktop.has_window("^koru2$"));
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));
  EXPECT_TRUE(desktop.key(dialog, "alt+c"));  // "_Cancel"
  EXPECT_EQ(run.finish(), 3) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.file("no-existe")));
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

// The command line fills the device dialog; accepted as it is, the run uses those values:
// landscape pages in the preview (a letter takes two of them), red bold text from the
// replacement font, the pages exported.
TEST(GuiRunTest, TheCommandLineFillsTheDeviceDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const auto [preview, shot] = run.start_to_window(
      "^Preview - Page 1 of 6$",
      {"--destination", "MetaFile", "--output", "carta", "--landscape", "--font", "DejaVu Sans,9,255,700"});
  ASSERT_FALSE(preview.empty()) << run.err();
  const PageArea page = find_page(shot);
  ASSERT_GT(page.width, 300);
  EXPECT_NEAR(static_cast<double>(page.width) / page.height, 11.0 / 8.5, 0.01) << "a landscape page";
  int red = 0;
  for (int y = page.y; y < page.y + page.height; ++y) {
    for (int x = page.x; x < page.x + page.width; ++x) {
      const std::uint8_t* p = shot.at(x, y);
      if (p[0] > 160 && p[1] < 90 && p[2] < 90) ++red;
    }
  }
  EXPECT_GT(red, 500) << "the letter's text is in the replacement font's red";
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  for (const char* name : {"carta001.wmf", "carta006.wmf", "carta.wsy"}) {
    EXPECT_TRUE(std::filesystem::exists(run.file(name))) << name << "\n" << run.out();
  }
}

TEST(GuiRunTest, NoLetterShowsTheQuestionBoxAndTheRunEndsCancelled) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string box = run.start_to_window("^Atencion $", {"--filter", "EMP.EMPLEADO = 'nadie'"}).first;
  ASSERT_FALSE(box.empty()) << run.err();
  EXPECT_TRUE(desktop.key(box, "Return"));  // "OK"
  EXPECT_EQ(run.finish(), 3) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

// A box without a caption of its own carries the application's name.
TEST(GuiRunTest, ABoxWithoutCaptionIsTitledWithTheApplicationsName) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  run.sql("UPDATE VSY SET MANEJO_VAC = 'X'");  // neither "C" nor "E": one box for each employee
  const Desktop& desktop = run.desktop();
  const std::string box = run.start_to_window("^koru2$", {"--filter", "EMP.EMPLEADO = '1001'"}).first;
  ASSERT_FALSE(box.empty()) << run.err();
  EXPECT_TRUE(desktop.key(box, "Escape"));  // closes it, as "OK" does
  const std::string preview = run.settled_window("^Preview - Page 1 of 1$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
}

TEST(GuiRunTest, EndingTheApplicationAtTheStopDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string stop = run.start_to_window("^koru2$", {"--filter", "NO SUCH CONDITION"}).first;
  ASSERT_FALSE(stop.empty()) << run.err();
  EXPECT_TRUE(desktop.key(stop, "Escape"));  // refused: the dialog wants an answer
  EXPECT_TRUE(desktop.key(stop, "alt+e"));   // "_End the application"
  EXPECT_EQ(run.finish(), 4) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("ended at the stop dialog"));
}

TEST(GuiRunTest, ContinuingAtTheStopDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string stop = run.start_to_window("^koru2$", {"--filter", "NO SUCH CONDITION"}).first;
  ASSERT_FALSE(stop.empty()) << run.err();
  EXPECT_TRUE(desktop.key(stop, "alt+c"));  // "_Continue": the refused statement reads no employee
  const std::string box = desktop.find_window("^Atencion $");
  ASSERT_FALSE(box.empty()) << run.err();
  EXPECT_TRUE(desktop.key(box, "Return"));
  EXPECT_EQ(run.finish(), 3) << run.err();
}

}  // namespace
}  // namespace koru2::test
