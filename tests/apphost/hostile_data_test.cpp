// Data that works against the run, on both databases: a user statement that never ends is
// stopped by the statement timeout or an interrupt and refused, like any statement the database
// does not take; a value with a zero byte selects only its own rows; a statement too long for
// its buffer is refused rather than cut.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "common/matchers.h"
#include "host/host.h"
#include "host/records.h"
#include "run/koru2.h"
#include "run/run.h"

namespace koru2 {
namespace {

using test::Layer;
using test::HostFixture;
using test::OnEachLayer;

using HostileData = OnEachLayer;

// Every TEST_P below runs once per database; the plain TESTs of HostileRows and HostileServer stay
// outside this and choose their database themselves.
INSTANTIATE_TEST_SUITE_P(Layers, HostileData, ::testing::Values(Layer::SQLite, Layer::PostgreSQL), test::layer_name);

// A filter that never ends, in each database's words: an endless recursion on SQLite, a sleep
// of an hour on the server.
std::string endless_filter(bool server) {
  // On SQLite i counts up from 1, so i < 0 never holds: the recursion goes on without yielding a
  // row, and the IN test never gets its answer.
  return server ? "(SELECT 1 FROM pg_sleep(3600)) = 1"
                : "EMP.EMPLEADO IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                  "SELECT i FROM n WHERE i < 0)";
}

// The refusal has to come from statement() itself, and next() must then fail too instead of giving
// a row. The same HostFile must read normally afterwards, which shows that the stopped statement
// left nothing blocking the connection.
TEST_P(HostileData, AStatementPastTheTimeoutIsStoppedAndRefused) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  HostFixture h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 1; });
  HostFile& emp = h->file(FileId::EMP);
  EXPECT_NE(emp.statement("SELECT * FROM EMP WHERE " + endless_filter(on_server())), 0);
  // The server words its own timeout, while the SQLite text also names the limit in seconds.
  EXPECT_THAT(emp.error_text(), HasSubstr(on_server() ? "statement timeout" : "statement timeout of 1 s"));
  EXPECT_THAT(emp.file_error_text(), HasSubstr("EMP"));
  EXPECT_NE(emp.next(), 0);
  // The run's view goes on: the next statement reads.
  ASSERT_EQ(emp.statement("SELECT * FROM EMP"), 0) << emp.error_text();
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");
}

TEST_P(HostileData, AnInterruptStopsTheRunningStatementFromAnotherThread) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  // The time limit is set to 0 so that the interrupt, not a timeout, is what this test relies on.
  HostFixture h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 0; });
  std::atomic<bool> done{false};
  // Interrupts again every 20 ms until told to stop, because a single one could arrive before the
  // statement has started and be lost.
  std::thread interrupter([&] {
    while (!done.load()) {
      interrupt_statements();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  HostFile& emp = h->file(FileId::EMP);
  const int answer = emp.statement("SELECT * FROM EMP WHERE " + endless_filter(on_server()));
  // The flag must be set before the join, or the loop never ends. The join comes before the
  // checks, as the thread uses a local of this test and destroying a joinable std::thread
  // terminates the program.
  done = true;
  interrupter.join();
  EXPECT_NE(answer, 0);
  EXPECT_FALSE(emp.error_text().empty());
}

TEST_P(HostileData, AnEndlessFilterEndsAtTheStopDialog) {
  db().exec("INSERT INTO EMP (EMPLEADO, ESTADO) VALUES ('1', '')");
  HostFixture h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 1; });
  // Here the endless condition enters as the run's own filter, so the run builds the statement
  // around it and the refusal has to surface in the stop dialog.
  h->glo.FILTRADO = endless_filter(on_server());
  run_koru2();
  EXPECT_TRUE(h->application_ended());
  ASSERT_FALSE(h->messages().empty());
  EXPECT_THAT(h->messages().back(), HasSubstr("statement timeout"));
  // The dialog must quote the refused statement as well, so a word found only in the filter is
  // looked for.
  EXPECT_THAT(h->messages().back(), HasSubstr(on_server() ? "pg_sleep" : "RECURSIVE"));
}

