// The reference host's data layer on a real SQLite file and on a real PostgreSQL server, with
// the same expectations: rows into record buffers by column name, trailing-blank comparisons,
// NULLs, Windows-1252 at the boundary, refused statements, literals, the settings store, the
// routines, large results and reference tables read once per view.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "apphost/layer_fixture.h"
#include "common/matchers.h"
#include "host/host.h"
#include "platform/date/day_number.h"

namespace koru2 {
namespace {

using test::Layer;
using test::HostFixture;
using test::OnEachLayer;
using test::TempDir;
using test::TestDb;

using DataLayer = OnEachLayer;

// Every TEST_P of this suite runs once on each engine with the same expectations. DataLayerOpen at
// the end is a plain TEST outside the suite and runs once.
INSTANTIATE_TEST_SUITE_P(Layers, DataLayer, ::testing::Values(Layer::SQLite, Layer::PostgreSQL), test::layer_name);

// One employee is stored with an empty state and one with a single blank, and each way of writing
// the comparison must find both. The state 'R' shows that the filter still filters, so the codes
// read are "1,2," for both statements.
TEST_P(DataLayer, BlankStateMatchesBothFormsOfTheComparison) {
  db().exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, ESTADO) VALUES ('1', 'VACIO', ''), ('2', 'BLANCO', ' '),"
            " ('3', 'RETIRADO', 'R')");
  HostFixture h(db().db(), dir);
  for (const char* sql : {"SELECT * FROM EMP WHERE EMP.ESTADO = ' ' ORDER BY EMP.EMPLEADO",
                          "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"}) {
    HostFile& emp = h->file(FileId::EMP);
    ASSERT_EQ(emp.statement(sql), 0) << emp.error_text();
    std::string seen;
    while (emp.next() == 0) seen += h->emp.EMPLEADO.str() + ",";
    EXPECT_EQ(seen, "1,2,") << sql;
  }
}

// The value compared may carry trailing blanks, and the fields read back must hold none. The same
// row is then read a second way, through the key in the record buffer.
TEST_P(DataLayer, TextArrivesWithoutTheColumnsPadding) {
  db().exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, CLASE_C) VALUES ('E1', 'ROJAS', '01')");
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE EMP.EMPLEADO = 'E1   '"), 0) << emp.error_text();
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "E1");
  EXPECT_EQ(h->emp.APELLIDOS.view(), "ROJAS");
  EXPECT_EQ(h->emp.CLASE_C.view(), "01");
  EXPECT_NE(emp.next(), 0);
  // The surname from the statement is still in the buffer here. Clearing it first means that the
  // ROJAS expected below can only come from the fetch.
  h->emp.clear();
  h->emp.EMPLEADO = "E1";
  ASSERT_EQ(emp.fetch(), 0);
  EXPECT_EQ(h->emp.APELLIDOS.view(), "ROJAS");
}

// The statement needs no table, since a row is matched to the record by the names of its columns
// alone. The aliases mix lower and upper case on purpose: PostgreSQL folds unquoted names to lower
// case and SQLite keeps them as written, so the match has to ignore case. A column with no field
// of its name, the last one here, must do no harm.
TEST_P(DataLayer, RowsMapByColumnNameAndNullsReadAsBlankOrZero) {
  HostFixture h(db().db(), dir);
  HostFile& vac = h->file(FileId::VAC);
  h->vac.DIAS_P = 99;  // a field the row lacks is cleared
  ASSERT_EQ(vac.statement("SELECT 'E1' AS empleado, NULL AS ANO, 7 AS CNS, '2024-03-15' AS F_SAL_P, "
                          "NULL AS F_SAL_R, 1.5 AS DIAS_DIN, 'x' AS NOT_A_FIELD"),
            0)
      << vac.error_text();
  ASSERT_EQ(vac.next(), 0);
  EXPECT_EQ(h->vac.EMPLEADO.view(), "E1");
  EXPECT_EQ(h->vac.ANO, 0);
  EXPECT_EQ(h->vac.CNS, 7);
  EXPECT_EQ(h->vac.F_SAL_P, day_number(3, 15, 2024));
  EXPECT_EQ(h->vac.F_SAL_R, 0);
  EXPECT_EQ(h->vac.DIAS_DIN, 1.5);
  EXPECT_EQ(h->vac.DIAS_P, 0.0);
  EXPECT_NE(vac.next(), 0);
}

