// The reference host's data layer on a real SQLite file: rows into record buffers by column
// name, trailing-blank comparisons, NULLs, Windows-1252 at the boundary, refused statements,
// literals, the settings store and the routines.
#include <gtest/gtest.h>

#include "common/fixture.h"
#include "host/host.h"
#include "platform/date/day_number.h"

namespace koru2 {
namespace {

using test::HostFixture;
using test::TempDir;
using test::TestDb;

struct DataLayer : ::testing::Test {
  TempDir dir;
  TestDb db{dir};
};

TEST_F(DataLayer, BlankStateMatchesBothFormsOfTheComparison) {
  db.exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, ESTADO) VALUES ('1', 'VACIO', ''), ('2', 'BLANCO', ' '),"
          " ('3', 'RETIRADO', 'R')");
  HostFixture h(db, dir);
  for (const char* sql : {"SELECT * FROM EMP WHERE EMP.ESTADO = ' ' ORDER BY EMP.EMPLEADO",
                          "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"}) {
    HostFile& emp = h->file(FileId::EMP);
    ASSERT_EQ(emp.statement(sql), 0) << emp.error_text();
    std::string seen;
    while (emp.next() == 0) seen += h->emp.EMPLEADO.str() + ",";
    EXPECT_EQ(seen, "1,2,") << sql;
  }
}

TEST_F(DataLayer, RowsMapByColumnNameAndNullsReadAsBlankOrZero) {
  HostFixture h(db, dir);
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

TEST_F(DataLayer, TextCrossesAsWindows1252BothWays) {
  db.exec("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('100', 'Medellín,'), ('101', 'Señor(a) :')");
  HostFixture h(db, dir);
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
  EXPECT_EQ(h->cpt.DESCRIPCION.size(), 10u);  // one byte a character
}

TEST_F(DataLayer, FetchByKeyIgnoresTrailingBlanksAndLeavesTheBufferWhenMissing) {
  db.exec("INSERT INTO DNH (CLASE, FECHA) VALUES ('01', '2024-07-07')");
  HostFixture h(db, dir);
  h->dnh.clear();
  h->dnh.CLASE = "01 ";
  h->dnh.FECHA = day_number(7, 7, 2024);
  EXPECT_EQ(h->file(FileId::DNH).fetch(), 0);
  h->dnh.clear();
  h->dnh.CLASE = "02";
  h->dnh.FECHA = day_number(7, 7, 2024);
  EXPECT_NE(h->file(FileId::DNH).fetch(), 0);
  EXPECT_EQ(h->dnh.CLASE.view(), "02");
}

struct RefusedCase {
  const char* name;
  const char* sql;
  const char* error_part;
};

TEST_F(DataLayer, RefusesAnythingButOneReadingStatement) {
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  HostFixture h(db, dir);
  const RefusedCase cases[] = {
      {"syntax", "SELECT * FROM EMP WHERE", "incomplete input"},
      {"syntax error", "SELECT * FROM EMP WHERE AND", "syntax error"},
      {"second statement", "SELECT * FROM EMP; DELETE FROM EMP", "only one statement"},
      {"write", "DELETE FROM EMP", "not authorized"},
      {"attach", "ATTACH 'x.db' AS x", "not authorized"},
      {"pragma", "PRAGMA writable_schema = 1", "not authorized"},
      {"unknown table", "SELECT * FROM NADA", "no such table"},
  };
  for (const auto& c : cases) {
    HostFile& emp = h->file(FileId::EMP);
    EXPECT_NE(emp.statement(c.sql), 0) << c.name;
    EXPECT_NE(emp.error_text().find(c.error_part), std::string::npos) << c.name << ": " << emp.error_text();
    EXPECT_NE(emp.file_error_text().find("EMP"), std::string::npos) << c.name << ": " << emp.file_error_text();
    EXPECT_NE(emp.next(), 0) << c.name;
  }
  h->run_ends();
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT count(*) AS EMPLEADO FROM EMP;"), 0);  // a closing semicolon is fine
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");  // nothing was deleted
}

TEST_F(DataLayer, QuotesInsideAValueStayInsideTheLiteral) {
  db.exec("INSERT INTO EMP (EMPLEADO, APELLIDOS) VALUES ('O''NEIL', 'uno'), ('X', 'dos')");
  HostFixture h(db, dir);
  struct Case { std::string_view value; std::string_view literal; } cases[] = {
      {"O'NEIL", "'O''NEIL'"}, {"", "''"}, {" ", "' '"}, {"a'; DROP TABLE EMP; --", "'a''; DROP TABLE EMP; --'"}};
  for (const auto& c : cases) EXPECT_EQ(h->FNSQLFMT(c.value), c.literal);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = " + h->FNSQLFMT("O'NEIL")), 0);
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.APELLIDOS.view(), "uno");
  EXPECT_EQ(emp.statement("SELECT * FROM EMP WHERE EMPLEADO = " + h->FNSQLFMT("a'; DROP TABLE EMP; --")), 0);
  EXPECT_NE(emp.next(), 0);
}

