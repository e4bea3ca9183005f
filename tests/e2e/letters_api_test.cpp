// The letters in one call (koru2/letters.h) and its C interface (koru2/koru2_c.h): the demo's
// letters with their result, a bad option refused before anything is opened, the progress told
// and a run cancelled from it, and the C interface's options by name.
#include <koru2/koru2_c.h>
#include <koru2/letters.h>
#include <koru2/version.h>
#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// These tests call the letters run inside the test program and judge it by its result, its error
// text and the files it leaves. Setup first runs the koru2 command to fill a demo database with 12
// employees in the test's own folder. A test then takes the complete options from demo(), changes
// the few fields it is about and runs them. The C interface test sets the same options by name on
// a handle, which it frees at the end.
struct LettersApi : ::testing::Test {
  Dir dir;
  // Members are initialised in the order they are declared, so dir must stay above db, whose
  // initialiser asks it for a path.
  std::string db = dir.file("demo.db");
  void SetUp() override { ASSERT_EQ(koru2({"demo", "--db", db, "--employees", "12"}, dir).status, 0); }

  // Returns a fresh value on each call, so what one case changes never reaches the next. The
  // output and the trace lie in the test's folder, where their presence or absence can be checked.
  LetterOptions demo() const {
    LetterOptions o;
    o.db = db;
    o.payroll_type = "Q", o.payroll_class = "01", o.year = "2024", o.month = "07", o.period = "1";
    o.company_table = "CIAS", o.date = "2024-07-12";
    o.output = dir.file("cartas.pdf");
    o.trace = dir.file("traza.txt");
    return o;
  }
};

TEST_F(LettersApi, TheDemosLettersAndWhatCameOfThem) {
  std::ostringstream err;
  LetterOptions o = demo();
  // The options hold only a pointer: the stream must outlive the run.
  o.err = &err;
  const LetterResult r = run_letters(o);
  EXPECT_EQ(r.exit_status, 0) << err.str();
  EXPECT_TRUE(r.ran);
  EXPECT_EQ(r.response, 1);
  EXPECT_GT(r.letters, 0);
  // A letter may run on to a further page, so pages can exceed letters but not fall below them.
  EXPECT_GE(r.pages, r.letters);
  EXPECT_TRUE(r.printed);
  EXPECT_EQ(r.files, std::vector<std::string>{o.output});
  EXPECT_EQ(r.failures, std::vector<std::string>{});
  EXPECT_EQ(r.summary, fmt::format("{} letters, {} pages; printed to {} ({} pages, 1 copy)", r.letters, r.pages,
                                   o.output, r.pages));
  // Counts the pages in the PDF itself; the summary check above only compares the result with its
  // own numbers.
  EXPECT_EQ(pdf_page_count(o.output, dir), r.pages);
  EXPECT_EQ(err.str(), "");
}

TEST_F(LettersApi, ABadOptionIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing.
    void (*change)(LetterOptions&);
    const char* line;
  };
  // Each case spoils one field of options that are otherwise good, so the single failure must come
  // from that field. The numbers sit just outside their ranges: 0 copies where 1 is the least, 257
  // jobs where 256 is the most. February 2024 has 29 days, so the 30th is well formed but no day.
  const Case cases[] = {
      {"no database", [](LetterOptions& o) { o.db.clear(); }, "--db is required"},
      {"copies", [](LetterOptions& o) { o.copies = 0; }, "--copies 0: expected a whole number from 1 to 999"},
      {"jobs", [](LetterOptions& o) { o.jobs = 257; }, "--jobs 257: expected a whole number from 0 to 256"},
      {"date", [](LetterOptions& o) { o.date = "2024-02-30"; }, "--date 2024-02-30: no such day"},
      {"font", [](LetterOptions& o) { o.font = "Arial"; }, "--font Arial: expected FACE,SIZE"},
      {"criterion", [](LetterOptions& o) { o.criteria = {"Area=x"}; }, "--criterion Area=x: 'x' is not a whole number"},
      {"destination", [](LetterOptions& o) { o.destination = "Fax"; }, "--destination"},
  };
  for (const Case& c : cases) {
    LetterOptions o = demo();
    c.change(o);
    std::ostringstream err;
    o.err = &err;
    const LetterResult r = run_letters(o);
    EXPECT_EQ(r.exit_status, 2) << c.name;
    EXPECT_FALSE(r.ran) << c.name;
    ASSERT_EQ(r.failures.size(), 1u) << c.name;
    EXPECT_THAT(r.failures[0], HasSubstr(c.line)) << c.name << ": " << r.failures[0];
    EXPECT_EQ(err.str(), "koru2: " + r.failures[0] + "\n") << c.name;
  }
  // Checked after the loop: had any of the cases opened its output or trace, the file would still
  // be here.
  EXPECT_FALSE(exists(dir.file("cartas.pdf")));
  EXPECT_FALSE(exists(dir.file("traza.txt")));
}