// The leap day and a fraction go through real columns here, not literals. 12.25 is exact in
// binary, so the comparison needs no tolerance.
TEST_P(DataLayer, StoredDatesAndNumbersReadBack) {
  db().exec("INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, DIAS_VAC, ESTADO) VALUES ('7', 2024, 3, '2024-02-29', 12.25, '1')");
  HostFixture h(db().db(), dir);
  HostFile& vac = h->file(FileId::VAC);
  ASSERT_EQ(vac.statement("SELECT * FROM VAC"), 0) << vac.error_text();
  ASSERT_EQ(vac.next(), 0);
  EXPECT_EQ(h->vac.ANO, 2024);
  EXPECT_EQ(h->vac.CNS, 3);
  EXPECT_EQ(h->vac.F_SAL_P, day_number(2, 29, 2024));
  EXPECT_EQ(h->vac.F_REG_P, 0);  // never set: no date
  EXPECT_EQ(h->vac.DIAS_VAC, 12.25);
}

// The tables hold UTF-8 and the record buffers Windows-1252. Each text is checked on the way out
// by a fetch on its key, and on the way in by a statement that carries the Windows-1252 bytes as a
// literal.
TEST_P(DataLayer, TextCrossesAsWindows1252BothWays) {
  db().exec("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('100', 'Medellín,'), ('101', 'Señor(a) :')");
  HostFixture h(db().db(), dir);
  struct Case { const char* code; std::string_view cp1252; } cases[] = {
      {"100", "Medell\xEDn,"}, {"101", "Se\xF1or(a) :"}};
  for (const auto& c : cases) {
    h->cpt.clear();
    h->cpt.CONCEPTO = c.code;
    ASSERT_EQ(h->file(FileId::CPT).fetch(), 0);
    EXPECT_EQ(h->cpt.DESCRIPCION.view(), c.cp1252);
    // and back: the Windows-1252 text selects the UTF-8 row
    HostFile& cpt = h->file(FileId::CPT);
    ASSERT_EQ(cpt.statement("SELECT * FROM CPT WHERE DESCRIPCION = " + h->FNSQLFMT(c.cp1252)), 0);
    ASSERT_EQ(cpt.next(), 0);
    EXPECT_EQ(h->cpt.CONCEPTO.view(), c.code);
  }
  // The buffer still holds the last case, whose text has ten characters. In UTF-8 it would take
  // eleven bytes, as the ñ needs two.
  EXPECT_EQ(h->cpt.DESCRIPCION.size(), 10u);  // one byte a character
}

// The key has two fields, and three fetches try it: a class with a trailing blank and the right
// date, a class that does not exist, and the right class on another day. Only the first finds the
// row.
TEST_P(DataLayer, FetchByKeyIgnoresTrailingBlanksAndLeavesTheBufferWhenMissing) {
  db().exec("INSERT INTO DNH (CLASE, FECHA) VALUES ('01', '2024-07-07')");
  HostFixture h(db().db(), dir);
  h->dnh.clear();
  h->dnh.CLASE = "01 ";
  h->dnh.FECHA = day_number(7, 7, 2024);
  EXPECT_EQ(h->file(FileId::DNH).fetch(), 0);
  h->dnh.clear();
  h->dnh.CLASE = "02";
  h->dnh.FECHA = day_number(7, 7, 2024);
  EXPECT_NE(h->file(FileId::DNH).fetch(), 0);
  // A fetch that finds nothing must leave the key as the caller set it, so the code is still there
  // after the failure.
  EXPECT_EQ(h->dnh.CLASE.view(), "02");
  h->dnh.clear();
  h->dnh.CLASE = "01";
  // day_number takes month, day, year, so this is 8 July, one day after the stored row. The class
  // alone must not be enough for a match.
  h->dnh.FECHA = day_number(7, 8, 2024);
  EXPECT_NE(h->file(FileId::DNH).fetch(), 0);
}

