// User statements that differ only in their values share one prepared statement on the server:
// the shape (string literals standing for values taken out as parameters) is found by a scan
// that must read the text as the server does, and a statement of a prepared shape must answer
// exactly as its text run as a cursor would: the same rows, columns and types, the same
// refusals and read failures, the same view, and the same stops by the timeout or an interrupt.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "apphost/pg_layer_p.h"
#include "apphost/sql_rewrite.h"
#include "common/matchers.h"
#include "host/host.h"

namespace koru2 {
namespace {

using test::HostFixture;
using test::PgLayerDb;
using test::PgServer;
using test::TempDir;

TEST(UserShape, OnlyPlainLiteralsStandingForValuesBecomeParameters) {
  struct Case {
    const char* sql;
    const char* shape;  // nullptr: the text runs as it stands
    std::vector<std::string> values;
  } cases[] = {
      {"SELECT * FROM VAC  WHERE  VAC.EMPLEADO = '00012' ORDER BY VAC.ANO,VAC.CNS",
       "SELECT * FROM VAC  WHERE  VAC.EMPLEADO = $1 ORDER BY VAC.ANO,VAC.CNS", {"00012"}},
      {"SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = 'Q' AND  MLQ.EMPLEADO = 'O''NEIL' AND  MLQ.ESTADO = ''",
       "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = $1 AND  MLQ.EMPLEADO = $2 AND  MLQ.ESTADO = $3", {"Q", "O'NEIL", ""}},
      // After operators, commas, parentheses and the words that take a value.
      {"SELECT * FROM EMP WHERE A IN ('x','y') AND B LIKE 'C%' OR C BETWEEN 'a' AND 'b' OR NOT 'f'",
       "SELECT * FROM EMP WHERE A IN ($1,$2) AND B LIKE $3 OR C BETWEEN $4 AND $5 OR NOT $6",
       {"x", "y", "C%", "a", "b", "f"}},
      {"SELECT CASE WHEN A='1' THEN 'si' ELSE 'no' END FROM EMP",
       "SELECT CASE WHEN A=$1 THEN $2 ELSE $3 END FROM EMP", {"1", "si", "no"}},
      {"SELECT 'x', A||'y' FROM EMP", "SELECT $1, A||$2 FROM EMP", {"x", "y"}},
      {"(SELECT * FROM EMP WHERE A = 'x')", "(SELECT * FROM EMP WHERE A = $1)", {"x"}},
      {"WITH t AS (SELECT * FROM EMP WHERE A = 'x') TABLE t", "WITH t AS (SELECT * FROM EMP WHERE A = $1) TABLE t", {"x"}},
      // Bytes as they are: backslashes (standard strings), Windows-1252 letters as UTF-8.
      {"SELECT * FROM EMP WHERE A = 'C:\\x\\' AND B = 'MU\xc3\x91OZ'", "SELECT * FROM EMP WHERE A = $1 AND B = $2",
       {"C:\\x\\", "MU\xc3\x91OZ"}},
      // Comments and quoted names are followed as the server reads them; numbers stay.
      {"SELECT * FROM EMP /* it's /* nested 'no' */ still */ WHERE A = 'x' -- it's\nORDER BY 1",
       "SELECT * FROM EMP /* it's /* nested 'no' */ still */ WHERE A = $1 -- it's\nORDER BY 1", {"x"}},
      {"SELECT \"it's\" FROM EMP WHERE \"A\"\"'\" = 'x' AND N = 5", "SELECT \"it's\" FROM EMP WHERE \"A\"\"'\" = $1 AND N = 5",
       {"x"}},
      {"SELECT * FROM EMP WHERE A = E'\\'' AND B = 'x'", "SELECT * FROM EMP WHERE A = E'\\'' AND B = $1", {"x"}},
      {"SELECT * FROM EMP WHERE A = 'x'::date AND B = CAST('2' AS char(3))",
       "SELECT * FROM EMP WHERE A = $1::date AND B = CAST($2 AS char(3))", {"x", "2"}},
      // Literals that are no plain value, or after words that do not take one.
      {"SELECT * FROM EMP WHERE F = DATE '2024-01-01' AND T = INTERVAL '1 day'", nullptr, {}},
      {"SELECT * FROM EMP WHERE A = U&'\\0041' AND B = X'41' AND C = B'1' AND D = N'x' AND E = e'\\''", nullptr, {}},
      {"SELECT * FROM EMP WHERE F AT TIME ZONE 'UTC' > '2024-01-01'", "SELECT * FROM EMP WHERE F AT TIME ZONE 'UTC' > $1",
       {"2024-01-01"}},
      {"SELECT * FROM EMP ORDER BY 1", nullptr, {}},
      // What the scan does not follow, or what is no query.
      {"SELECT * FROM EMP WHERE A = $1 AND B = 'x'", nullptr, {}},
      {"SELECT $q$it's$q$ FROM EMP WHERE B = 'x'", nullptr, {}},
      {"SELECT a$b FROM EMP WHERE B = 'x'", nullptr, {}},
      {"SELECT * FROM EMP WHERE A = 'x'\n'y'", nullptr, {}},
      {"SELECT * FROM EMP WHERE A = 'unterminated", nullptr, {}},
      {"SELECT * FROM EMP /* open /* */ WHERE A = 'x'", nullptr, {}},
      {"SET search_path = 'x'", nullptr, {}},
      {"DELETE FROM EMP WHERE A = 'x'", nullptr, {}},
      {"FETCH 10 FROM koru2_c1", nullptr, {}},
      {"'x'", nullptr, {}},
      {"/* SELECT */ DISCARD ALL", nullptr, {}},
  };
  for (const Case& c : cases) {
    pg::UserShape shape;
    const bool shaped = pg::user_shape(c.sql, shape);
    EXPECT_EQ(shaped, c.shape != nullptr) << c.sql;
    if (!shaped || !c.shape) continue;
    EXPECT_EQ(shape.text, c.shape) << c.sql;
    EXPECT_EQ(shape.values, c.values) << c.sql;
  }
}

// What a user statement answers, as the layer reports it.
std::string answer(DataLayer& layer, const std::string& sql) {
  std::unique_ptr<Query> q = layer.prepare(sql, StatementKind::User);
  if (!q->ok()) return fmt::format("refused: {} ({})", q->error_text(), q->error_code());
  std::string out;
  for (int row = 0;; ++row) {
    const Step step = q->step();
    if (row == 0) {
      for (int c = 0; c < q->column_count(); ++c) out += fmt::format("{}{}", c ? "," : "", q->column_name(c));
      out += "\n";
    }
    if (step == Step::Done) return out;
    if (step == Step::Error) return out + fmt::format("failed: {} ({})", q->error_text(), q->error_code());
    for (int c = 0; c < q->column_count(); ++c) {
      out += fmt::format("{}{}:{}", c ? "|" : "", static_cast<int>(q->column_type(c)), q->column_text(c));
    }
    out += "\n";
  }
}

std::unique_ptr<DataLayer> open_layer(const std::string& uri) {
  std::string error;
  std::unique_ptr<DataLayer> layer = DataLayer::open(uri, false, error);
  if (!layer) ADD_FAILURE() << error;
  return layer;
}

struct ServerShapes : ::testing::Test {
  void SetUp() override {
    KORU2_NEEDS_SERVER();
    db = std::make_unique<PgLayerDb>();
    db->exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, AREA, ESTADO) VALUES "
             "('1', 'ROJAS', '10', ''), ('2', 'O''BRIEN', 'x', ''), ('3', 'C:\\DIR\\', '30', 'R'), "
             "('4', 'MU\xc3\x91OZ', '40', ''), ('5', 'P%REZ', '50', '');"
             "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P) SELECT '1', 2000 + g / 100, g, "
             "DATE '2024-01-01' + g FROM generate_series(1, 1500) g;"
             "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P) VALUES ('2', 2023, 1, NULL), ('2', 2024, 2, '2024-07-01')");
  }
  std::unique_ptr<PgLayerDb> db;
};

