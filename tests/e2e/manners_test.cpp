// The command line's manners: the letters to standard output for a pipe, --quiet, -V, `koru2
// help`, help that fits 80 columns, and a command line it cannot take told in its own words.
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// Runs the koru2 command with many argument lists and compares its exit status, standard output
// and standard error, often to the exact byte. The help tests share one list of commands, and this
// function measures their lines by counting the bytes that do not continue a UTF-8 character: "ó"
// is C3 B3, and only C3 counts, so it takes one column. The tests that print letters start from
// DemoFolder, which makes a demo database and supplies the common run arguments.
std::size_t columns(const std::string& line) {
  std::size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Both help tests walk this list; a command left out of it is not checked by either.
const char* const kCommands[] = {"run", "init", "demo", "settings", "render", "help"};

TEST(Manners, EveryHelpLineFitsEightyColumnsInEitherLanguage) {
  Dir dir;
  for (const char* language : {"C", "es"}) {
    SCOPED_TRACE(language);
    // Only LANGUAGE differs between the two passes.
    const std::vector<std::string> env = {std::string("LANGUAGE=") + language, "LC_ALL=C.UTF-8"};
    std::vector<std::vector<std::string>> calls = {{"--help"}, {"help"}};
    for (const char* c : kCommands) calls.push_back({c, "--help"});
    for (const std::vector<std::string>& call : calls) {
      const Result r = koru2(call, dir, env);
      ASSERT_EQ(r.status, 0) << call[0] << r.err;
      // Guards the loop below, which would pass on empty output.
      EXPECT_GT(lines(r.out).size(), 3u) << call[0];
      for (const std::string& line : lines(r.out)) EXPECT_LE(columns(line), 80u) << call[0] << ": " << line;
    }
  }
}

TEST(Manners, HelpOfACommandAndTheVersion) {
  Dir dir;
  for (const char* c : kCommands) {
    const Result help = koru2({"help", c}, dir);
    EXPECT_EQ(help.status, 0) << c;
    // The two forms are compared with each other, so the help may be reworded as long as both
    // still say the same.
    EXPECT_EQ(help.out, koru2({c, "--help"}, dir).out) << c;
  }
  EXPECT_EQ(koru2({"help"}, dir).out, koru2({"--help"}, dir).out);
  const Result wrong = koru2({"help", "rn"}, dir);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "koru2: unknown command 'rn'; did you mean 'run'?\n");
  for (const char* flag : {"-V", "--version"}) {
    const Result r = koru2({flag}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("koru2 ") + KORU2_VERSION_TEXT + "\n") << flag;
  }
}

TEST(Manners, ACommandLineItCannotTakeIsToldInItsOwnWords) {
  Dir dir;
  struct Case {
    std::vector<std::string> args;
    // The message without the "koru2: " before it and the newline after it, which the check adds.
    std::string said;
  };
  // None of the files named here exists in the folder. For a.db and x.db the complaint must still
  // be about the words of the command line, not about a missing database.
  const Case cases[] = {
      {{"run", "--db", "a.db", "--db", "b.db"}, "run: --db may be given once; it was given 2 times"},
      {{"run", "--copies", "0"}, "run: --copies: the value must be a whole number from 1 to 999"},
      {{"run", "--preview", "maybe"}, "run: --preview: the value must be one of print, close, ask"},
      {{"run", "--on-sql-error", "retry"}, "run: --on-sql-error: the value must be one of quit, continue"},
      {{"run", "--output"}, "run: --output needs a value"},
      {{"demo"}, "demo: --db is required"},
      {{"init", "demo"}, "init: unexpected words: demo"},
      {{"settings", "--db", "x.db", "KEY", "VALUE", "more"}, "settings: unexpected words: more"},
      {{"render", "missing.wmf", "out.png"}, "render: page: no such file"},
  };
  for (const Case& c : cases) {
    const Result r = koru2(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_EQ(r.err, "koru2: " + c.said + "\n");
    EXPECT_THAT(r.err, Not(HasSubstr("required but received")));
  }
}

struct DemoFolder : ::testing::Test {
  Dir dir;
  std::string db = dir.file("demo.db");
  void SetUp() override { ASSERT_EQ(koru2({"demo", "--db", db, "--employees", "12", "--quiet"}, dir).out, ""); }
  // The extra arguments come last, after the database, the trace and the demo's period.
  std::vector<std::string> run_args(std::vector<std::string> more) {
    return std::vector<std::string>{"run", "--db", db, "--trace", dir.file("traza.txt")} + demo_period() + more;
  }
};

TEST_F(DemoFolder, TheLettersGoToStandardOutputAndTheSummaryToStandardError) {
  Result r = koru2(run_args({"--output", "-", "--quiet"}), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_THAT(r.out, StartsWith("%PDF-")) << r.out.substr(0, 20);
  // The page counter takes a path, so the piped bytes are put in a file first.
  write_file(dir.file("piped.pdf"), r.out);
  const int pages = pdf_page_count(dir.file("piped.pdf"), dir);
  EXPECT_GT(pages, 0);
  // The dash must mean standard output, not a file of that name.
  EXPECT_FALSE(exists(dir.file("-")));

  // The same letters written to a file are the same bytes.
  ASSERT_EQ(koru2(run_args({"--output", "file.pdf"}), dir).status, 0);
  // Two separate runs are compared here, so anything that varies from run to run, such as the time
  // of writing, would break this if it entered the PDF.
  EXPECT_EQ(read_file(dir.file("file.pdf")), r.out);

  // Without --quiet the summary appears, and it must go to standard error: a line of it among the
  // PDF's bytes would spoil the piped file.
  r = koru2(run_args({"--output", "-"}), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("; printed to standard output (" + std::to_string(pages) + " pages, 1 copy)"));
  EXPECT_THAT(r.out, StartsWith("%PDF-"));

  r = koru2(run_args({"--output", "-", "--driver", "PostScript", "-q"}), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("%!PS")) << r.out.substr(0, 20);
}

TEST_F(DemoFolder, StandardOutputTakesOnlyThePrintFile) {
  const Result r = koru2(run_args({"--output", "-", "--destination", "MetaFile"}), dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "koru2: run: --output - (standard output) takes the print file of --destination Disco only\n");
  // A refused run must send nothing down the pipe, where a reader could take it for the start of a
  // file.
  EXPECT_EQ(r.out, "");
}

TEST_F(DemoFolder, QuietPrintsNothingButErrors) {
  Result r = koru2(run_args({"--output", "cartas.pdf", "--quiet"}), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists(dir.file("cartas.pdf")));
  r = koru2({"init", "--db", dir.file("empty.db"), "-q"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The folder "missing" was never made, so the output cannot be written there.
  r = koru2(run_args({"--output", "missing/cartas.pdf", "--quiet"}), dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err, "");  // the error still is told
}

}  // namespace
}  // namespace koru2::e2e
