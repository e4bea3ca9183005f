// User statements that differ only in their string values share one prepared statement on
// SQLite: every value must still read its own rows, and whatever the shared statement cannot
// stand for (quotes in comments, blobs, the text's own parameters, literals used as names,
// refused statements) must answer exactly as the text itself.
#include <gtest/gtest.h>

#include <string>

#include "apphost/layer_fixture.h"
#include "host/host.h"

namespace koru2 {
namespace {

using test::Layer;
using test::HostFixture;
using test::OnEachLayer;

std::string names(HostFile& f, AppHost& h) {
  std::string seen;
  while (f.next() == 0) seen += std::string(h.emp.APELLIDOS.trimmed()) + ",";
  return seen;
}

class StatementShapes : public OnEachLayer {
 protected:
  void SetUp() override {
    OnEachLayer::SetUp();
    db().exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, AREA, ESTADO) VALUES "
              "('1', 'ROJAS', 'A', ''), ('2', 'O''BRIEN', 'A', ''), ('3', 'PEREZ', 'B', 'R'), "
              "('4', 'DIAZ', 'B', '')");
  }
};

INSTANTIATE_TEST_SUITE_P(Layers, StatementShapes, ::testing::Values(Layer::SQLite), test::layer_name);

TEST_P(StatementShapes, EachValueOfOneShapeReadsItsOwnRows) {
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  const char* expected[] = {"ROJAS,", "O'BRIEN,", "PEREZ,", "DIAZ,", "ROJAS,", ""};
  const char* codes[] = {"'1'", "'2'", "'3'", "'4'", "'1   '", "'9'"};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) {
      const std::string sql = std::string("SELECT * FROM EMP WHERE EMP.EMPLEADO = ") + codes[i] +
                              " ORDER BY EMP.EMPLEADO";
      ASSERT_EQ(emp.statement(sql), 0) << emp.error_text();
      EXPECT_EQ(names(emp, *h.host), expected[i]) << sql;
    }
  }
}

TEST_P(StatementShapes, QuotesInValuesCommentsAndNamesAreFollowed) {
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  struct Case {
    const char* sql;
    const char* names;
  } cases[] = {
      {"SELECT * FROM EMP WHERE APELLIDOS = 'O''BRIEN'", "O'BRIEN,"},
      {"SELECT * FROM EMP WHERE APELLIDOS = 'ROJAS' -- the boss's letter\n ORDER BY EMPLEADO", "ROJAS,"},
      {"SELECT * FROM EMP /* it's 'B' */ WHERE AREA = 'A' ORDER BY EMPLEADO", "ROJAS,O'BRIEN,"},
      {"SELECT * FROM EMP WHERE \"AREA\" = 'B' AND ESTADO = '' ORDER BY EMPLEADO", "DIAZ,"},
      {"SELECT * FROM EMP WHERE APELLIDOS IN ('DIAZ', 'PEREZ', '?', ':x') ORDER BY EMPLEADO", "PEREZ,DIAZ,"},
      {"SELECT * FROM EMP WHERE APELLIDOS || '' = 'ROJAS' || ''", "ROJAS,"},
      {"SELECT * FROM EMP WHERE AREA = 'A' AND EMPLEADO > '1' ORDER BY EMPLEADO", "O'BRIEN,"},
      // A blob is not a text: no employee code equals the bytes of '1'.
      {"SELECT * FROM EMP WHERE EMPLEADO = X'31'", ""},
      // A string used as a table name.
      {"SELECT * FROM 'EMP' WHERE EMPLEADO = '4'", "DIAZ,"},
      // The text's own parameter is never bound: it is NULL and matches nothing.
      {"SELECT * FROM EMP WHERE EMPLEADO = ? OR APELLIDOS = 'NADIE'", ""},
      {"SELECT * FROM EMP WHERE AREA = 'B' AND EMPLEADO = :code", ""},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      ASSERT_EQ(emp.statement(c.sql), 0) << c.sql << ": " << emp.error_text();
      EXPECT_EQ(names(emp, *h.host), c.names) << c.sql;
    }
  }
}

TEST_P(StatementShapes, TwoFilesReadingTheSameShapeAtOnceKeepTheirRows) {
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  HostFile& vac = h->file(FileId::VAC);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE AREA = 'A' ORDER BY EMPLEADO"), 0) << emp.error_text();
  ASSERT_EQ(vac.statement("SELECT * FROM EMP WHERE AREA = 'B' ORDER BY EMPLEADO"), 0) << vac.error_text();
  std::string seen;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(emp.next(), 0);
    seen += h->emp.EMPLEADO.str() + ",";
    ASSERT_EQ(vac.next(), 0);
    seen += h->vac.EMPLEADO.str() + ",";
  }
  EXPECT_EQ(seen, "1,3,2,4,");
  EXPECT_NE(emp.next(), 0);
  EXPECT_NE(vac.next(), 0);
}

TEST_P(StatementShapes, RefusedStatementsSayWhatTheTextItselfSays) {
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  struct Case {
    const char* sql;
    const char* error;
  } cases[] = {
      {"SELECT * FROM EMP WHERE EMPLEADO = '1'; DELETE FROM EMP WHERE EMPLEADO = '1'", "only one statement is allowed"},
      {"DELETE FROM EMP WHERE EMPLEADO = '1'", "not authorized"},
      {"SELECT * FROM NOSUCH WHERE EMPLEADO = '1'", "no such table: NOSUCH"},
      {"SELECT * FROM EMP WHERE EMPLEADO = '1' AND", "incomplete input"},
      {"SELECT * FROM EMP WHERE EMPLEADO = 'unterminated", "unrecognized token: \"'unterminated\""},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_NE(emp.statement(c.sql), 0) << c.sql;
      EXPECT_EQ(emp.error_text(), c.error) << c.sql;
    }
  }
  // The refusals leave nothing behind: the next statement of a refused shape reads.
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = '1'"), 0) << emp.error_text();
  EXPECT_EQ(names(emp, *h.host), "ROJAS,");
}

}  // namespace
}  // namespace koru2