// Each database says why in its own words.
struct RefusedCase {
  const char* name;
  const char* sql;
  // The two expected parts are looked for inside the error text, so the words around them may
  // differ. Which one applies depends on the engine the test runs on.
  const char* sqlite_part;
  const char* server_part;
};

// Each case must fail in the statement call itself, give the engine's reason, name the file in the
// file's error text and leave no row to read. The last part of the test then counts the employees
// to show that the refused writes had no effect.
TEST_P(DataLayer, RefusesAnythingButOneReadingStatement) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  HostFixture h(db().db(), dir);
  const RefusedCase cases[] = {
      {"syntax", "SELECT * FROM EMP WHERE", "incomplete input", "syntax error at end of input"},
      {"syntax error", "SELECT * FROM EMP WHERE AND", "syntax error", "syntax error at or near \"AND\""},
      {"second statement", "SELECT * FROM EMP; DELETE FROM EMP", "only one statement",
       "cannot insert multiple commands"},
      {"second reading statement", "SELECT * FROM EMP; SELECT * FROM VAC", "only one statement",
       "cannot insert multiple commands"},
      {"write", "DELETE FROM EMP", "not authorized", "only reading statements are allowed"},
      {"write after blanks", "  UPDATE EMP SET ESTADO = 'R'", "not authorized", "only reading statements are allowed"},
      {"write inside a reading statement", "WITH d AS (DELETE FROM EMP RETURNING *) SELECT * FROM d", "syntax error",
       "data-modifying statements"},
      {"end of the transaction", "COMMIT", "not authorized", "only reading statements are allowed"},
      {"attach", "ATTACH 'x.db' AS x", "not authorized", "only reading statements are allowed"},
      {"pragma", "PRAGMA writable_schema = 1", "not authorized", "only reading statements are allowed"},
      {"unknown table", "SELECT * FROM NADA", "no such table", "relation \"nada\" does not exist"},
  };
  for (const auto& c : cases) {
    HostFile& emp = h->file(FileId::EMP);
    const char* part = on_server() ? c.server_part : c.sqlite_part;
    EXPECT_NE(emp.statement(c.sql), 0) << c.name;
    EXPECT_THAT(emp.error_text(), HasSubstr(part)) << c.name << ": " << emp.error_text();
    EXPECT_THAT(emp.file_error_text(), HasSubstr("EMP")) << c.name << ": " << emp.file_error_text();
    // After a refusal there must be no result left over, neither from this statement nor from one
    // before it.
    EXPECT_NE(emp.next(), 0) << c.name;
  }
  // The refusals all happened inside one run. Ending it makes the count below a new reading of the
  // database.
  h->run_ends();
  HostFile& emp = h->file(FileId::EMP);
  // The count is given the name of a field so that it lands in the record buffer, where it is read
  // as the text "1".
  ASSERT_EQ(emp.statement("SELECT count(*) AS EMPLEADO FROM EMP;"), 0) << emp.error_text();  // a closing semicolon is fine
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");  // nothing was deleted
}

// Two files are read side by side in one run. The employees' result is opened and read up to its
// first row, then two statements on the other file fail, and the rest of the employees must still
// arrive. A failed statement on a server could otherwise spoil the whole transaction, and the open
// result with it.
TEST_P(DataLayer, ARefusedStatementLeavesTheOtherResultsOfTheRunReadable) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1'), ('2'), ('3');"
            "INSERT INTO VAC (EMPLEADO, ANO, CNS) VALUES ('2', 2024, 1)");
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  HostFile& vac = h->file(FileId::VAC);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
  std::string seen;
  ASSERT_EQ(emp.next(), 0);
  seen += h->emp.EMPLEADO.str();
  EXPECT_NE(vac.statement("SELECT * FROM NADA"), 0);
  EXPECT_NE(vac.statement("SELECT * FROM VAC WHERE"), 0);
  while (emp.next() == 0) {
    seen += h->emp.EMPLEADO.str();
    // A new statement on VAC for each remaining employee, while the result of EMP is only partly
    // read. Neither may disturb the other.
    ASSERT_EQ(vac.statement("SELECT * FROM VAC WHERE EMPLEADO = " + h->FNSQLFMT(h->emp.EMPLEADO.view())), 0)
        << vac.error_text();
    while (vac.next() == 0) seen += "v";
  }
  // Employee 1 was read before the refusals and got no look into VAC. Employee 2 has one vacation
  // record, hence the v after the 2, and employee 3 has none.
  EXPECT_EQ(seen, "12v3");
}

