// The device dialog's printer field on a private print scheduler with one printer: the
// printers it offers, and a run sent to the printer it shows.
#include "common/matchers.h"
#include "gui/printers.h"
#include "common/printing_scheduler.h"
#include "run_support.h"

namespace koru2::test {
namespace {

TEST(GuiPrinterTest, ThePrintServicesPrintersDefaultFirst) {
  TempDir dir;
  PrivateScheduler scheduler(dir.path);
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  CupsServerScope scope(scheduler.server());
  EXPECT_EQ(gui::printer_names(), std::vector<std::string>{PrivateScheduler::kPrinter});
}

TEST(GuiPrinterTest, NoPrintServiceOffersNoPrinter) {
  TempDir dir;
  CupsServerScope scope(dir.file("no-print-service"));
  EXPECT_TRUE(gui::printer_names().empty());
}

// "Impresora" typed as the destination and two copies: the printer field shows the default
// printer, and the letters reach it as one job of two copies.
TEST(GuiPrinterTest, ARunSentToThePrinterTheDialogShows) {
  KORU2_NEED_DISPLAY();
  TempDir dir;
  PrivateScheduler scheduler(dir.path);
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  GuiRun run;
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog({}, {{"CUPS_SERVER", scheduler.server()}});
  ASSERT_FALSE(dialog.empty()) << run.err();
  const std::string xdotool = find_program("xdotool");
  EXPECT_TRUE(desktop.key(dialog, "alt+d"));  // "_Destination:"
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({xdotool, "type", "--delay", "5", "Impresora"}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "alt+e"));  // "Copi_es:"
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({xdotool, "type", "--delay", "5", "2"}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "Tab"));    // the field takes the number when it loses the focus
  EXPECT_TRUE(desktop.key(dialog, "alt+o"));  // "_OK"
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("3 letters, 3 pages; sent to printer "));
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler.wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "2");
  EXPECT_EQ(job.document.substr(0, 5), "%PDF-");
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

// A printer whose queue is paused takes the job and holds it: after the preview a box says the
// job waits there, and the run, which delivered, exits 0.
TEST(GuiPrinterTest, APausedQueueIsToldInABox) {
  KORU2_NEED_DISPLAY();
  TempDir dir;
  PrivateScheduler scheduler(dir.path);
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  ASSERT_TRUE(scheduler.pause("cambio de tóner"));
  GuiRun run;
  const Desktop& desktop = run.desktop();
  run.start({"--destination", "Impresora"}, {{"CUPS_SERVER", scheduler.server()}});
  ASSERT_TRUE(run.accept_device_dialog()) << run.err();
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  const std::string box = run.settled_window("^koru2$").first;
  ASSERT_FALSE(box.empty()) << run.err();
  EXPECT_THAT(run.err(), HasSubstr("koru2: printer \"koru2test\" is paused (cambio de tóner): job 1 waits in its queue"));
  EXPECT_TRUE(desktop.key(box, "Return"));
  EXPECT_EQ(run.finish(), 0) << run.out() << run.err();
  EXPECT_THAT(run.out(), HasSubstr("sent to printer koru2test as job 1"));
  EXPECT_EQ(scheduler.jobs_received(), 0);
}

}  // namespace
}  // namespace koru2::test
