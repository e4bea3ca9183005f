// Errors in a windowed run reach a window, not only standard error, and the windows that carry
// them fit the screen: a clerk who starts the run from a launcher sees no terminal.
#include <filesystem>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

bool fits_the_screen(const Geometry& g) {
  return g.x >= 0 && g.y >= 0 && g.width > 0 && g.height > 0 && g.x + g.width <= kScreenWidth &&
         g.y + g.height <= kScreenHeight;
}

// Pixels of the style that marks a destructive default button (a strong red) in the rows
// from `top` down.
int red_pixels(const Image& shot, int top) {
  int red = 0;
  for (int y = std::max(top, 0); y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = shot.at(x, y);
      if (p[0] > 170 && p[1] < 80 && p[2] < 80) ++red;
    }
  }
  return red;
}

// A condition of about 4,000 characters that the database refuses: the stop dialog shows the
// whole statement.
std::string long_refused_filter() {
  std::string filter = "EMP.EMPLEADO NOT IN (";
  for (int i = 1000; i < 1440; ++i) filter += "'X" + std::to_string(i) + "', ";
  filter += "'X9999') AND NO SUCH CONDITION";
  return filter;
}

}  // namespace

// The text scrolls inside the dialog, which stays on the 1,024-pixel screen with its buttons;
// the default button "Terminar la aplicación" is marked, and Enter presses it.
TEST(GuiErrorWindowTest, ALongRefusedStatementScrollsInsideTheStopDialog) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string filter = long_refused_filter();
  ASSERT_GT(filter.size(), 4000u);
  run.start({"--filter", filter});
  const Desktop& desktop = run.desktop();
  ASSERT_TRUE(run.accept_device_dialog()) << run.err();

  const auto [stop, before] = run.settled_window("^koru2$");
  ASSERT_FALSE(stop.empty()) << run.err();
  const Geometry g = desktop.geometry(stop);
  EXPECT_TRUE(fits_the_screen(g)) << g.x << "," << g.y << " " << g.width << "x" << g.height;
  EXPECT_GT(g.height, kScreenHeight / 2) << "the text takes the room the screen has";
  EXPECT_GT(red_pixels(before, before.height - 80), 1000) << "the default button, at the foot, is marked";
  expect_golden(before, "stop_dialog_long");

  // The wheel over the text scrolls it; the buttons stay where they are.
  EXPECT_TRUE(run_tool({find_program("xdotool"), "mousemove", "--window", stop, std::to_string(g.width / 2),
                        std::to_string(g.height / 2), "click", "--repeat", "5", "5"},
                       desktop.environment())
                  .status == 0);
  desktop.park_pointer();
  const Image after = desktop.settled(stop);
  ASSERT_EQ(after.height, before.height);
  EXPECT_NE(crop(after, 0, 0, after.width, after.height - 80), crop(before, 0, 0, before.width, before.height - 80))
      << "the text did not scroll";
  EXPECT_EQ(crop(after, 0, after.height - 60, after.width, 60), crop(before, 0, before.height - 60, before.width, 60))
      << "the buttons moved";

  EXPECT_TRUE(desktop.key(stop, "Return"));  // the default: end the application
  EXPECT_EQ(run.finish(), 4) << run.err();
  EXPECT_FALSE(std::filesystem::exists(run.pdf()));
}