TEST_F(LettersApi, TheProgressIsToldAndACancelStopsTheRun) {
  LetterOptions o = demo();
  std::vector<LetterProgress> told;
  o.progress = [&](const LetterProgress& p) { told.push_back(p); };
  ASSERT_EQ(run_letters(o).exit_status, 0);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().stage, LetterProgress::Stage::Print);
  EXPECT_EQ(told.back().done, told.back().total);
  bool letters_done = false;
  for (const LetterProgress& p : told) letters_done |= p.stage == LetterProgress::Stage::Letters && p.percent == 100;
  EXPECT_TRUE(letters_done);

  // Without this the first run's PDF would still be there and the last check would fail whatever
  // the cancelled run did.
  std::filesystem::remove(o.output);
  std::atomic<bool> cancel{false};
  o.cancel = &cancel;
  o.progress = [&](const LetterProgress& p) {
    // Reports at 10, 25 and 40 percent would set the flag at 40; setting it again on a later
    // report changes nothing.
    if (p.percent >= 30) cancel = true;
  };
  const LetterResult r = run_letters(o);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.files, std::vector<std::string>{});
  EXPECT_FALSE(exists(o.output));
}

// A cancel while the letters go to their own files: the folder stays as the run found it, an
// earlier letter of the same name and the earlier index with it.
TEST_F(LettersApi, ACancelDuringAOnePdfALetterPrintLeavesTheFolderAsItWas) {
  const std::string folder = dir.file("cartas");
  std::filesystem::create_directory(folder);
  write_file(folder + "/carta-1.pdf", "an earlier letter\n");
  const std::string index = "codigo,apellidos,nombres,archivo,paginas,sha256\n"
                            "1001,PEREZ,ANA,carta-1.pdf,1,"
                            "6e02a1e41fbd9cbb62b2e1bbd6c56ec5e3b8e6f4ff4f8a3b6a9d63b71b70bc0b\n";
  write_file(folder + "/indice.csv", index);
  LetterOptions o = demo();
  o.split = folder + "/carta-{n}.pdf";
  std::atomic<bool> cancel{false};
  o.cancel = &cancel;
  int printed = 0;
  o.progress = [&](const LetterProgress& p) {
    // The stage is tested first, so only Print reports are counted. The third raises the flag, and
    // a fourth would make the count 4 and fail the check below.
    if (p.stage == LetterProgress::Stage::Print && ++printed == 3) cancel = true;
  };
  const LetterResult r = run_letters(o);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(printed, 3) << "the cancel stops the print at the letter it meets";
  EXPECT_EQ(r.files, std::vector<std::string>{});
  // Any letter the cancelled print left behind would add a name to this list.
  EXPECT_EQ(Dir::names_in(folder), (std::vector<std::string>{"carta-1.pdf", "indice.csv"}));
  EXPECT_EQ(read_file(folder + "/carta-1.pdf"), "an earlier letter\n");
  EXPECT_EQ(read_file(folder + "/indice.csv"), index);
}

TEST_F(LettersApi, TheCInterfaceTakesTheOptionsByName) {
  koru2_options* options = koru2_options_new();
  ASSERT_NE(options, nullptr);
  struct Set {
    const char *name, *value;
    // 0 when the option is taken, -2 when the name is known but the value is not acceptable, -1
    // when the name is unknown. Names go without dashes, so "--db" is unknown.
    int answer;
  };
  // Named strings, because the table keeps their c_str() pointers and a temporary would be gone
  // before the loop reads them.
  const std::string output = dir.file("cartas.pdf"), trace = dir.file("traza.txt");
  const Set sets[] = {
      {"db", db.c_str(), 0},          {"payroll-type", "Q", 0},     {"payroll-class", "01", 0},
      {"year", "2024", 0},            {"month", "07", 0},           {"period", "1", 0},
      {"company-table", "CIAS", 0},   {"date", "2024-07-12", 0},    {"output", output.c_str(), 0},
      {"trace", trace.c_str(), 0},    {"criterion", "Area", 0},     {"copies", "2", 0},
      {"copies", "two", -2},          {"landscape", "maybe", -2},   {"preview", "later", -2},
      {"no-such-option", "1", -1},    {"--db", "x", -1},
  };
  // The order matters for copies: "2" is taken, then "two" is refused and must leave the 2 in
  // place, as the page count below shows.
  for (const Set& s : sets) EXPECT_EQ(koru2_options_set(options, s.name, s.value), s.answer) << s.name;
  EXPECT_EQ(koru2_options_set(options, "db", nullptr), -1);
  koru2_result* result = koru2_result_new();
  EXPECT_EQ(koru2_letters_run(nullptr, result), 2);
  EXPECT_EQ(koru2_letters_run(options, result), 0);
  EXPECT_EQ(koru2_result_status(result), 0);
  EXPECT_GT(koru2_result_letters(result), 0);
  // The result counts the pages of one copy: if it says 13, the file must hold 26.
  EXPECT_EQ(pdf_page_count(output, dir), 2 * koru2_result_pages(result));  // two copies
  ASSERT_EQ(koru2_result_file_count(result), 1u);
  EXPECT_EQ(std::string(koru2_result_file(result, 0)), output);
  // One file was written, so index 1 is past the end and gives null.
  EXPECT_EQ(koru2_result_file(result, 1), nullptr);
  EXPECT_EQ(koru2_result_failure_count(result), 0u);
  EXPECT_THAT(std::string(koru2_result_summary(result)), HasSubstr("2 copies"));
  EXPECT_EQ(std::string(koru2_version()), KORU2_VERSION_STRING);
  koru2_options_cancel(options);
  EXPECT_EQ(koru2_letters_run(options, result), 3);  // cancelled options stop at once
  koru2_result_free(result);
  koru2_options_free(options);
  // Freeing null must do nothing, so a caller can free without checking.
  koru2_result_free(nullptr);
  koru2_options_free(nullptr);
}

}  // namespace
}  // namespace koru2::e2e
