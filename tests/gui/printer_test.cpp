// The device dialog's printer field on a private print scheduler with one printer: the
// printers it offers, and a run sent to the printer it shows.
#include "gui/printers.h"
#include "letter/printing_scheduler.h"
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
  EXPECT_TRUE(desktop.key(dialog, "alt+d"));  // "_Destino:"
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({xdotool, "type", "--delay", "5", "Impresora"}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "alt+p"));  // "Co_pias:"
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({xdotool, "type", "--delay", "5", "2"}, desktop.environment()).status, 0);
  EXPECT_TRUE(desktop.key(dialog, "Tab"));    // the field takes the number when it loses the focus
  EXPECT_TRUE(desktop.key(dialog, "alt+a"));  // "_Aceptar"
  const std::string preview = desktop.find_window("^Vista previa - Página 1 de 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_NE(run.out().find("3 letters, 3 pages; sent to printer "), std::string::npos) << run.out();
  PrivateScheduler::Job job;
  ASSERT_TRUE(scheduler.wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "2");
  EXPECT_EQ(job.document.substr(0, 5), "%PDF-");
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

}  // namespace
}  // namespace koru2::test
