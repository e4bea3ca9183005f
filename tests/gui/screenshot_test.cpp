// Screenshots of the windows against their golden images: the device dialog, the progress
// window, a message box and the preview, each shown with the fixed look of gui_support.h.
#include <gtkmm/label.h>
#include <unistd.h>

#include <thread>

#include "gui/dialog_units.h"
#include "gui/gui_front.h"
#include "gui/toolkit.h"
#include "layout/progress_layout.h"
#include "platform/files/stop_request.h"
#include "platform/profile/page_progress.h"
#include "run_support.h"

namespace koru2::test {
namespace {

TEST(GuiScreenshotTest, DeviceDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  run.start();
  const std::string dialog = run.device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  expect_golden(run.desktop().settled(dialog), "device_dialog");
  EXPECT_TRUE(run.desktop().key(dialog, "Escape"));
  EXPECT_EQ(run.finish(), 3);
}

TEST(GuiScreenshotTest, MessageBox) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string dialog = run.start_at_device_dialog({"--filter", "EMP.EMPLEADO = 'nadie'"});
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(run.desktop().key(dialog, "Return"));
  const std::string box = run.desktop().find_window("^Atencion $");
  ASSERT_FALSE(box.empty()) << run.err();
  expect_golden(run.desktop().settled(box), "message_box");
  EXPECT_TRUE(run.desktop().key(box, "Return"));
  EXPECT_EQ(run.finish(), 3);
}

TEST(GuiScreenshotTest, Preview) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const auto [preview, shot] = run.start_to_window("^Preview - Page 1 of 3$");
  ASSERT_FALSE(preview.empty()) << run.err();
  expect_golden(shot, "preview");
  const char* docs = std::getenv("KORU2_UPDATE_GOLDENS");
  if (docs != nullptr && std::string(docs) == "1") {
    save_png(shot, std::string(KORU2_SOURCE_DIR) + "/docs/preview.png");  // the README's picture
  }
  EXPECT_TRUE(run.desktop().key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0);
}

// The progress window is open only while a run works, too short to catch from outside; this
// test opens it through the front itself, in this process, on the same X server.
TEST(GuiScreenshotTest, ProgressWindow) {
  KORU2_NEED_DISPLAY();
  shared_server().apply_to_this_process();
  std::string error;
  auto front = gui::GuiFront::open(error);
  ASSERT_TRUE(front) << error;
  Desktop desktop(shared_server());

  auto window = front->make_progress_window();
  window->open();
  window->set_title("Generando Reporte");
  window->set_text(kProgressUserText, "");
  window->redraw(40);
  const std::string id = desktop.find_window("^Generando Reporte$");
  ASSERT_FALSE(id.empty());

  // 142 × 59 dialog units of the dialog font, centred on the screen.
  Gtk::Label probe;
  const gui::DialogUnits du = gui::dialog_units_of(probe);
  const Geometry g = desktop.geometry(id);
  EXPECT_EQ(g.width, du.x(progress_layout().width));
  EXPECT_EQ(g.height, du.y(progress_layout().height));
  EXPECT_EQ(g.x, (kScreenWidth - g.width) / 2);
  EXPECT_EQ(g.y, (kScreenHeight - g.height) / 2);

  expect_golden(desktop.settled(id), "progress_window");

  // "Cancel" asks; "Keep going" changes nothing, "Stop" asks the run to stop, which the run
  // meets at its next step.
  const int cancel_x = du.x(45 + 25), cancel_y = du.y(42 + 7);
  EXPECT_TRUE(desktop.click(id, cancel_x, cancel_y));
  std::string question = desktop.find_window("^koru2$");
  ASSERT_FALSE(question.empty());
  EXPECT_TRUE(desktop.key(question, "alt+k"));  // "_Keep going"
  gui::settle();
  EXPECT_EQ(stop_requested(), 0);
  window->redraw(100);
  EXPECT_TRUE(desktop.has_window("^Generando Reporte$"));
  EXPECT_TRUE(desktop.click(id, cancel_x, cancel_y));
  question = desktop.find_window("^koru2$");
  ASSERT_FALSE(question.empty());
  EXPECT_TRUE(desktop.key(question, "alt+s"));  // "_Stop"
  for (int i = 0; i < 100 && stop_requested() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stop_requested(), kStopByUser);
  EXPECT_THROW(window->redraw(100), StopRequested);
  clear_stop_request();
  window->close();
  gui::settle();
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));
}

// Put away while the preview shows, the progress window comes back when the pages are
// printed after it, and goes with the run.
TEST(GuiScreenshotTest, TheProgressWindowComesBackWhileThePagesArePrinted) {
  KORU2_NEED_DISPLAY();
  shared_server().apply_to_this_process();
  std::string error;
  auto front = gui::GuiFront::open(error);
  ASSERT_TRUE(front) << error;
  Desktop desktop(shared_server());
  auto window = front->make_progress_window();
  window->open();
  window->set_title("Generando Reporte");
  window->redraw(100);
  ASSERT_FALSE(desktop.find_window("^Generando Reporte$").empty());

  auto preview = front->make_preview();
  preview->init({});
  std::thread closer([&desktop] {
    const std::string id = desktop.find_window("^Preview");
    if (!id.empty() && !desktop.settled(id).empty()) desktop.key(id, "Escape");
  });
  preview->show(0, 1, 1, 1);
  closer.join();
  preview->close();
  gui::settle();
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$")) << "never behind the preview";

  progress::page_done(progress::PageStage::Print, 1, 3);
  const std::string id = desktop.find_window("^Generando Reporte$", std::chrono::seconds(30));
  ASSERT_FALSE(id.empty()) << "shown again while the pages are printed";
  progress::page_done(progress::PageStage::Print, 2, 3);
  window->close();
  gui::settle();
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));
}

}  // namespace
}  // namespace koru2::test
