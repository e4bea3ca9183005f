// The console front of the reference host: message boxes and the stop dialog on the error
// stream, the progress bar only on a terminal, and the preview's answers.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apphost/console_front.h"
#include "platform/profile/page_progress.h"
#include "common/fixture.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;

struct Box {
  const char* name;
  std::string caption, text;  // Windows-1252
  std::string printed;        // UTF-8, as the error stream shows it
  std::string recorded;       // Windows-1252
};

const Box kBoxes[] = {
    {"plain", "Atencion ", "No se imprimieron CARTAS DE VACACIONES ",
     "Atencion : No se imprimieron CARTAS DE VACACIONES \n", "Atencion : No se imprimieron CARTAS DE VACACIONES "},
    {"accents", "Atenci\xF3n", "A\xF1o \x80", "Atención: Año €\n", "Atenci\xF3n: A\xF1o \x80"},
    {"no_caption", "", "Solo el texto", "Solo el texto\n", "Solo el texto"},
};

class ConsoleMessageBox : public ::testing::TestWithParam<Box> {};

TEST_P(ConsoleMessageBox, PrintsCaptionAndTextAndRecordsThem) {
  const Box& b = GetParam();
  std::ostringstream err;
  std::vector<std::string> shown;
  ConsoleWindows windows(err, StopAnswer::Continue, shown);
  windows.message_box(b.text, b.caption, Icon::Information);
  EXPECT_EQ(err.str(), b.printed);
  EXPECT_EQ(shown, std::vector<std::string>{b.recorded});
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleMessageBox, ::testing::ValuesIn(kBoxes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConsoleStopDialog, PrintsTheMessageAndAnswersAsConfigured) {
  for (StopAnswer answer : {StopAnswer::EndApplication, StopAnswer::Continue}) {
    std::ostringstream err;
    std::vector<std::string> shown;
    ConsoleWindows windows(err, answer, shown);
    EXPECT_EQ(windows.stop_dialog("Error en la sentencia\nno such column: X\xD1"), answer);
    EXPECT_EQ(err.str(), "Error en la sentencia\nno such column: XÑ\n");
    EXPECT_EQ(shown, std::vector<std::string>{"Error en la sentencia\nno such column: X\xD1"});
  }
}

void show_progress(ProgressWindow& w) {
  w.open();
  w.set_title("Generando Reporte");
  w.set_text(2, "");
  w.redraw(0);
  w.redraw(35);
  w.redraw(100);
  w.close();
}

TEST(ConsoleProgress, DrawsNothingOnAStreamThatIsNotTheTerminal) {
  std::ostringstream err;
  std::vector<std::string> shown;
  ConsoleWindows windows(err, StopAnswer::Continue, shown);
  auto w = windows.make_progress_window();
  show_progress(*w);
  EXPECT_EQ(err.str(), "");
}

// Standard error is pointed at a pseudo-terminal, or at a plain file, while the bar is drawn;
// what the bar writes to std::cerr is caught in a string.
struct StderrOn {
  int saved = ::dup(STDERR_FILENO);
  std::ostringstream caught;
  std::streambuf* old = nullptr;
  explicit StderrOn(int fd) {
    ::dup2(fd, STDERR_FILENO);
    old = std::cerr.rdbuf(caught.rdbuf());
  }
  ~StderrOn() {
    std::cerr.rdbuf(old);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
};

// A pseudo-terminal whose slave side stands in for standard error; both sides are closed at the
// end of the test.
struct PseudoTerminal {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  bool made = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0;
  int slave = made ? ::open(::ptsname(master), O_RDWR | O_NOCTTY) : -1;
  ~PseudoTerminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

std::string progress_on(int fd) {
  StderrOn on(fd);
  std::vector<std::string> shown;
  ConsoleWindows windows(std::cerr, StopAnswer::Continue, shown);
  auto w = windows.make_progress_window();
  show_progress(*w);
  return on.caught.str();
}

TEST(ConsoleProgress, DrawsABarWhenStandardErrorIsATerminal) {
  PseudoTerminal pty;
  if (!pty.made) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_GE(pty.slave, 0);
  const std::string bar = progress_on(pty.slave);
  EXPECT_THAT(bar, HasSubstr("\rGenerando Reporte [" + std::string(30, '.') + "]   0%"));
  EXPECT_THAT(bar, HasSubstr("[##########" + std::string(20, '.') + "]  35%"));
  EXPECT_THAT(bar, HasSubstr("[" + std::string(30, '#') + "] 100%"));
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back(), '\n');
  EXPECT_EQ(bar.find('\n'), bar.size() - 1);  // one line, redrawn in place
}

TEST(ConsoleProgress, AMessageEndsTheBarsLineFirst) {
  PseudoTerminal pty;
  if (!pty.made) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_GE(pty.slave, 0);
  std::string caught;
  {
    StderrOn on(pty.slave);
    std::vector<std::string> shown;
    ConsoleWindows windows(std::cerr, StopAnswer::Continue, shown);
    auto w = windows.make_progress_window();
    w->open();
    w->redraw(50);
    windows.message_box("Hola", "Aviso", Icon::Information);
    w->redraw(60);
    w.reset();  // released without being closed, as the run releases it
    caught = on.caught.str();
  }
  const std::string half = "\\[" + std::string(15, '#') + std::string(15, '.') + "\\]  50%";
  const std::string more = "\\[" + std::string(18, '#') + std::string(12, '.') + "\\]  60%";
  // Each bar ends with the time taken and the time left.
  const std::string times = "  \\d+\\.\\d s, \\d+\\.\\d s left *";
  EXPECT_TRUE(std::regex_match(caught, std::regex("\r" + half + times + "\nAviso: Hola\n\r" + more + times + "\n")))
      << caught;
}

// After the letters, each stage that goes page by page draws its own line, which stays when the
// stage ends: the count of pages, the bar, the time taken and the time left.
TEST(ConsoleProgress, ExportingAndPrintingDrawTheirOwnLinesWithTheirTimes) {
  PseudoTerminal pty;
  if (!pty.made) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_GE(pty.slave, 0);
  std::string caught;
  {
    StderrOn on(pty.slave);
    std::vector<std::string> shown;
    ConsoleWindows windows(std::cerr, StopAnswer::Continue, shown);
    auto w = windows.make_progress_window();
    w->open();
    w->set_title("Generando Reporte");
    w->redraw(100);
    for (std::size_t n = 1; n <= 3; ++n) progress::page_done(progress::PageStage::Export, n, 3);
    for (std::size_t n = 1; n <= 4; ++n) progress::page_done(progress::PageStage::Print, n, 4);
    w->redraw(100);  // a late redraw of the letters' bar changes nothing
    w->close();
    // A closed window no longer listens.
    progress::page_done(progress::PageStage::Print, 1, 1);
    caught = on.caught.str();
  }
  const std::string full = "\\[" + std::string(30, '#') + "\\] 100%";
  const std::string taken = "  \\d+\\.\\d s *";
  const std::string left = "(  \\d+\\.\\d s(, \\d+\\.\\d s left)? *)";
  const std::string expected = "\rGenerando Reporte " + full + taken + "\n" +
                               // the first page, then the last (the others come too soon)
                               "\rExporting page 1 of 3 \\[#{9}\\.{21}\\]  33%" + left +
                               "\rExporting page 3 of 3 " + full + taken + "\n" +
                               "\rPrinting page 1 of 4 \\[#{7}\\.{23}\\]  25%" + left +
                               "\rPrinting page 4 of 4 " + full + taken + "\n";
  EXPECT_TRUE(std::regex_match(caught, std::regex(expected))) << caught;
}

TEST(ConsoleProgress, DrawsNothingWhenStandardErrorIsAFile) {
  TempDir dir;
  const int fd = ::open(dir.file("stderr.txt").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(progress_on(fd), "");
  ::close(fd);
}

struct Answer {
  const char* name;
  PreviewAnswer answer;
  std::string input;
  std::uint8_t expected;
};

const Answer kAnswers[] = {
    {"print", PreviewAnswer::Print, "", 1},
    {"close", PreviewAnswer::Close, "", 0},
    {"ask_s", PreviewAnswer::Ask, "s\n", 1},
    {"ask_Si", PreviewAnswer::Ask, " Si \n", 1},
    {"ask_n", PreviewAnswer::Ask, "n\n", 0},
    {"ask_empty_line", PreviewAnswer::Ask, "\n", 0},
    {"ask_end_of_input", PreviewAnswer::Ask, "", 0},
    {"ask_other", PreviewAnswer::Ask, "imprimir\n", 0},
};

class ConsolePreview : public ::testing::TestWithParam<Answer> {};

TEST_P(ConsolePreview, AnswersWhetherToPrint) {
  const Answer& a = GetParam();
  std::istringstream in(a.input);
  std::ostringstream out;
  ConsolePreviews previews(a.answer, in, out);
  auto p = previews.make_preview();
  p->init({"/tmp/koru2-pages/p1.wmf", "/tmp/koru2-pages/p2.wmf", "/tmp/koru2-pages/p3.wmf"});
  p->set_option(1, true);
  p->set_option(2, true);
  EXPECT_EQ(p->show(0, 1, 1, 1), a.expected);
  p->close();
  if (a.answer == PreviewAnswer::Ask) {
    EXPECT_THAT(out.str(), HasSubstr("Preview: 3 pages"));
    EXPECT_THAT(out.str(), HasSubstr("/tmp/koru2-pages"));
    EXPECT_THAT(out.str(), HasSubstr("Print? [y/N]"));
  } else {
    EXPECT_EQ(out.str(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePreview, ::testing::ValuesIn(kAnswers),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace koru2::test