TEST_P(HostileData, AValueWithAZeroByteSelectsOnlyItsOwnRows) {
  // PostgreSQL text cannot hold a zero byte, so the row with such a code exists on SQLite alone.
  db().exec(on_server() ? "INSERT INTO VAC (EMPLEADO, ANO, CNS) VALUES ('1001', 2024, 1), ('1001', 2024, 2)"
                        : "INSERT INTO VAC (EMPLEADO, ANO, CNS) VALUES ('1001', 2024, 1), ('1001', 2024, 2), "
                          "('1001' || char(0) || 'X', 2024, 3)");
  HostFixture h(db().db(), dir);
  EXPECT_EQ(h->FNSQLFMT("1001"), "'1001'");  // ordinary values keep their literal
  EXPECT_EQ(h->FNSQLFMT("O'NEIL"), "'O''NEIL'");
  // The lengths are given explicitly because a string built from the bare literal would end at its
  // first zero byte.
  struct Case { std::string value; std::string sqlite_literal; int sqlite_rows; } cases[] = {
      {std::string("1001\0X", 6), "('1001' || char(0) || 'X')", 1},
      {std::string("1001\0", 5), "('1001' || char(0) || '')", 0},
      {std::string("\0'1001", 6), "('' || char(0) || '''1001')", 0},
  };
  for (const Case& c : cases) {
    const std::string literal = h->FNSQLFMT(c.value);
    // A comparison with NULL is never true, so on the server such a value selects no row at all.
    EXPECT_EQ(literal, on_server() ? "NULL" : c.sqlite_literal);
    HostFile& vac = h->file(FileId::VAC);
    // The count comes back through the ANO field of the VAC record. A value cut at its zero byte
    // would count the two plain '1001' rows; the whole value '1001', zero, 'X' counts 1 on SQLite,
    // and the other two values count 0.
    ASSERT_EQ(vac.statement("SELECT count(*) AS ANO FROM VAC WHERE VAC.EMPLEADO = " + literal), 0) << vac.error_text();
    ASSERT_EQ(vac.next(), 0);
    EXPECT_EQ(h->vac.ANO, on_server() ? 0 : c.sqlite_rows) << literal;
  }
}