// Enough rows that a layer reading in portions has to join them without losing, repeating or
// reordering any. The codes run from 100001 to 102345, all of six digits, so their order as text
// is their order as numbers.
TEST_P(DataLayer, ManyRowsArriveInTheirOrder) {
  db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2345) "
            "INSERT INTO EMP (EMPLEADO, AREA) SELECT CAST(100000 + i AS TEXT), CAST(i % 7 AS TEXT) FROM n");
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE AREA <> '3' ORDER BY EMPLEADO DESC"), 0) << emp.error_text();
  int rows = 0;
  // Higher than every code inserted, so the first row passes the descending check too.
  std::string last = "999999";
  bool ordered = true;
  while (emp.next() == 0) {
    ++rows;
    ordered = ordered && h->emp.EMPLEADO.str() < last;
    last = h->emp.EMPLEADO.str();
  }
  // 2345 is 7 times 335, so each remainder, 3 included, occurs exactly 335 times and 2010 rows are
  // left.
  EXPECT_EQ(rows, 2345 - 2345 / 7);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(last, "100001");
  // The count is of the whole table. It does not follow the statement's filter, which let only
  // 2010 rows through.
  EXPECT_EQ(emp.count(), 2345);
}

// FNSQLFMT puts a value between quotes and doubles the quotes inside it, while blanks and
// backslashes stay as they are. The literals are first compared as text, then used in statements,
// since the engine also has to read them back as the same value.
TEST_P(DataLayer, QuotesAndBackslashesInsideAValueStayInsideTheLiteral) {
  db().exec("INSERT INTO EMP (EMPLEADO, APELLIDOS) VALUES ('O''NEIL', 'uno'), ('X', 'dos'), ('C:\\T', 'tres')");
  HostFixture h(db().db(), dir);
  struct Case { std::string_view value; std::string_view literal; } cases[] = {
      {"O'NEIL", "'O''NEIL'"}, {"", "''"}, {" ", "' '"}, {"C:\\T", "'C:\\T'"},
      {"a'; DROP TABLE EMP; --", "'a''; DROP TABLE EMP; --'"}};
  for (const auto& c : cases) EXPECT_EQ(h->FNSQLFMT(c.value), c.literal);
  struct Select { std::string_view code; std::string_view surname; } selects[] = {
      {"O'NEIL", "uno"}, {"C:\\T", "tres"}};
  HostFile& emp = h->file(FileId::EMP);
  for (const auto& s : selects) {
    ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = " + h->FNSQLFMT(s.code)), 0) << emp.error_text();
    ASSERT_EQ(emp.next(), 0) << s.code;
    EXPECT_EQ(h->emp.APELLIDOS.view(), s.surname);
  }
  // As a literal this is just a code that no employee has: the statement is accepted and finds no
  // row. The count of three shows that the table is still there with all its rows.
  EXPECT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = " + h->FNSQLFMT("a'; DROP TABLE EMP; --")), 0);
  EXPECT_NE(emp.next(), 0);
  EXPECT_EQ(emp.count(), 3);
}