TEST_F(DataLayer, SettingsAreCreatedWithTheirDefaultOnFirstUse) {
  HostFixture h(db, dir);
  EXPECT_EQ(h->LEERVSV("KORU2:CIUDAD", 0, "Ciudad de Origen", "Alfanumerica", "Medell\xEDn,"), "Medell\xEDn,");
  db.exec("UPDATE VSV SET VALOR = 'Bogotá,' WHERE CLAVE = 'KORU2:CIUDAD'");
  EXPECT_EQ(h->LEERVSV("KORU2:CIUDAD", 0, "Ciudad de Origen", "Alfanumerica", "x"), "Bogot\xE1,");
  HostFile& f = h->file(FileId::CPT);  // any file reads the stored row back
  ASSERT_EQ(f.statement("SELECT DESCRIPCION AS CONCEPTO FROM VSV WHERE CLAVE = 'KORU2:CIUDAD'"), 0);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(h->cpt.CONCEPTO.view(), "Ciud");  // cut to the field
}

TEST_F(DataLayer, RoutinesAnswerFromTheirTables) {
  db.exec(
      "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES ('INTEGRAL', 0.7);"
      "INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('7', '2024-01-01', 1000), ('7', '2024-04-01', 2000),"
      " ('7', '2024-06-01', 3000);"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, ESTADO) VALUES ('7', 2024, 2, '1'), ('7', 2023, 1, '1'), ('7', 2024, 3, '0');"
      "INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION) VALUES ('Ccosto', 'C1', 'Ventas');"
      "INSERT INTO DTX (ORIGEN, TABLA, CODIGO, DESCRIPCION) VALUES ('EMP', 'Ccosto', 'C2', 'Bodega');");
  HostFixture h(db, dir);
  EXPECT_EQ(h->O_FACTOR("INTEGRAL"), 0.7);
  EXPECT_EQ(h->O_FACTOR("OTRO"), 1.0);
  h->emp.clear();
  h->emp.EMPLEADO = "7";
  h->glo.FECHA = day_number(5, 3, 2024);
  EXPECT_EQ(h->O_CNSHSL(), 0);
  EXPECT_EQ(h->hsl.SALARIO, 2000.0);
  h->emp.EMPLEADO = "8";
  EXPECT_EQ(h->O_CNSHSL(), 1);
  h->emp.EMPLEADO = "7";
  Queue<GloqvacEntry> q;
  q.buffer.clear();
  h->O_VACACI(q);
  ASSERT_EQ(q.records(), 2u);
  EXPECT_EQ(q.entries[0].RECORD.ANO, 2023);
  EXPECT_EQ(q.entries[1].RECORD.CNS, 2);
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C1", "Ccosto"), 1);
  EXPECT_EQ(h->dts.DESCRIPCION.view(), "Ventas");
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C2", "Ccosto"), 2);
  EXPECT_EQ(h->dtx.DESCRIPCION.view(), "Bodega");
  EXPECT_EQ(h->O_TRAEDST_DTX("EMP", "C3", "Ccosto"), 2);
  EXPECT_EQ(h->dtx.DESCRIPCION.view(), "");
}

TEST_F(DataLayer, PeriodControlRowIsLoadedOrCleared) {
  db.exec("INSERT INTO CPR (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, F_CONTROL) VALUES ('Q', '01', '2024', '07', '1', '2024-07-15')");
  HostFixture h(db, dir);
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

TEST(DataLayerOpen, MissingOrForeignDatabasesGiveOneLine) {
  TempDir dir;
  std::string error;
  HostConfig config;
  config.db = dir.file("missing.db");
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_NE(error.find("missing.db"), std::string::npos) << error;
  {
    std::ofstream(dir.file("garbage.db")) << "this is not a database, just some text that is long enough";
  }
  config.db = dir.file("garbage.db");
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_NE(error.find("garbage.db"), std::string::npos) << error;
  TestDb empty(dir, "empty.db");
  empty.exec("DROP TABLE EMP");
  config.db = empty.path;
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_NE(error.find("koru2 init"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace koru2