// The preview asks for printing, and the print then fails: the print file's folder has gone
// meanwhile. A box says so before the program ends, which then exits 1. Both ways of asking,
// the key and the button. (A print service that is not there is said in the device dialog,
// before the run: GuiDeviceChecksTest.)
TEST(GuiErrorWindowTest, APrintThatFailsAfterThePreviewIsShownInABox) {
  KORU2_NEED_DISPLAY();
  struct Case {
    const char* how;
    bool click;
    const char* destination;
    const char* err;  // named on standard error as well
  };
  const Case cases[] = {
      {"ctrl+p", false, "Disco", "cartas.pdf"},
      {"Print", true, "Disco", "cartas.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.destination);
    GuiRun run;
    std::filesystem::create_directory(run.file("salida"));
    run.start({"--output", "salida/cartas.pdf", "--destination", c.destination});
    const Desktop& desktop = run.desktop();
    ASSERT_TRUE(run.accept_device_dialog()) << run.err();
    const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
    ASSERT_FALSE(preview.empty()) << run.err();
    std::filesystem::remove_all(run.file("salida"));
    if (c.click) {
      const Geometry p = desktop.geometry(preview);
      EXPECT_TRUE(desktop.click(preview, p.width - 30, 23));
    } else {
      EXPECT_TRUE(desktop.key(preview, c.how));
    }

    const std::string box = run.settled_window("^koru2$").first;
    ASSERT_FALSE(box.empty()) << run.err();
    EXPECT_FALSE(desktop.has_window("^Preview - ")) << "the box comes after the preview";
    EXPECT_TRUE(fits_the_screen(desktop.geometry(box)));
    EXPECT_THAT(run.err(), HasSubstr("koru2: "));
    EXPECT_THAT(run.err(), HasSubstr(c.err));
    EXPECT_TRUE(desktop.key(box, "Return"));  // "OK"
    EXPECT_EQ(run.finish(), 1) << run.out() << run.err();
    EXPECT_FALSE(std::filesystem::exists(run.file("salida/cartas.pdf")));
  }
}

// Letters printed without a single settlement movement of the period (none are left): the
// warning is shown in a box after the preview too, and the run, which delivered, exits 0.
TEST(GuiErrorWindowTest, LettersWithoutConceptLinesAreToldInABox) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  run.sql("DELETE FROM MLQ");
  run.start();
  const Desktop& desktop = run.desktop();
  ASSERT_TRUE(run.accept_device_dialog()) << run.err();
  // The key goes to the preview once it has settled (drawn and in place), as in the tests above.
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "ctrl+p"));
  const std::string box = run.settled_window("^koru2$").first;
  ASSERT_FALSE(box.empty()) << run.err();
  EXPECT_THAT(run.err(), HasSubstr("koru2: warning: no settlement movements"));
  EXPECT_TRUE(desktop.key(box, "Return"));
  EXPECT_EQ(run.finish(), 0) << run.out() << run.err();
  EXPECT_TRUE(std::filesystem::exists(run.pdf()));
}

// A database that cannot be opened ends a windowed run with a box naming it, then exit 1;
// nothing is created.
TEST(GuiErrorWindowTest, ABadDatabaseIsShownInABox) {
  KORU2_NEED_DISPLAY();
  TempDir dir;
  write_text(dir.file("garbage.db"), "this is not a database\n");
  struct Case {
    const char* db;
    const char* line;
  };
  for (const Case c : {Case{"missing/none.db", "koru2: cannot open database missing/none.db"},
                       Case{"garbage.db", "koru2: cannot read database garbage.db"}}) {
    SCOPED_TRACE(c.db);
    Desktop desktop(shared_server());
    Child koru2;
    ASSERT_TRUE(koru2.start({KORU2_BINARY, "run", "--gui", "--db", c.db, "--trace", "trace.txt"},
                            desktop.environment(), dir.file("out"), dir.file("err"), dir.path));
    const std::string box = desktop.find_window("^koru2$");
    ASSERT_FALSE(box.empty()) << read_file(dir.file("err"));
    ASSERT_FALSE(desktop.settled(box).empty());
    EXPECT_FALSE(desktop.has_window("^Output device$")) << "the run goes no further";
    EXPECT_TRUE(desktop.key(box, "Return"));
    EXPECT_EQ(koru2.wait(std::chrono::seconds(60)), 1);
    EXPECT_THAT(read_file(dir.file("err")), StartsWith(c.line));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("trace.txt")));
  }
}

}  // namespace koru2::test