// The first call finds no row, so it stores the default and returns it. The value is then changed
// in the database, and the second call must return the stored text, converted to Windows-1252, and
// ignore the other default it is given.
TEST_P(DataLayer, SettingsAreCreatedWithTheirDefaultOnFirstUse) {
  HostFixture h(db().db(), dir);
  EXPECT_EQ(h->LEERVSV("KORU2:CIUDAD", 0, "Ciudad de Origen", "Alfanumerica", "Medell\xEDn,"), "Medell\xEDn,");
  db().exec("UPDATE VSV SET VALOR = 'Bogotá,' WHERE CLAVE = 'KORU2:CIUDAD'");
  EXPECT_EQ(h->LEERVSV("KORU2:CIUDAD", 0, "Ciudad de Origen", "Alfanumerica", "x"), "Bogot\xE1,");
  HostFile& f = h->file(FileId::CPT);  // any file reads the stored row back
  ASSERT_EQ(f.statement("SELECT DESCRIPCION AS CONCEPTO FROM VSV WHERE CLAVE = 'KORU2:CIUDAD'"), 0);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(h->cpt.CONCEPTO.view(), "Ciud");  // cut to the field
}

// A setting met while a statement is open gets its default at once, but its row is only expected
// in the table after run_ends. A failure to store it would have to show in failures, which is why
// that list is checked last.
TEST_P(DataLayer, SettingsMetInsideTheRunAreStoredWhenItEnds) {
  HostFixture h(db().db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP"), 0);  // the run's view is open
  EXPECT_EQ(h->LEERVSV("KORU2:TextoRC", 0, "Texto Recibi conforme", "Alfanumerica", "Recibi Conforme"),
            "Recibi Conforme");
  h->run_ends();
  ASSERT_EQ(emp.statement("SELECT TIPO AS EMPLEADO, VALOR AS APELLIDOS FROM VSV WHERE CLAVE = 'KORU2:TextoRC'"), 0);
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "Alfanumerica");
  EXPECT_EQ(h->emp.APELLIDOS.view(), "Recibi Conforme");
  EXPECT_TRUE(h->failures().empty());
}

// Each routine is tried with a row to find and with none. What they find goes into the record
// buffers, so most checks look at the return value and at a buffer together.
TEST_P(DataLayer, RoutinesAnswerFromTheirTables) {
  db().exec(
      "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES ('INTEGRAL', 0.7);"
      "INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('7', '2024-01-01', 1000), ('7', '2024-04-01', 2000),"
      " ('7', '2024-06-01', 3000);"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, ESTADO) VALUES ('7', 2024, 2, '1'), ('7', 2023, 1, '1'), ('7', 2024, 3, '0');"
      "INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION) VALUES ('Ccosto', 'C1', 'Ventas');"
      "INSERT INTO DTX (ORIGEN, TABLA, CODIGO, DESCRIPCION) VALUES ('EMP', 'Ccosto', 'C2', 'Bodega');");
  HostFixture h(db().db(), dir);
  EXPECT_EQ(h->O_FACTOR("INTEGRAL"), 0.7);
  EXPECT_EQ(h->O_FACTOR("INTEGRAL  "), 0.7);
  // A salary type without a row gives the neutral factor 1, not zero.
  EXPECT_EQ(h->O_FACTOR("OTRO"), 1.0);
  h->emp.clear();
  h->emp.EMPLEADO = "7";
  h->glo.FECHA = day_number(5, 3, 2024);
  // Of the three salaries the one from 1 April applies on 3 May: January's is older and June's is
  // still to come. Zero means that a record was found.
  EXPECT_EQ(h->O_CNSHSL(), 0);
  EXPECT_EQ(h->hsl.SALARIO, 2000.0);
  h->glo.FECHA = day_number(12, 31, 2023);
  EXPECT_EQ(h->O_CNSHSL(), 1);
  // The date goes back to one that has a salary record, so the next result can only be due to the
  // employee, who has none.
  h->glo.FECHA = day_number(5, 3, 2024);
  h->emp.EMPLEADO = "8";
  EXPECT_EQ(h->O_CNSHSL(), 1);
  h->emp.EMPLEADO = "7";
  Queue<GloqvacEntry> q;
  q.buffer.clear();
  h->O_VACACI(q);
  // The period with state '0' is left out. The other two come by year, 2023 before 2024, though
  // they were inserted the other way round.
  ASSERT_EQ(q.records(), 2u);
  EXPECT_EQ(q.entries[0].RECORD.ANO, 2023);
  EXPECT_EQ(q.entries[1].RECORD.CNS, 2);
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C1", "Ccosto"), 1);
  EXPECT_EQ(h->dts.DESCRIPCION.view(), "Ventas");
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C2", "Ccosto"), 2);
  EXPECT_EQ(h->dtx.DESCRIPCION.view(), "Bodega");
  // The result 2 only says that the first table, DTS, had no such code. It is the same whether DTX
  // has the code or not, so a caller has to look at the description, which must be blank here and
  // not the Bodega of the call before.
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C3", "Ccosto"), 2);
  EXPECT_EQ(h->dtx.DESCRIPCION.view(), "");
}