// Each statement answers in a session that has seen its shape before (the shape prepared, or
// left to cursors) exactly as in a new session, where its text runs as a cursor.
TEST_F(ServerShapes, AStatementOfAPreparedShapeAnswersAsItsText) {
  struct Case {
    std::vector<std::string> texts;  // statements of one shape, in turn
    bool prepared;                   // whether the shape ends up prepared on the server
  } cases[] = {
      {{"SELECT * FROM VAC  WHERE  VAC.EMPLEADO = '2' ORDER BY VAC.ANO,VAC.CNS",
        "SELECT * FROM VAC  WHERE  VAC.EMPLEADO = '9' ORDER BY VAC.ANO,VAC.CNS",
        "SELECT * FROM VAC  WHERE  VAC.EMPLEADO = '2   ' ORDER BY VAC.ANO,VAC.CNS"}, true},
      // Values with quotes, backslashes, letters beyond ASCII, pattern characters.
      {{"SELECT EMPLEADO, APELLIDOS FROM EMP WHERE APELLIDOS = 'ROJAS' AND ESTADO = ''",
        "SELECT EMPLEADO, APELLIDOS FROM EMP WHERE APELLIDOS = 'O''BRIEN' AND ESTADO = ''",
        "SELECT EMPLEADO, APELLIDOS FROM EMP WHERE APELLIDOS = 'C:\\DIR\\' AND ESTADO = 'R'",
        "SELECT EMPLEADO, APELLIDOS FROM EMP WHERE APELLIDOS = 'MU\xc3\x91OZ' AND ESTADO = ''",
        "SELECT EMPLEADO, APELLIDOS FROM EMP WHERE APELLIDOS = '''' AND ESTADO = ''"}, true},
      {{"SELECT EMPLEADO FROM EMP WHERE APELLIDOS LIKE 'O''%' ORDER BY 1",
        "SELECT EMPLEADO FROM EMP WHERE APELLIDOS LIKE 'P\\%%' ORDER BY 1",
        "SELECT EMPLEADO FROM EMP WHERE APELLIDOS LIKE '%' ORDER BY 1"}, true},
      {{"SELECT EMPLEADO FROM EMP WHERE EMPLEADO IN ('1', '3') OR EMPLEADO BETWEEN '4' AND '5' ORDER BY EMPLEADO",
        "SELECT EMPLEADO FROM EMP WHERE EMPLEADO IN ('2', '9') OR EMPLEADO BETWEEN '1' AND '1' ORDER BY EMPLEADO"}, true},
      // An integer column and a date column compared with text values.
      {{"SELECT CNS, F_SAL_P FROM VAC WHERE ANO = '2024' AND EMPLEADO = '2' ORDER BY CNS",
        "SELECT CNS, F_SAL_P FROM VAC WHERE ANO = '2023' AND EMPLEADO = '2' ORDER BY CNS",
        "SELECT CNS, F_SAL_P FROM VAC WHERE F_SAL_P >= '2024-01-05' AND EMPLEADO = '2' ORDER BY CNS"}, true},
      // Values in the select list: CASE gives text; a bare literal has no type as a parameter.
      {{"SELECT EMPLEADO, CASE WHEN AREA = '10' THEN 'si' ELSE 'no' END AS X FROM EMP ORDER BY EMPLEADO",
        "SELECT EMPLEADO, CASE WHEN AREA = 'x' THEN 'yes' ELSE '' END AS X FROM EMP ORDER BY EMPLEADO"}, true},
      {{"SELECT 'a' AS X, EMPLEADO FROM EMP WHERE EMPLEADO = '1'",
        "SELECT 'b' AS X, EMPLEADO FROM EMP WHERE EMPLEADO = '2'"}, true},
      // Arguments of "any" type: a literal stays of unknown type there.
      {{"SELECT pg_typeof('a')::text AS X FROM EMP WHERE EMPLEADO = '1'",
        "SELECT pg_typeof('b')::text AS X FROM EMP WHERE EMPLEADO = '2'"}, false},
      {{"SELECT concat('a', EMPLEADO) AS X, format('%s-%s', 'b', 1) AS Y FROM EMP WHERE EMPLEADO = '1'",
        "SELECT concat('c', EMPLEADO) AS X, format('%s-%s', 'd', 1) AS Y FROM EMP WHERE EMPLEADO = '2'"}, false},
      // A value that the column's type cannot read: refused as the text is; the others read.
      {{"SELECT CNS FROM VAC WHERE ANO = '2024' AND EMPLEADO = '2'",
        "SELECT CNS FROM VAC WHERE ANO = 'abc' AND EMPLEADO = '2'",
        "SELECT CNS FROM VAC WHERE ANO = '2023' AND EMPLEADO = '2'"}, true},
      // A failure while reading, as for the text: accepted, then the read fails.
      {{"SELECT EMPLEADO FROM EMP WHERE CAST(AREA AS integer) > 0 AND EMPLEADO = '1'",
        "SELECT EMPLEADO FROM EMP WHERE CAST(AREA AS integer) > 0 AND EMPLEADO = '3'",
        "SELECT EMPLEADO FROM EMP WHERE CAST(AREA AS integer) > 0 AND EMPLEADO = '2'",
        "SELECT EMPLEADO FROM EMP WHERE CAST(AREA AS integer) > 0 AND EMPLEADO = '4'"}, true},
      // A shape whose results are large stays on cursors; one that grows large goes back to them.
      {{"SELECT CNS FROM VAC WHERE ESTADO = '' ORDER BY CNS", "SELECT CNS FROM VAC WHERE ESTADO = '' ORDER BY CNS"},
       false},
      {{"SELECT CNS FROM VAC WHERE EMPLEADO = '2' ORDER BY CNS", "SELECT CNS FROM VAC WHERE EMPLEADO = '2' ORDER BY CNS",
        "SELECT CNS FROM VAC WHERE EMPLEADO = '1' ORDER BY CNS", "SELECT CNS FROM VAC WHERE EMPLEADO = '1' ORDER BY CNS",
        "SELECT CNS FROM VAC WHERE EMPLEADO = '2' ORDER BY CNS"}, true},
      // Refused every time, in the text's own words.
      {{"SELECT * FROM EMP WHERE EMPLEADO = '1' ORDER BY EMPLEADO, 'x'",
        "SELECT * FROM EMP WHERE EMPLEADO = '1' ORDER BY EMPLEADO, 'x'"}, false},
      {{"SELECT * FROM NADA WHERE A = 'x'", "SELECT * FROM NADA WHERE A = 'x'"}, false},
      {{"SELECT * FROM EMP WHERE EMPLEADO = '1' FOR UPDATE", "SELECT * FROM EMP WHERE EMPLEADO = '2' FOR UPDATE"},
       false},
      {{"SELECT * FROM EMP WHERE EMPLEADO = '1'; SELECT * FROM EMP WHERE EMPLEADO = '2'",
        "SELECT * FROM EMP WHERE EMPLEADO = '1'; SELECT * FROM EMP WHERE EMPLEADO = '2'"}, false},
      // Left as they are: a type-prefixed literal, a column number, an escape string.
      {{"SELECT CNS FROM VAC WHERE F_SAL_P = DATE '2024-07-01' ORDER BY 1",
        "SELECT CNS FROM VAC WHERE F_SAL_P = DATE '2024-07-01' ORDER BY 1"}, false},
      {{"SELECT EMPLEADO FROM EMP WHERE APELLIDOS = E'O\\'BRIEN'", "SELECT EMPLEADO FROM EMP WHERE APELLIDOS = E'O\\'BRIEN'"},
       false},
  };
  std::unique_ptr<DataLayer> seasoned = open_layer(db->db());
  ASSERT_TRUE(seasoned);
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      for (const std::string& sql : c.texts) {
        std::unique_ptr<DataLayer> fresh = open_layer(db->db());
        ASSERT_TRUE(fresh);
        EXPECT_EQ(answer(*seasoned, sql), answer(*fresh, sql)) << sql;
      }
    }
  }
  // Which shapes the server holds prepared.
  std::string held;
  {
    std::unique_ptr<Query> q = seasoned->prepare("SELECT statement FROM pg_prepared_statements", StatementKind::User);
    ASSERT_TRUE(q->ok()) << q->error_text();
    while (q->step() == Step::Row) held += std::string(q->column_text(0)) + "\n";
  }
  for (const Case& c : cases) {
    pg::UserShape shape;
    const bool shaped = pg::user_shape(like_without_padding(c.texts[0]), shape);
    EXPECT_EQ(shaped && held.find(shape.text + "\n") != std::string::npos, c.prepared) << c.texts[0] << "\n" << held;
  }
}

