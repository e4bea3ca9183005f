// The same statements give the same rows in the same order on both databases: rows with equal
// sort keys (settlement lines of one concept and type) whichever way the server runs the
// statement, LIKE on a text column without its padding, and the texts that make them so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "apphost/pg_layer_p.h"
#include "apphost/sql_rewrite.h"
#include "host/host.h"

namespace koru2 {
namespace {

using test::HostFixture;
using test::OnEachLayer;
using test::PgLayerDb;
using test::PgServer;
using test::SqliteLayerDb;
using test::TempDir;

// Only the outer ORDER BY gains a tie-break. EMP gets its key, so APELLIDOS DESC becomes APELLIDOS
// DESC,EMP.EMPLEADO, while MLQ has no key and gets every column. A statement must come back letter
// for letter when it has no outer order, reads another table or a join, or ends in something the
// added columns would break, such as LIMIT, a comment or an open literal.
TEST(WholeOrder, TiesGoByTheKeyOrByEveryColumnOfAKeylessTable) {
  const RecordDesc& emp = record_desc<EmpRecord>();
  const RecordDesc& mlq = record_desc<MlqRecord>();
  std::string every;
  // PostgreSQL puts nulls last in an ascending sort and SQLite puts them first, so a date column
  // must ask for NULLS FIRST to agree. Building the text from the descriptor keeps the expectation
  // right when a column is added to MLQ.
  for (const FieldDesc& f : mlq.fields) every += fmt::format(",MLQ.{}{}", f.name, f.type == FieldType::Date ? " NULLS FIRST" : "");
  struct Case {
    const char* name;
    // The record the caller reads into, which need not match the table in the statement: the VAC
    // case passes the employees' descriptor, and its order must stay as it is.
    const RecordDesc& desc;
    std::string sql, expected;
  } cases[] = {
      {"employees", emp, "SELECT * FROM EMP  WHERE  EMP.ESTADO = '' ORDER BY EMP.APELLIDOS DESC",
       "SELECT * FROM EMP  WHERE  EMP.ESTADO = '' ORDER BY EMP.APELLIDOS DESC,EMP.EMPLEADO"},
      {"settlement lines", mlq, "SELECT * FROM MLQ  WHERE  MLQ.ANO = '2024' ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C",
       "SELECT * FROM MLQ  WHERE  MLQ.ANO = '2024' ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C" + every},
      {"trailing blanks stay after", emp, "SELECT * FROM EMP ORDER BY EMP.AREA  ", "SELECT * FROM EMP ORDER BY EMP.AREA,EMP.EMPLEADO  "},
      {"ORDER BY inside a subquery only", emp, "SELECT * FROM EMP WHERE EMPLEADO IN (SELECT EMPLEADO FROM VAC ORDER BY 1)",
       "SELECT * FROM EMP WHERE EMPLEADO IN (SELECT EMPLEADO FROM VAC ORDER BY 1)"},
      {"the words inside a literal", emp, "SELECT * FROM EMP WHERE AREA = 'ORDER BY x'", "SELECT * FROM EMP WHERE AREA = 'ORDER BY x'"},
      {"a limit after the order", emp, "SELECT * FROM EMP ORDER BY AREA LIMIT 3", "SELECT * FROM EMP ORDER BY AREA LIMIT 3"},
      {"a comment at the end", emp, "SELECT * FROM EMP ORDER BY AREA -- x", "SELECT * FROM EMP ORDER BY AREA -- x"},
      {"another table", emp, "SELECT * FROM VAC ORDER BY ANO", "SELECT * FROM VAC ORDER BY ANO"},
      {"a join", emp, "SELECT * FROM EMP, VAC ORDER BY 1", "SELECT * FROM EMP, VAC ORDER BY 1"},
      {"an unterminated literal", emp, "SELECT * FROM EMP WHERE AREA = 'x ORDER BY 1", "SELECT * FROM EMP WHERE AREA = 'x ORDER BY 1"},
      {"no order", emp, "SELECT * FROM EMP WHERE AREA = 'x'", "SELECT * FROM EMP WHERE AREA = 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_whole_order(c.sql, c.desc), c.expected) << c.name;
}

// In PostgreSQL a LIKE on a char(n) column compares the padding too, and the cast to text drops
// it. The cast belongs right after the operand, so with NOT LIKE it goes before the NOT, and after
// the closing parenthesis of a call such as upper(AREA).
TEST(LikeWithoutPadding, TheOperandBeforeLikeIsTakenAsText) {
  // The unchanged cases are mostly about finding where a literal ends. In E'\' LIKE ' the
  // backslash escapes the second quote, so LIKE is still inside the literal and must not be
  // touched. A statement with dollar quotes or a COLLATE before the LIKE is left whole, even
  // though its LIKE is a real one.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT * FROM EMP WHERE EMP.AREA LIKE 'A_M'", "SELECT * FROM EMP WHERE EMP.AREA::text LIKE 'A_M'"},
      {"SELECT * FROM EMP WHERE EMP.AREA NOT LIKE 'A%' AND x ilike 'b'",
       "SELECT * FROM EMP WHERE EMP.AREA::text NOT LIKE 'A%' AND x::text ilike 'b'"},
      {"SELECT * FROM EMP WHERE upper(AREA) LIKE 'A%'", "SELECT * FROM EMP WHERE upper(AREA)::text LIKE 'A%'"},
      {"SELECT * FROM EMP WHERE \"area\" LIKE 'A%'", "SELECT * FROM EMP WHERE \"area\"::text LIKE 'A%'"},
      {"SELECT * FROM EMP WHERE AREA = 'x LIKE y'", "SELECT * FROM EMP WHERE AREA = 'x LIKE y'"},
      {"SELECT * FROM EMP WHERE AREA COLLATE \"C\" LIKE 'A%'", "SELECT * FROM EMP WHERE AREA COLLATE \"C\" LIKE 'A%'"},
      {"SELECT * FROM EMP WHERE AREA = E'\\' LIKE ' AND 1=1", "SELECT * FROM EMP WHERE AREA = E'\\' LIKE ' AND 1=1"},
      {"SELECT * FROM EMP WHERE AREA LIKE $$A%$$", "SELECT * FROM EMP WHERE AREA LIKE $$A%$$"},
      {"SELECT * FROM EMP /* LIKE */ WHERE AREA = 'x'", "SELECT * FROM EMP /* LIKE */ WHERE AREA = 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(like_without_padding(c.sql), c.expected) << c.sql;
}

// A settlement statement as the letter writes it, for one employee.
std::string settlement_statement(const std::string& employee) {
  // The order names only CONCEPTO and TIPO_C, so lines equal in both have no order of their own
  // here; the layer has to add it. The employee is pasted in as a literal, so the code must hold
  // no quote. The statements of two employees differ in that literal alone.
  return "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = 'Q' AND  MLQ.CLASE_NOM = '01' AND  MLQ.ANO = '2024' AND "
         " MLQ.MES = '07' AND  MLQ.PERIODO = '1' AND  MLQ.EMPLEADO = '" + employee +
         "' AND  MLQ.ESTADO = '' ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C";
}

// Each employee's settlement lines as the statement gives them, its values one after another.
std::vector<std::string> lines_of(HostFixture& h, const std::vector<std::string>& employees) {
  // The result has one entry per employee, in the order given, so a mismatch between two databases
  // points at the employee concerned.
  std::vector<std::string> out;
  HostFile& mlq = h->file(FileId::MLQ);
  for (const std::string& e : employees) {
    std::string lines;
    // EXPECT is used because ASSERT can't return from a function that gives a value; a refused
    // statement is reported with the database's own text and the loop goes on.
    EXPECT_EQ(mlq.statement(settlement_statement(e)), 0) << mlq.error_text();
    // Each successful next() fills the host's MLQ record, and the values are copied out before the
    // following call overwrites them.
    while (mlq.next() == 0)
      lines += fmt::format("{}/{}/{}/{} ", h->mlq.CONCEPTO.view(), h->mlq.TIPO_C.view(), double{h->mlq.VALOR}, double{h->mlq.HORAS});
    out.push_back(lines);
  }
  return out;
}

// SQLite's answer is the reference: the server must give the same lines in the same order for each
// employee, although the statement's own sort keys leave most lines tied.
TEST(EqualSortKeys, ServerRowsComeInSQLitesOrderWhicheverWayTheStatementRuns) {
  KORU2_NEEDS_SERVER();
  // Employees with several lines of one concept and type, inserted in a shuffled order.
  std::mt19937 random(11);
  std::vector<std::string> rows, employees;
  std::uniform_int_distribution<int> value(1, 999);
  for (int e = 1; e <= 8; ++e) {
    employees.push_back(fmt::format("E{}", e));
    // Of the 40 lines, k = 0, 8, 16, 24 and 32 get concept 110 and the other 35 get 105, all with
    // type D. Every employee so has one tie of 35 lines and one of 5, told apart only by HORAS and
    // VALOR.
    for (int k = 0; k < 40; ++k)
      rows.push_back(fmt::format("(0, 'Q', '01', '2024', '07', '1', 'E{}', '{}', {}, {}, 'D', 0, '')", e,
                                 k % 8 ? "105" : "110", value(random), 1000 * value(random)));
  }
  // Others' lines, so that the server finds an index worth reading.
  for (int e = 100; e < 2100; ++e) rows.push_back(fmt::format("(0, 'Q', '01', '2024', '07', '1', 'E{}', '105', 0, 1, 'D', 0, '')", e));
  // The fixed seed makes a failure repeatable with the same library. Without the shuffle, the
  // lines of an employee would lie together in the order they were made.
  std::shuffle(rows.begin(), rows.end(), random);
  std::string insert = "INSERT INTO MLQ (CNSMLQ, TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, EMPLEADO, CONCEPTO, HORAS, VALOR, "
                       "TIPO_C, BASE, ESTADO) VALUES ";
  // All 2320 rows go into one INSERT, and both databases run the same text, so they start from the
  // same rows in the same insertion order.
  for (std::size_t i = 0; i < rows.size(); ++i) insert += (i ? "," : "") + rows[i];
  TempDir dir;
  SqliteLayerDb local(dir);
  PgLayerDb server;
  local.exec(insert);
  server.exec(insert);
  // An index in the order of the statement, so that the server may read it instead of sorting.
  server.exec("CREATE INDEX mlq_concept ON MLQ (EMPLEADO, CONCEPTO, TIPO_C); ANALYZE MLQ");

  std::vector<std::string> expected;
  {
    // The inner scope closes the host on SQLite before the one on the server is opened; only the
    // expected lines outlive it.
    HostFixture h(local.db(), dir);
    expected = lines_of(h, employees);
  }
  // One host serves all the rounds. A new one for each round would start with a new connection and
  // lose the statement prepared by the earlier ones.
  HostFixture h(server.db(), dir);
  // The first statement of the shape runs as a cursor, the later ones as its prepared statement.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Three rounds of eight employees make 24 statements of one shape, so the comparison covers
    // the first way of running it as well as the repeated one.
    EXPECT_EQ(lines_of(h, employees), expected);
  }
}

class LikeOnText : public OnEachLayer {};

// Counted padding would show at once: a value ending in blanks matches neither 'A_M' nor '%M', and
// NOT LIKE 'A_M' would select all three employees instead of 3 alone.
TEST_P(LikeOnText, MatchesTheValueWithoutItsPadding) {
  db().exec("INSERT INTO EMP (EMPLEADO, AREA) VALUES ('1', 'ADM'), ('2', 'AXM'), ('3', 'PRO')");
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  struct Case {
    const char* filter;
    const char* expected;
  } cases[] = {
      {"EMP.AREA LIKE 'A_M'", "1 2 "},
      {"EMP.AREA NOT LIKE 'A_M'", "3 "},
      {"EMP.AREA LIKE '%M'", "1 2 "},
      {"EMP.AREA LIKE 'P_O' OR EMP.AREA LIKE 'ADM'", "1 3 "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(emp.statement(fmt::format("SELECT * FROM EMP WHERE {} ORDER BY EMP.EMPLEADO", c.filter)), 0)
        << emp.error_text();
    // The code is trimmed so that one expected text fits both layers, whether or not the key
    // arrives padded; the ORDER BY on it fixes the sequence.
    std::string got;
    while (emp.next() == 0) got += std::string(h->emp.EMPLEADO.trimmed()) + " ";
    EXPECT_EQ(got, c.expected) << c.filter;
  }
}

INSTANTIATE_TEST_SUITE_P(Layers, LikeOnText, ::testing::Values(test::Layer::SQLite, test::Layer::PostgreSQL),
                         test::layer_name);

// PostgreSQL reads a statement_timeout of 0 as no limit, so the lower of the two can't be a plain
// minimum: with the role at 0 and ours at 1, the statement must still stop after one second.
TEST(ServerTimeout, TheLowerOfTheRolesAndTheRunsOwnWins) {
  KORU2_NEEDS_SERVER();
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  struct Case {
    const char* name;
    const char* role_setting;  // ALTER ROLE ... SET statement_timeout
    // In whole seconds, unlike the role's setting, which carries its unit: 10 here has to let a
    // sleep of 0.1 seconds finish.
    int ours;                  // --statement-timeout
    const char* sleep;         // seconds the statement sleeps
    bool stopped;
  } cases[] = {
      {"the role's lower limit", "200ms", 600, "1", true},
      {"ours lower than the role's", "60s", 1, "2", true},
      {"the role without a limit", "0", 1, "2", true},
      {"within both", "10s", 10, "0.1", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Roles belong to the whole server and not to one database, so the database's name and a
    // counter keep these apart from the roles of other tests and cases.
    const std::string role = fmt::format("koru2_timeout_{}_{}", db.name(), ++n);
    db.exec(fmt::format("CREATE ROLE {0} LOGIN PASSWORD 'pw{1}'; GRANT SELECT ON ALL TABLES IN SCHEMA public TO {0};"
                        "ALTER ROLE {0} SET statement_timeout = '{2}'",
                        role, n, c.role_setting));
    // A role's settings take effect when a session starts, so the host must log in as that role;
    // the fixture's own connection would never see them.
    const std::string uri = fmt::format("postgresql://{}:pw{}@/{}?host={}&port={}", role, n, db.name(),
                                        PgServer::get().socket_dir(), PgServer::get().port());
    TempDir dir;
    HostFixture h(uri, dir, [&](HostConfig& config) { config.statement_timeout = c.ours; });
    HostFile& emp = h->file(FileId::EMP);
    const auto started = std::chrono::steady_clock::now();
    // EMP holds a single row, so the filter sleeps once. The timeout must show in the answer of
    // statement() itself, not only in a later next().
    const int answer = emp.statement(fmt::format("SELECT * FROM EMP WHERE pg_sleep({}) IS NOT NULL", c.sleep));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(answer != 0, c.stopped) << emp.error_text();
    if (c.stopped) {
      EXPECT_LT(took, std::stod(c.sleep)) << "the statement ran its whole sleep";
    }
  }
}

// The line is the connection's description, the severity and the text, with the line break turned
// into a blank. The same notice a second time gives an empty line, while a different one is still
// told, and neither marks the session as ended.
TEST(ServerNotices, EachNoticeIsOneLineOfOursSaidOnce) {
  pg::ServerNotices notices("host=/run port=5432 dbname=x");
  EXPECT_EQ(notices.line_for("WARNING", "a function\nwarns"), "host=/run port=5432 dbname=x: WARNING: a function warns");
  EXPECT_EQ(notices.line_for("WARNING", "a function\nwarns"), "");
  EXPECT_NE(notices.line_for("NOTICE", "relation skipped"), "");
  EXPECT_FALSE(notices.session_ended());
}

// What ends the session is kept as the reason of the lost connection and never said; libpq's
// own remarks (no SQLSTATE) mean answers out of step, a reason of ours until the server's own
// words arrive.
TEST(ServerNotices, TheSessionsEndIsKeptAsTheReasonNotSaid) {
  struct Case {
    const char* severity;
    const char* sqlstate;  // null: libpq's own remark
    const char* text;
    pg::NoticeKind kind;
  } cases[] = {
      {"WARNING", "01000", "a function warns", pg::NoticeKind::Said},
      {"NOTICE", "00000", "relation skipped", pg::NoticeKind::Said},
      {"FATAL", "57P01", "terminating connection due to administrator command", pg::NoticeKind::SessionEnds},
      {"FATAL", "25P03", "terminating connection due to idle-in-transaction timeout", pg::NoticeKind::SessionEnds},
      {"PANIC", "XX000", "the server failed", pg::NoticeKind::SessionEnds},
      {"WARNING", "57P02", "terminating connection because of crash of another server process",
       pg::NoticeKind::SessionEnds},
      {"NOTICE", nullptr, "message type 0x44 arrived from server while idle", pg::NoticeKind::OutOfStep},
  };
  // Severity alone does not decide: the WARNING with 01000 is said, but the one with 57P02 ends
  // the session. A null SQLSTATE is settled before any severity, since libpq's remark comes as a
  // mere NOTICE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pg::notice_kind(c.severity, c.sqlstate), c.kind);
    // A new object for each case, because both the texts already said and the end of a session are
    // remembered.
    pg::ServerNotices notices("host=/run dbname=x");
    const std::string line = notices.take(c.kind, c.severity, c.text);
    EXPECT_EQ(line.empty(), c.kind != pg::NoticeKind::Said) << line;
    EXPECT_EQ(notices.session_ended(), c.kind != pg::NoticeKind::Said);
  }
  // Answers out of step, then the server's reason: its words win, and nothing is said.
  pg::ServerNotices notices("host=/run dbname=x");
  EXPECT_EQ(notices.take(pg::NoticeKind::OutOfStep, "NOTICE", "message type 0x44 arrived from server while idle"), "");
  EXPECT_EQ(notices.end(), pg::out_of_step_reason());
  EXPECT_EQ(notices.take(pg::NoticeKind::SessionEnds, "FATAL", "terminating connection\ndue to administrator command"), "");
  EXPECT_EQ(notices.end(), "terminating connection due to administrator command");
  // A remark from libpq that comes after the server's reason must not replace it, or the user
  // would be told the symptom and not the cause.
  EXPECT_EQ(notices.take(pg::NoticeKind::OutOfStep, "NOTICE", "message type 0x5a arrived from server while idle"), "");
  EXPECT_EQ(notices.end(), "terminating connection due to administrator command");
}

// A time under one millisecond becomes 1 and not 0, because 0 means no limit: 1500us is cut to 1,
// and 5us is raised to 1. Anything that is not digits followed directly by a known unit, such as
// "10 s" with its blank or "-1", gives -1.
TEST(ServerSettings, TimesAsTheServerShowsThem) {
  struct Case {
    const char* shown;
    long long ms;
  } cases[] = {{"0", 0}, {"200ms", 200}, {"3s", 3000}, {"1min", 60000}, {"2h", 7200000}, {"1d", 86400000},
               {"1500us", 1}, {"5us", 1}, {"", -1}, {"x", -1}, {"10 s", -1}, {"-1", -1}};
  for (const Case& c : cases) EXPECT_EQ(pg::setting_milliseconds(c.shown), c.ms) << c.shown;
}

TEST(ServerNotices, AWarningOfAStatementReachesTheErrorStreamAsOneLineOfOurs) {
  KORU2_NEEDS_SERVER();
  PgLayerDb db;
  // A function declared without a volatility is volatile, so the filter calls it for each of the
  // three rows and the server sends the same warning three times.
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1'), ('2'), ('3');"
          "CREATE FUNCTION koru2_warns() RETURNS integer LANGUAGE plpgsql AS "
          "'BEGIN RAISE WARNING ''the same warning''; RETURN 1; END'");
  TempDir dir;
  HostFixture h(db.db(), dir);
  ::testing::internal::CaptureStderr();
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE koru2_warns() = 1"), 0) << emp.error_text();
  // The rows are read to the end so that every call of the function has happened before the
  // captured text is taken.
  while (emp.next() == 0) {
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The whole stream is compared, so a repeated warning or libpq's own printing of the notice
  // would fail the test as surely as a missing line.
  EXPECT_EQ(err, "koru2: " + describe_database(db.db()) + ": WARNING: the same warning\n");
}

}  // namespace
}  // namespace koru2