// The routines answer for every employee the employee statement delivers, in its order and
// however many it holds (on a server the rows of the employees already delivered are read
// together): the open vacation periods, the latest salary record up to the date, or none.
TEST_P(DataLayer, RoutinesAnswerForEveryEmployeeOfTheStatement) {
  std::string sql;
  // For i = 7 the remainder is 3, so there are records for j = 0, 1 and 2. Those for 0 and 2 are
  // open, and (3 + 1) / 2 gives 2.
  auto expected_periods = [](int i) { return (i % 4 + 1) / 2; };  // records j = 0.. i%4-1, open when j is even
  for (int i = 1; i <= 250; ++i) {
    sql += fmt::format("INSERT INTO EMP (EMPLEADO) VALUES ('E{:03}');", i);
    for (int j = 0; j < i % 4; ++j) {
      sql += fmt::format("INSERT INTO VAC (EMPLEADO, ANO, CNS, ESTADO) VALUES ('E{:03}', {}, 1, '{}');", i, 2020 + j,
                         j % 2 == 0 ? "1" : "0");
    }
    // Every fifth employee has no salary at all. The others have i from January and i + 1000 from
    // June, so on 1 May the salary must equal the employee's own number, and a record taken from
    // another employee would show.
    if (i % 5 != 0) {
      sql += fmt::format("INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('E{:03}', '2024-01-01', {}), "
                         "('E{:03}', '2024-06-01', {});", i, i, i, i + 1000);
    }
  }
  // Without the transaction SQLite would commit each of these hundreds of inserts on its own.
  db().exec("BEGIN;" + sql + "COMMIT;");
  HostFixture h(db().db(), dir);
  h->glo.FECHA = day_number(5, 1, 2024);
  HostFile& emp = h->file(FileId::EMP);
  // The codes are padded to three digits, so descending text order is descending number order and
  // i can count down along with the rows.
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO DESC"), 0) << emp.error_text();
  int i = 250;
  while (emp.next() == 0) {
    ASSERT_EQ(h->emp.EMPLEADO.view(), fmt::format("E{:03}", i));
    Queue<GloqvacEntry> q;
    q.buffer.clear();
    h->O_VACACI(q);
    ASSERT_EQ(q.records(), static_cast<std::size_t>(expected_periods(i))) << i;
    if (q.records() > 0) {
      EXPECT_EQ(q.entries[0].RECORD.ANO, 2020) << i;
    }
    EXPECT_EQ(h->O_CNSHSL(), i % 5 != 0 ? 0 : 1) << i;
    if (i % 5 != 0) {
      EXPECT_EQ(h->hsl.SALARIO, static_cast<double>(i)) << i;
    }
    --i;
  }
  // Zero is reached only if all 250 employees were delivered.
  EXPECT_EQ(i, 0);
}