// A refusal or a failure of a statement of a prepared shape, between the reads of others,
// leaves the employee statement read in batches, the statements after it and the view as they were.
TEST_F(ServerShapes, AFailedPreparedStatementLeavesTheOtherReadsAndTheView) {
  db->exec("DELETE FROM EMP; DELETE FROM VAC;"
           "INSERT INTO EMP (EMPLEADO, AREA) SELECT lpad(g::text, 5, '0'), "
           "CASE WHEN g % 250 = 7 THEN 'x' ELSE '1' END FROM generate_series(1, 2500) g;"
           "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT lpad(g::text, 5, '0'), 2024, g FROM generate_series(1, 2500) g;"
           "INSERT INTO MLQ (EMPLEADO, VALOR) SELECT lpad(g::text, 5, '0'), 1.5 FROM generate_series(1, 2500) g");
  TempDir dir;
  HostFixture h(db->db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  HostFile& vac = h->file(FileId::VAC);
  HostFile& mlq = h->file(FileId::MLQ);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO"), 0) << emp.error_text();
  db->exec("INSERT INTO EMP (EMPLEADO) VALUES ('99999'); DELETE FROM VAC WHERE CNS > 10");  // not in the view
  auto valued = [](const std::string& code, const char* value) {
    return "SELECT * FROM MLQ WHERE MLQ.VALOR = '" + std::string(value) + "' AND MLQ.EMPLEADO = '" + code + "'";
  };
  auto checked = [](const std::string& code) {
    return "SELECT * FROM MLQ WHERE MLQ.EMPLEADO = '" + code +
           "' AND CAST((SELECT AREA FROM EMP WHERE EMP.EMPLEADO = '" + code + "') AS integer) = 1";
  };
  int employees = 0;
  while (emp.next() == 0) {
    ++employees;
    const std::string code = fmt::format("{:05}", employees);
    EXPECT_EQ(h->emp.EMPLEADO.view(), code);
    ASSERT_EQ(vac.statement("SELECT * FROM VAC WHERE VAC.EMPLEADO = '" + code + "' ORDER BY VAC.CNS"), 0)
        << vac.error_text();
    ASSERT_EQ(vac.next(), 0);
    EXPECT_EQ(h->vac.CNS, employees);
    EXPECT_NE(vac.next(), 0);
    switch (employees % 250) {
      case 5:  // a value the column's type cannot read: refused
        EXPECT_EQ(mlq.statement(valued(code, "abc")), 90);
        EXPECT_THAT(mlq.error_text(), HasSubstr("invalid input syntax"));
        break;
      case 7:  // a read that fails
        ASSERT_EQ(mlq.statement(checked(code)), 0) << mlq.error_text();
        EXPECT_THROW(mlq.next(), std::runtime_error);
        break;
      default:
        ASSERT_EQ(mlq.statement(valued(code, "1.5")), 0) << mlq.error_text();
        ASSERT_EQ(mlq.next(), 0);
        EXPECT_EQ(h->mlq.EMPLEADO.view(), code);
        ASSERT_EQ(mlq.statement(checked(code)), 0) << mlq.error_text();
        ASSERT_EQ(mlq.next(), 0);
        EXPECT_EQ(h->mlq.EMPLEADO.view(), code);
        break;
    }
  }
  EXPECT_EQ(employees, 2500);
}

// A statement of a prepared shape is stopped by the statement timeout and by an interrupt, and
// refused like any stopped statement; the view goes on.
TEST_F(ServerShapes, AStatementOfAPreparedShapeIsStoppedAndRefused) {
  auto sleepy = [](const char* code) {
    return std::string("SELECT * FROM EMP WHERE (SELECT count(*) FROM pg_sleep(CASE WHEN EMP.EMPLEADO = '") + code +
           "' THEN 3600 ELSE 0 END)) = 1 AND EMP.ESTADO = ''";
  };
  for (const bool by_timeout : {true, false}) {
    SCOPED_TRACE(by_timeout ? "timeout" : "interrupt");
    TempDir dir;
    HostFixture h(db->db(), dir, [&](HostConfig& c) { c.statement_timeout = by_timeout ? 1 : 0; });
    HostFile& emp = h->file(FileId::EMP);
    for (int i = 0; i < 3; ++i) {  // the shape runs as a cursor, is prepared, runs prepared
      ASSERT_EQ(emp.statement(sleepy("9")), 0) << emp.error_text();
      ASSERT_EQ(emp.next(), 0);
    }
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
      while (!by_timeout && !done.load()) {
        interrupt_statements();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const int answer = emp.statement(sleepy("1"));
    done = true;
    interrupter.join();
    EXPECT_NE(answer, 0);
    EXPECT_THAT(emp.error_text(), HasSubstr("canceling statement"));
    ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = '3'"), 0) << emp.error_text();
    ASSERT_EQ(emp.next(), 0);
    EXPECT_EQ(h->emp.EMPLEADO.view(), "3");
  }
}

// The statements of the next employees' shapes are sent ahead and answered from what was kept:
// each reads its own rows, an employee left out leaves nothing wrong behind, a value the
// server refuses among those sent ahead is refused only when its statement comes (the
// employee statement, read in batches, goes on), and a new view never sees rows kept in the
// one before.
TEST_F(ServerShapes, StatementsSentAheadReadWhatTheirTextsRead) {
  db->exec("DELETE FROM EMP; DELETE FROM VAC;"
           "INSERT INTO EMP (EMPLEADO, AREA) SELECT lpad(g::text, 5, '0'), CASE WHEN g = 150 THEN 'x' ELSE g::text END "
           "FROM generate_series(1, 1300) g;"
           "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT lpad(g::text, 5, '0'), 2024, g * 10 + k "
           "FROM generate_series(1, 1300) g, generate_series(1, 2) k");
  std::unique_ptr<DataLayer> layer = open_layer(db->db());
  ASSERT_TRUE(layer);
  const auto& pg = dynamic_cast<const pg::PgLayer&>(*layer);
  auto vac_of = [](std::string_view code) {
    return "SELECT CNS FROM VAC  WHERE  VAC.EMPLEADO = '" + std::string(code) + "' ORDER BY VAC.ANO,VAC.CNS";
  };
  auto by_area = [](std::string_view area) { return "SELECT EMPLEADO FROM VAC WHERE VAC.CNS = '" + std::string(area) + "'"; };
  const std::uint64_t before = pg.pipelines();
  int employees = 0, asked = 0;
  {
    std::unique_ptr<Query> emp = layer->prepare("SELECT EMPLEADO, AREA FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO",
                                                StatementKind::User);
    ASSERT_TRUE(emp->ok()) << emp->error_text();
    while (emp->step() == Step::Row) {
      ++employees;
      const std::string code(emp->column_text(0)), area(emp->column_text(1));
      ASSERT_EQ(code, fmt::format("{:05}", employees));
      if (employees % 7 == 0) continue;  // an employee without a letter
      ++asked;
      EXPECT_EQ(answer(*layer, vac_of(code)), fmt::format("cns\n1:{}\n1:{}\n", employees * 10 + 1, employees * 10 + 2))
          << code;
      const std::string expected = employees == 150 ? "refused: invalid input syntax for type integer: \"x\" (SQLSTATE 22P02)"
                                   : employees >= 10 && (employees % 10 == 1 || employees % 10 == 2)
                                       ? fmt::format("empleado\n3:{:05}\n", employees / 10)
                                       : "empleado\n";
      EXPECT_EQ(answer(*layer, by_area(area)), expected) << code;
    }
  }
  EXPECT_EQ(employees, 1300);
  // Two statements for each employee asked, in far fewer round trips.
  EXPECT_LT(pg.pipelines() - before, static_cast<std::uint64_t>(asked) / 4);
  // A new view: rows kept ahead in the last one are not used.
  layer->end_read();
  db->exec("UPDATE VAC SET CNS = CNS + 100000");
  EXPECT_EQ(answer(*layer, vac_of("00005")), "cns\n1:100051\n1:100052\n");
  {
    std::unique_ptr<Query> emp = layer->prepare("SELECT EMPLEADO, AREA FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO",
                                                StatementKind::User);
    ASSERT_EQ(emp->step(), Step::Row);
    EXPECT_EQ(answer(*layer, vac_of(emp->column_text(0))), "cns\n1:100011\n1:100012\n");
    ASSERT_EQ(emp->step(), Step::Row);
    layer->end_read();
    db->exec("UPDATE VAC SET CNS = CNS + 100000");
  }
  EXPECT_EQ(answer(*layer, vac_of("00002")), "cns\n1:200021\n1:200022\n");
  EXPECT_EQ(answer(*layer, vac_of("00003")), "cns\n1:200031\n1:200032\n");
}

// A statement read over several batches, its next batch fetched ahead while other statements
// run in between (prepared shapes, some sent ahead and refused by the server, refused texts):
// every row arrives once and in order; a FETCH that fails is the reader's failure when the
// batch is needed, the layer going on; a cursor closed, reset or left with its view drops the
// batch fetched ahead, and what is read next is what its text reads.
TEST_F(ServerShapes, ABatchFetchedAheadArrivesWholeAndInOrder) {
  db->exec("DELETE FROM EMP; DELETE FROM VAC;"
           "INSERT INTO EMP (EMPLEADO, AREA) SELECT lpad(g::text, 5, '0'), CASE WHEN g % 97 = 0 THEN 'x' ELSE g::text END "
           "FROM generate_series(1, 3500) g;"
           "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT lpad(g::text, 5, '0'), 2024, g FROM generate_series(1, 3500) g");
  std::unique_ptr<DataLayer> layer = open_layer(db->db());
  ASSERT_TRUE(layer);
  const auto& pg = dynamic_cast<const pg::PgLayer&>(*layer);
  const std::string employees = "SELECT EMPLEADO, AREA FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO";
  auto vac_of = [](std::string_view code) { return "SELECT CNS FROM VAC WHERE VAC.EMPLEADO = '" + std::string(code) + "'"; };
  auto by_area = [](std::string_view area) { return "SELECT EMPLEADO FROM VAC WHERE VAC.CNS = '" + std::string(area) + "'"; };
  // Reads `most` rows of the employee statement with the other statements in between.
  auto read = [&](Query& emp, int from, int most) {
    for (int n = from; n < from + most; ++n) {
      const Step step = emp.step();
      if (step != Step::Row) return fmt::format("{}: step {} {}", n, static_cast<int>(step), emp.error_text());
      const std::string code(emp.column_text(0)), area(emp.column_text(1));
      if (code != fmt::format("{:05}", n)) return fmt::format("{}: read {}", n, code);
      if (n % 5 == 0) continue;  // an employee without a letter
      const std::string vac = answer(*layer, vac_of(code));
      if (vac != fmt::format("cns\n1:{}\n", n)) return fmt::format("{}: {}", n, vac);
      const std::string other = answer(*layer, by_area(area));
      const std::string expected = n % 97 == 0 ? "refused: invalid input syntax for type integer: \"x\" (SQLSTATE 22P02)"
                                               : fmt::format("empleado\n3:{:05}\n", n);
      if (other != expected) return fmt::format("{}: {}", n, other);
      if (n % 150 == 0) {
        const std::string refused = answer(*layer, "SELECT NO_SUCH_COLUMN FROM EMP");
        if (refused.find("refused: column \"no_such_column\" does not exist") != 0) return fmt::format("{}: {}", n, refused);
      }
    }
    return std::string("ok");
  };
  const std::uint64_t before = pg.batches_fetched_ahead();
  {
    std::unique_ptr<Query> emp = layer->prepare(employees, StatementKind::User);
    ASSERT_TRUE(emp->ok()) << emp->error_text();
    EXPECT_EQ(read(*emp, 1, 3500), "ok");
    EXPECT_EQ(emp->step(), Step::Done);
  }
  EXPECT_GE(pg.batches_fetched_ahead() - before, 2u);
  // Closed, reset, or its view ended with a batch fetched ahead: nothing of it is read again.
  for (const char* how : {"closed", "reset", "view ended"}) {
    SCOPED_TRACE(how);
    std::unique_ptr<Query> emp = layer->prepare(employees, StatementKind::User);
    ASSERT_EQ(read(*emp, 1, 700), "ok");
    if (std::string_view(how) == "closed") emp.reset();
    if (std::string_view(how) == "reset") emp->reset();
    if (std::string_view(how) == "view ended") {
      emp.reset();
      layer->end_read();
      db->exec("UPDATE VAC SET CNS = CNS + 0");
    }
    if (!emp) emp = layer->prepare(employees, StatementKind::User);
    EXPECT_EQ(read(*emp, 1, 1200), "ok");
  }
  // The FETCH of the second batch fails (division by zero in its rows): the reader fails when it
  // needs that batch, in the words it would have without the fetch ahead, and the layer goes on.
  const std::string failing = "SELECT lpad(g::text, 5, '0') AS EMPLEADO, CASE WHEN g % 97 = 0 THEN 'x' ELSE g::text END, "
                              "1 / (1750 - g) FROM generate_series(1, 3500) g";
  for (bool others : {false, true}) {
    SCOPED_TRACE(others);
    std::unique_ptr<Query> emp = layer->prepare(failing, StatementKind::User);
    ASSERT_TRUE(emp->ok()) << emp->error_text();
    if (others) {
      EXPECT_EQ(read(*emp, 1, 1000), "ok");
    } else {
      for (int n = 0; n < 1000; ++n) ASSERT_EQ(emp->step(), Step::Row);
    }
    EXPECT_EQ(emp->step(), Step::Error);
    EXPECT_EQ(emp->error_text(), "division by zero");
    EXPECT_EQ(answer(*layer, vac_of("00003")), "cns\n1:3\n");
  }
}

// The rows at hand for reading ahead go on into the next batch once it has arrived, so the
// statements of the next batch's first employees can go ahead before this batch ends; before
// it arrives, and on the last batch, they end with this batch.
TEST_F(ServerShapes, RowsAtHandGoOnIntoTheBatchFetchedAhead) {
  db->exec("DELETE FROM EMP; DELETE FROM VAC;"
           "INSERT INTO EMP (EMPLEADO) SELECT lpad(g::text, 5, '0') FROM generate_series(1, 2500) g;"
           "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT lpad(g::text, 5, '0'), 2024, g FROM generate_series(1, 2500) g");
  std::unique_ptr<DataLayer> layer = open_layer(db->db());
  ASSERT_TRUE(layer);
  std::unique_ptr<Query> emp = layer->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", StatementKind::User);
  ASSERT_TRUE(emp->ok()) << emp->error_text();
  for (int n = 1; n <= 2500; ++n) {
    ASSERT_EQ(emp->step(), Step::Row) << n;
    const std::string code(emp->column_text(0));
    ASSERT_EQ(code, fmt::format("{:05}", n));
    if (n == 400) {  // the next batch not fetched yet
      EXPECT_EQ(emp->rows_at_hand(), 600);
      EXPECT_EQ(emp->text_at_hand(600, 0), "01000");
      EXPECT_EQ(emp->text_at_hand(601, 0), "");
    }
    if (n == 990 || n == 1990) {  // the next batch arrived (the last batch has none)
      const int at_hand = emp->rows_at_hand();
      EXPECT_EQ(at_hand, n == 990 ? 1010 : 510);
      EXPECT_EQ(emp->text_at_hand(10, 0), fmt::format("{:05}", n + 10));
      EXPECT_EQ(emp->text_at_hand(11, 0), fmt::format("{:05}", n + 11));
      EXPECT_EQ(emp->text_at_hand(at_hand, 0), fmt::format("{:05}", n + at_hand));
      EXPECT_EQ(emp->text_at_hand(at_hand + 1, 0), "");
    }
    ASSERT_EQ(answer(*layer, "SELECT CNS FROM VAC WHERE VAC.EMPLEADO = '" + code + "'"), fmt::format("cns\n1:{}\n", n));
  }
  EXPECT_EQ(emp->step(), Step::Done);
}

// A batch fetched ahead behind a statement sent ahead that the server refuses did not run:
// the reader fetches it again after the refusal, and every row still arrives once, in order.
TEST_F(ServerShapes, ABatchFetchedAheadBehindARefusalIsFetchedAgain) {
  db->exec("DELETE FROM EMP; DELETE FROM VAC;"
           "INSERT INTO EMP (EMPLEADO, AREA) SELECT lpad(g::text, 5, '0'), CASE WHEN g = 510 THEN 'x' ELSE g::text END "
           "FROM generate_series(1, 1500) g;"
           "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT lpad(g::text, 5, '0'), 2024, g FROM generate_series(1, 1500) g");
  std::unique_ptr<DataLayer> layer = open_layer(db->db());
  ASSERT_TRUE(layer);
  auto by_area = [](std::string_view area) { return "SELECT EMPLEADO FROM VAC WHERE VAC.CNS = '" + std::string(area) + "'"; };
  std::unique_ptr<Query> emp = layer->prepare("SELECT EMPLEADO, AREA FROM EMP WHERE ESTADO = '' ORDER BY EMPLEADO",
                                              StatementKind::User);
  ASSERT_TRUE(emp->ok()) << emp->error_text();
  int n = 0;
  while (emp->step() == Step::Row) {
    ++n;
    ASSERT_EQ(emp->column_text(0), fmt::format("{:05}", n));
    const std::string expected = n == 510 ? "refused: invalid input syntax for type integer: \"x\" (SQLSTATE 22P02)"
                                          : fmt::format("empleado\n3:{:05}\n", n);
    ASSERT_EQ(answer(*layer, by_area(emp->column_text(1))), expected) << n;
  }
  EXPECT_EQ(n, 1500) << emp->error_text();
}

}  // namespace
}  // namespace koru2