TEST(HostileRows, ARowWhoseCodeHoldsAZeroByteEndsTheRunWithOneLine) {
  // The last member is the part of the value ahead of the zero byte, which the failure line must
  // quote.
  struct Case { const char* column; const char* rows; const char* before; } cases[] = {
      {"EMPLEADO", "('1001', 'D1'), ('1001' || char(0) || 'X', 'D1')", "1001"},
      {"DIVISION", "('1001', 'D1' || char(0) || 'X')", "D1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    test::TempDir dir;
    test::TestDb db(dir);
    db.exec(fmt::format("INSERT INTO EMP (EMPLEADO, DIVISION) VALUES {};"
                        "INSERT INTO VAC (EMPLEADO, ANO, CNS, ESTADO) VALUES ('1001', 2024, 1, '1')",
                        c.rows));
    HostFixture h(db.path, dir);
    // '1001' is a prefix of the longer code, so the longer one sorts higher and descending order
    // brings it first; the run then fails before any letter is made.
    h->glo.ORDEN = "EMP.EMPLEADO DESC";  // the row with the zero byte first
    run_koru2();
    ASSERT_EQ(h->failures().size(), 1u);
    EXPECT_THAT(h->failures()[0], HasSubstr(fmt::format("table EMP, column {}: a value holds a zero byte after \"{}\"",
                                                c.column, c.before)));
    EXPECT_NE(h->GLOBALRESPONSE, 1);
    EXPECT_EQ(h->last_run.letters, 0);
  }
}

// The employee statement before the filter, in the form that ignores the payroll type (the
// setting's default).
constexpr std::string_view kStateForm = "SELECT * FROM EMP WHERE EMP.ESTADO = ''";
// This and the form above must match the run's own text to the character, since the test derives
// the filter's length from them.
constexpr std::string_view kOrder = " ORDER BY EMP.EMPLEADO";

TEST_P(HostileData, AStatementLongerThanItsBufferIsRefusedNotCut) {
  db().exec("INSERT INTO EMP (EMPLEADO, ESTADO) VALUES ('1', ''), ('2', '')");
  struct Case { const char* name; std::size_t length; bool refused; } cases[] = {
      {"at the limit", 10039, false},
      {"one over", 10040, true},
      {"well over", 10039 + 40, true},
  };
  for (const Case& c : cases) {
    // With the answer Continue, the run goes on past the refusal instead of ending the application
    // at the dialog.
    HostFixture h(db().db(), dir, [](HostConfig& cfg) { cfg.on_sql_error = StopAnswer::Continue; });
    // "1=1", blanks, then a closing condition that selects nobody: cut, it would select all.
    const std::size_t filter_length = c.length - kStateForm.size() - std::string_view(" AND ").size() - kOrder.size();
    // The fixed parts take 39 + 5 + 22 = 66 characters, so the case at the limit needs a filter of
    // 10039 - 66 = 9973: "1=1", 9963 blanks and the 7 characters of the tail.
    const std::string tail = "AND 1=0";
    h->glo.FILTRADO = "1=1" + std::string(filter_length - 3 - tail.size(), ' ') + tail;
    // Guards the arithmetic: had the field shortened the filter, the statement would miss its
    // intended length. The tail ends in a non-blank, so trimming takes nothing from it.
    ASSERT_EQ(h->glo.FILTRADO.trimmed().size(), filter_length) << c.name;
    run_koru2();
    EXPECT_EQ(h->last_run.letters, 0) << c.name;
    std::string long_message;
    for (const std::string& m : h->messages()) {
      // Other messages may occur, so the one about the length is picked by its wording; the case
      // at the limit must have none.
      if (m.find("characters long") != std::string::npos) long_message = m;
    }
    if (!c.refused) {
      EXPECT_EQ(long_message, "") << c.name;
      continue;
    }
    EXPECT_THAT(long_message, HasSubstr(fmt::format("the statement is {} characters long, {} more than the 10039 a statement "
                                            "may have, and was not run (EMP)",
                                            c.length, c.length - 10039)))
        << c.name << ": " << long_message.substr(0, 200);
  }
}

TEST_P(HostileData, AMissingColumnEndsTheOpeningWithOneLine) {
  struct Case { const char* table; const char* column; } cases[] = {
      {"MLQ", "VALOR"}, {"EMP", "NOMBRES"}, {"VAC", "DIAS_VAC"}, {"HSL", "SALARIO"}};
  for (const Case& c : cases) {
    // Each case drops a column from a database of its own, which leaves the shared one whole for
    // the last check.
    const test::TempDir own;
    std::unique_ptr<test::LayerDb> fresh = test::make_layer_db(GetParam(), own);
    fresh->exec(fmt::format("ALTER TABLE {} DROP COLUMN {}", c.table, c.column));
    HostConfig config;
    config.db = fresh->db();
    std::string error;
    EXPECT_EQ(AppHost::open(config, error), nullptr) << c.table;
    EXPECT_THAT(error, HasSubstr(fmt::format("table {} has no column {}", c.table, c.column)));
    EXPECT_THAT(error, Not(HasSubstr("\n")));
  }
  // The whole schema opens.
  HostConfig config;
  config.db = db().db();
  std::string error;
  EXPECT_NE(AppHost::open(config, error), nullptr) << error;
}

// The first employee reads at once, the second never: the statement is stopped after its first
// row, and the stop dialog follows as for a refusal.
TEST(HostileRows, AStatementStoppedAfterItsFirstRowEndsAtTheStopDialog) {
  test::TempDir dir;
  test::TestDb db(dir);
  db.exec("INSERT INTO EMP (EMPLEADO, ESTADO) VALUES ('1', ''), ('2', '')");
  // Row '1' meets the first condition; row '2' depends on the EXISTS, whose recursion never finds
  // an i below 0. Naming EMP.EMPLEADO inside ties the subquery to the current row, so it cannot be
  // worked out once before the first row.
  const std::string sql =
      "SELECT * FROM EMP WHERE EMP.EMPLEADO = '1' OR EXISTS (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
      "SELECT i + 1 FROM n) SELECT 1 FROM n WHERE i < 0 AND n.i <> length(EMP.EMPLEADO)) ORDER BY EMP.EMPLEADO";
  // The same stop is met with both dialog answers: Continue makes next() report an ordinary
  // failure, EndApplication makes it return kEndApplication. Either way there is exactly one
  // message.
  for (const StopAnswer answer : {StopAnswer::Continue, StopAnswer::EndApplication}) {
    HostFixture h(db.path, dir, [&](HostConfig& c) {
      c.statement_timeout = 1;
      c.on_sql_error = answer;
    });
    HostFile& emp = h->file(FileId::EMP);
    // Success here means that the first row was reached within the limit; the timeout strikes in
    // the second next().
    ASSERT_EQ(emp.statement(sql), 0) << emp.error_text();
    ASSERT_EQ(emp.next(), 0);
    EXPECT_EQ(h->emp.EMPLEADO.view(), "1");
    if (answer == StopAnswer::Continue) {
      EXPECT_NE(emp.next(), 0);  // no more rows
    } else {
      EXPECT_EQ(emp.next(), kEndApplication);  // the host's own stop dialog ended the application
    }
    ASSERT_EQ(h->messages().size(), 1u);
    EXPECT_THAT(h->messages()[0], HasSubstr("statement timeout of 1 s and was stopped (EMP: interrupted) " + sql));
  }
}

TEST(HostileServer, AColumnTheRoleMayNotReadEndsTheOpeningWithOneLine) {
  KORU2_NEEDS_SERVER();
  test::PgLayerDb db;
  test::PgServer& server = test::PgServer::get();
  // A role that may read every column but MLQ.VALOR.
  std::string columns;
  // The column list comes from the record description, so the grant follows the record when its
  // fields change.
  for (const FieldDesc& f : record_desc<MlqRecord>().fields) {
    if (f.name != "VALOR") columns += fmt::format("{}{}", columns.empty() ? "" : ", ", f.name);
  }
  // Roles belong to the whole server and outlive a test database, hence the check before creating
  // one. SELECT on the whole table must be revoked before the column grant, since a table-wide
  // right would still cover VALOR.
  db.exec(fmt::format("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'koru2_columns') THEN "
                      "CREATE ROLE koru2_columns LOGIN PASSWORD 'columns'; END IF; END $$;"
                      "GRANT SELECT ON ALL TABLES IN SCHEMA public TO koru2_columns;"
                      "REVOKE SELECT ON MLQ FROM koru2_columns; GRANT SELECT ({}) ON MLQ TO koru2_columns",
                      columns));
  HostConfig config;
  config.db = "postgresql://koru2_columns:columns@/" + db.name() + "?host=" + server.socket_dir() +
              "&port=" + std::to_string(server.port());
  std::string error;
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("table MLQ, column VALOR cannot be read: permission denied"));
  // The error must not repeat the login part of the connection string.
  EXPECT_THAT(error, Not(HasSubstr("columns@")));
}

}  // namespace
}  // namespace koru2