// O_VACACI has just looked at the vacation records of employee 7 and kept only the open one. A
// fetch by key must still find the closed record of 2023, and the record of employee 8, for whom
// no periods were asked. It must also go on failing for keys that do not exist.
TEST_P(DataLayer, VacationRecordsFetchedByKeyAfterTheEmployeesPeriods) {
  db().exec("INSERT INTO VAC (EMPLEADO, ANO, CNS, ESTADO, DIAS_T) VALUES ('7', 2023, 1, '2', 15), ('7', 2024, 1, '1', 3),"
            " ('8', 2024, 1, '1', 4)");
  HostFixture h(db().db(), dir);
  h->emp.clear();
  h->emp.EMPLEADO = "7";
  Queue<GloqvacEntry> q;
  q.buffer.clear();
  h->O_VACACI(q);
  ASSERT_EQ(q.records(), 1u);
  EXPECT_EQ(q.entries[0].RECORD.ANO, 2024);
  struct Case { const char* employee; Long year; Short number; bool found; double taken; } cases[] = {
      {"7", 2023, 1, true, 15}, {"7 ", 2024, 1, true, 3}, {"7", 2022, 1, false, 0}, {"8", 2024, 1, true, 4},
      {"9", 2024, 1, false, 0}};
  for (const auto& c : cases) {
    // Cleared for each case, so the days taken cannot be left over from the case before.
    h->vac.clear();
    h->vac.EMPLEADO = c.employee;
    h->vac.ANO = c.year;
    h->vac.CNS = c.number;
    EXPECT_EQ(h->file(FileId::VAC).fetch() == 0, c.found) << c.employee << " " << c.year;
    if (c.found) {
      EXPECT_EQ(h->vac.DIAS_T, c.taken) << c.employee << " " << c.year;
    }
  }
}

// The reference tables may be kept in memory while a view lasts, but not beyond it. Each change is
// made after run_ends and must show in the next reading, both in a fetch by key and in a routine,
// and a deleted row must be gone as well.
TEST_P(DataLayer, ReferenceTablesAreReadAgainInTheNextView) {
  db().exec("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('100', 'Sueldo');"
            "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES ('INTEGRAL', 0.7)");
  HostFixture h(db().db(), dir);
  auto description = [&] {
    h->cpt.clear();
    h->cpt.CONCEPTO = "100";
    return h->file(FileId::CPT).fetch() == 0 ? h->cpt.DESCRIPCION.str() : std::string("(none)");
  };
  EXPECT_EQ(description(), "Sueldo");
  EXPECT_EQ(h->O_FACTOR("INTEGRAL"), 0.7);
  h->run_ends();
  db().exec("UPDATE CPT SET DESCRIPCION = 'Salario' WHERE CONCEPTO = '100';"
            "UPDATE FAC SET FACTOR = 0.5");
  EXPECT_EQ(description(), "Salario");
  EXPECT_EQ(h->O_FACTOR("INTEGRAL"), 0.5);
  h->run_ends();
  db().exec("DELETE FROM CPT");
  EXPECT_EQ(description(), "(none)");
}

// The control row is looked up by the five payroll fields of glo. The second load asks for a
// period without a row, and the date of the first must not stay in the buffer.
TEST_P(DataLayer, PeriodControlRowIsLoadedOrCleared) {
  db().exec("INSERT INTO CPR (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, F_CONTROL) VALUES ('Q', '01', '2024', '07', '1', '2024-07-15')");
  HostFixture h(db().db(), dir);
  h->glo.TIPO_NOM = "Q";
  h->glo.CLASE_NOM = "01";
  h->glo.ANO = "2024";
  h->glo.MES = "07";
  h->glo.PRD = "1";
  h->load_period_control();
  EXPECT_EQ(h->cpr.F_CONTROL, day_number(7, 15, 2024));
  h->glo.PRD = "2";
  h->load_period_control();
  EXPECT_EQ(h->cpr.F_CONTROL, 0);
}

// Three databases that cannot be used: a path with no file, a file that is not SQLite, and a real
// database that lacks one table. The first two messages must name the file, and the last must
// point to the command that makes the schema.
TEST(DataLayerOpen, MissingOrForeignDatabasesGiveOneLine) {
  TempDir dir;
  std::string error;
  HostConfig config;
  config.db = dir.file("missing.db");
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("missing.db"));
  {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // host opens the file.
    std::ofstream(dir.file("garbage.db")) << "this is not a database, just some text that is long enough";
  }
  config.db = dir.file("garbage.db");
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("garbage.db"));
  TestDb empty(dir, "empty.db");
  empty.exec("DROP TABLE EMP");
  config.db = empty.path;
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("koru2 init"));
  EXPECT_THAT(error, Not(HasSubstr("\n")));
}

}  // namespace
}  // namespace koru2
