// The program's exit statuses and what it says on the way out: completed, cancelled, no letter,
// a refused statement ended or continued, usage errors, a database it cannot use; and the help
// of every command.
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// Starts the built program as a child process through koru2() and checks its status, its two
// output streams and the files it leaves. SetUpTestSuite makes four databases once, and the
// fixture's tests run tables of cases against them in one shared folder, so a case has to clear or
// avoid the files of the case before. The help test needs no database and works in a folder of its
// own. The constant is the program's notice on standard error, compared whole, with the blank
// before its line end.
const std::string kNoLetters = "Atencion : No se imprimieron CARTAS DE VACACIONES \n";

class ExitStatus : public ::testing::Test {
 protected:
  // Held by pointer so that the folder is destroyed in TearDownTestSuite, not with the statics at
  // process exit.
  static inline Dir* dir = nullptr;
  // Filled in by SetUpTestSuite, so they are still empty while statics are initialised; the tests
  // therefore build their case tables inside their own bodies.
  static inline std::string demo, none, plain, empty;
  static void SetUpTestSuite() {
    dir = new Dir;
    demo = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", demo}, *dir).status, 0);
    // The runs here name their options themselves: not the demo's from the koru2.toml it wrote.
    ASSERT_TRUE(std::filesystem::remove(dir->file("koru2.toml")));
    // The schema and one employee whose only vacation record is closed.
    none = dir->file("ninguno.db");
    ASSERT_EQ(koru2({"init", "--db", none}, *dir).status, 0);
    // sqlite3_exec runs the three inserts in order in a single call. With an employee and a
    // vacation record present, the run finds no letters because nobody qualifies, not because the
    // tables are empty.
    Db{none}.exec("INSERT INTO VSY (MANEJO_VAC) VALUES ('C');"
                  "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES) VALUES ('X1', 'Uribe', 'Ximena');"
                  "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_R, F_REG_R, ESTADO, IND_DINERO) "
                  "VALUES ('X1', 2023, 1, '2024-07-01', '2024-07-16', '2', '0');");
    // An SQLite database of something else, and an empty file.
    plain = dir->file("otra.db");
    // A valid database, so opening it works and the refusal has to come from its contents. An
    // INTEGER PRIMARY KEY is the rowid itself and gets no index, which leaves clientes as the only
    // name in sqlite_master.
    Db{plain}.exec("CREATE TABLE clientes (id INTEGER PRIMARY KEY, nombre TEXT)");
    empty = dir->file("vacia.db");
    // SQLite takes a file of zero bytes for a database without tables, so this one opens too.
    write_file(empty, "");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

TEST_F(ExitStatus, RunsEndWithTheirStatus) {
  // Selects the checks on standard error. The two Refused values share those on the first line and
  // differ in the number of lines, 1 or 2.
  enum class Err { Empty, NoLetters, Refused, RefusedThenNoLetters };
  struct Case {
    const char* name;
    std::string db;
    std::vector<std::string> options;
    int status;
    std::string out;
    Err err;
    bool pdf;  // the print file exists afterwards
  };
  // The SQL parser cannot accept this text, so the run reaches the stop dialog; the --on-sql-error
  // answer a case adds then decides between status 4 (quit) and status 3 (continue, with no rows).
  const std::vector<std::string> refused = {"--filter", "NOT VALID SQL ((("};
  const Case cases[] = {
      {"completed", demo, {}, 0, "koru2: 23 letters, 24 pages; printed to salida.pdf (24 pages, 1 copy)\n", Err::Empty, true},
      {"no device chosen", demo, {"--no-device"}, 3, "koru2: no letters (no output device chosen)\n", Err::Empty, false},
      {"no employee qualifies", none, {}, 3, "koru2: no letters (no employee qualified)\n", Err::NoLetters, false},
      {"refused statement, the user ends the application", demo, refused + std::vector<std::string>{"--on-sql-error", "quit"},
       4, "koru2: ended at the stop dialog; nothing was printed\n", Err::Refused, false},
      {"refused statement, the user goes on: no rows", demo,
       refused + std::vector<std::string>{"--on-sql-error", "continue"}, 3, "koru2: no letters (no employee qualified)\n",
       Err::RefusedThenNoLetters, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file printed by the "completed" case would still be there for the later
    // cases, which expect none.
    std::filesystem::remove(dir->file("salida.pdf"));
    const Result r = koru2(std::vector<std::string>{"run", "--db", c.db} + demo_period() + c.options +
                               std::vector<std::string>{"--output", "salida.pdf", "--trace", "traza.txt"},
                           *dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    const auto err = lines(r.err);
    switch (c.err) {
      case Err::Empty:
        EXPECT_EQ(r.err, "");
        break;
      case Err::NoLetters:
        EXPECT_EQ(r.err, kNoLetters);
        break;
      case Err::Refused:
      case Err::RefusedThenNoLetters:
        // The stop dialog: the database's error and, last, the refused employee statement.
        ASSERT_GE(err.size(), 1u);
        EXPECT_THAT(err[0], HasSubstr("syntax error")) << r.err;
        // The filter stands unchanged in the statement with the ordering after it; no case gives
        // --order, so this is the order used without one.
        EXPECT_TRUE(err[0].ends_with("NOT VALID SQL ((( ORDER BY EMP.EMPLEADO")) << r.err;
        EXPECT_EQ(err.size(), c.err == Err::Refused ? 1u : 2u) << r.err;
        // lines() drops the line ends, so one is put back to compare with kNoLetters. After
        // "continue" the second line must be that notice.
        EXPECT_EQ(err.back() + "\n", c.err == Err::Refused ? err[0] + "\n" : kNoLetters);
        break;
    }
    EXPECT_EQ(exists(dir->file("salida.pdf")), c.pdf);
  }
}

TEST_F(ExitStatus, UsageErrorsAreStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // The cases that name a database use the working one, so the single bad argument is what fails:
  // copies 0, or month 13 and day 45. The bare "run" relies on koru2.toml having been removed in
  // the set-up, since that file could supply a database.
  const Case cases[] = {
      {"no command", {}},
      {"unknown command", {"imprimir"}},
      {"unknown option", {"run", "--db", demo, "--bogus"}},
      {"no database", {"run"}},
      {"preview answer", {"run", "--db", demo, "--preview", "maybe"}},
      {"stop dialog answer", {"run", "--db", demo, "--on-sql-error", "later"}},
      {"copies", {"run", "--db", demo, "--copies", "0"}},
      {"date", {"run", "--db", demo, "--date", "2024-13-45"}},
      {"font", {"run", "--db", demo, "--font", "Arial"}},
      {"criterion", {"run", "--db", demo, "--criterion", "Area=uno"}},
      {"demo without database", {"demo"}},
      {"render without pages", {"render"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = koru2(c.args, *dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.out, "");
  }
  // No case names an output or a trace file. Checked once after the loop, so a file left by any of
  // the cases fails here.
  EXPECT_FALSE(exists(dir->file("cartas.pdf")));
  EXPECT_FALSE(exists(dir->file("koru2-trace.txt")));
}

TEST_F(ExitStatus, ADatabaseItCannotUseIsOneLineAndStatusOne) {
  struct Case {
    const char* name;
    std::string db;
  };
  // The three are refused for different reasons: the first has no file to open, the second holds a
  // foreign table, the third holds no table.
  const Case cases[] = {
      {"missing file", dir->file("no-existe.db")},
      {"another application's database", plain},
      {"empty file", empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = koru2(std::vector<std::string>{"run", "--db", c.db} + demo_period() +
                               std::vector<std::string>{"--output", "salida.pdf", "--trace", "traza.txt"},
                           *dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.db));
    EXPECT_TRUE(r.err.ends_with("\n"));
    // Nothing is removed first: RunsEndWithTheirStatus clears this name before each run and its
    // last case expects no file.
    EXPECT_FALSE(exists(dir->file("salida.pdf")));
  }
  EXPECT_FALSE(exists(dir->file("no-existe.db")));  // not created on the way
  // group_concat joins the names with commas, so one added table would give a longer text such as
  // "clientes,VAC"; equality shows that the run added nothing to the foreign schema.
  EXPECT_EQ(Db{plain}.value("SELECT group_concat(name) FROM sqlite_master"), "clientes");
}

TEST(CommandHelp, EveryCommandDocumentsItsOptions) {
  struct Case {
    // Empty for the program's own help, asked for with --help alone.
    std::vector<std::string> command;
    std::vector<std::string> documented;
  };
  const Case cases[] = {
      {{}, {"run", "init", "demo", "settings", "render", "--help", "--version"}},
      {{"run"},
       {"--db", "--company", "--tax-id", "--payroll-type", "--payroll-class", "--year", "--month", "--period", "--mode",
        "--filter", "--order", "--criterion", "--company-table", "--date", "--destination", "--output", "--driver",
        "--copies", "--font", "--landscape", "--printer", "--no-device", "--preview", "--on-sql-error", "--trace",
        "--sql-log"}},
      {{"init"}, {"--db"}},
      {{"demo"}, {"--db", "--employees", "--seed"}},
      {{"settings"}, {"--db", "key", "value"}},
      {{"render"}, {"page", "out", ".png", ".pdf"}},
  };
  Dir dir;
  for (const Case& c : cases) {
    // The test for empty comes first because command[0] does not exist in the first case.
    SCOPED_TRACE("koru2 " + (c.command.empty() ? std::string() : c.command[0]) + " --help");
    const Result r = koru2(c.command + std::vector<std::string>{"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& word : c.documented) EXPECT_THAT(r.out, HasSubstr(word)) << word << "\n" << r.out;
  }
}

}  // namespace
}  // namespace koru2::e2e
