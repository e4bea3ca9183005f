// The progress window answers while the run works: its Cancel asks once, and the run then ends
// as an interrupt ends it, cancelled (exit 3), with nothing left in the temporary folder.
#include <filesystem>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// An employee condition that takes a while for each row (it counts the triples of employees
// first, a few million), so that the run is still at its letters when the window is answered,
// however fast the machine: a whole run would take the better part of a minute.
constexpr const char* kSlowRows =
    "(SELECT count(*) FROM EMP a, EMP b, EMP c WHERE a.EMPLEADO <> EMP.EMPLEADO "
    "AND b.EMPLEADO <> a.EMPLEADO AND c.EMPLEADO <> b.EMPLEADO) >= 0";

bool empty_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_empty(path, ec) && !ec;
}

TEST(GuiCancelTest, CancelAsksOnceThenTheRunEndsCancelledLeavingNothing) {
  KORU2_NEED_DISPLAY();
  GuiRun run(150);
  const Desktop& desktop = run.desktop();
  const std::string tmp = run.file("tmp");
  std::filesystem::create_directories(tmp);
  const std::string dialog = run.start_at_device_dialog({"--filter", kSlowRows}, {{"TMPDIR", tmp}});
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(desktop.key(dialog, "Return"));

  // The window changes all the time (the count, the time left): found, not settled.
  const std::string progress = desktop.find_window("^Generando Reporte$");
  ASSERT_FALSE(progress.empty()) << run.err();
  EXPECT_FALSE(empty_folder(tmp)) << "the run's page folder is there while it works";

  // Asked, and answered "Seguir": the run goes on.
  EXPECT_TRUE(desktop.key(progress, "alt+c"));  // "_Cancel"
  std::string question = desktop.find_window("^koru2$");
  ASSERT_FALSE(question.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(question).empty());
  EXPECT_TRUE(desktop.key(question, "alt+k"));  // "_Keep going" (the tests run in the C locale)
  EXPECT_TRUE(desktop.has_window("^Generando Reporte$"));

  // Asked again, and answered "Detener".
  EXPECT_TRUE(desktop.key(progress, "alt+c"));
  question = desktop.find_window("^koru2$");
  ASSERT_FALSE(question.empty()) << run.err();
  ASSERT_FALSE(desktop.settled(question).empty());
  EXPECT_TRUE(desktop.key(question, "alt+s"));  // "_Stop"

  EXPECT_EQ(run.finish(), 3) << run.err();
  EXPECT_THAT(run.out(), HasSubstr("koru2: no letters (cancelled)"));
  EXPECT_THAT(run.err(), HasSubstr("cancelled at the progress window"));
  EXPECT_TRUE(empty_folder(tmp)) << "the temporary folder keeps something";
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$"));
}

}  // namespace
}  // namespace koru2::test
