// The demo database: its reference data and employees, the same contents for the same seed,
// a refused existing file, and the size asked for.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apphost/demo_data.h"
#include "common/fixture.h"
#include "common/matchers.h"

namespace koru2 {
namespace {

using test::TempDir;

// Every row of every table, in table-name and row order, one line a row.
std::string dump(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  std::string out;
  for (const std::string& t : tables) {
    out += "[" + t + "]\n";
    sqlite3_prepare_v2(db, ("SELECT * FROM " + t + " ORDER BY rowid").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        out += (v ? v : "NULL");
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// The first column of the first row of `sql`, as text.
std::string value(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  std::string out = "(error)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    out = "(none)";
    if (sqlite3_step(s) == SQLITE_ROW) {
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out = v ? v : "NULL";
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

std::string make(const TempDir& dir, const std::string& name, int employees, std::uint32_t seed) {
  DemoOptions options;
  options.employees = employees;
  options.seed = seed;
  options.assets_dir = KORU2_SOURCE_DIR "/assets";
  options.logo_folder = options.assets_dir;  // the same rows whatever the file's name
  const std::string path = dir.file(name);
  std::string error;
  EXPECT_TRUE(make_demo_database(path, options, error)) << error;
  return path;
}

TEST(Demo, HoldsTheCompaniesCalendarSettingsAndEmployees) {
  TempDir dir;
  const std::string db = make(dir, "demo.db", 25, 1);
  EXPECT_EQ(value(db, "SELECT count(*) FROM EMP"), "25");
  EXPECT_EQ(value(db, "SELECT group_concat(CODIGO) FROM (SELECT CODIGO FROM DTS WHERE TABLA = 'CIAS' ORDER BY 1)"),
            "01,02");
  EXPECT_NE(value(db, "SELECT count(*) FROM EMP WHERE DIVISION = '03'"), "0");
  for (const char* division : {"01", "02"}) {
    const std::string logo = value(db, std::string("SELECT LOGO FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = '") +
                                           division + "'");
    EXPECT_TRUE(std::filesystem::path(logo).is_absolute()) << logo;
    EXPECT_TRUE(std::filesystem::is_regular_file(logo)) << logo;
  }
  EXPECT_EQ(value(db, "SELECT VALOR FROM VSV WHERE CLAVE = 'KORU2:CpotVac'"), "105");
  EXPECT_EQ(value(db, "SELECT MANEJO_VAC FROM VSY"), "C");
  EXPECT_EQ(value(db, "SELECT F_CONTROL FROM CPR WHERE TIPO_NOM = 'Q' AND CLASE_NOM = '01' AND ANO = '2024' "
                      "AND MES = '07' AND PERIODO = '1'"),
            "2024-07-01");
  // Sundays and the 20 July holiday for both classes, Saturdays for class 02 only.
  EXPECT_EQ(value(db, "SELECT group_concat(CLASE || ' ' || FECHA) FROM (SELECT * FROM DNH WHERE FECHA BETWEEN "
                      "'2024-07-19' AND '2024-07-21' ORDER BY CLASE, FECHA)"),
            "01 2024-07-20,01 2024-07-21,02 2024-07-20,02 2024-07-21");
  EXPECT_EQ(value(db, "SELECT count(*) FROM DNH WHERE CLASE = '02' AND FECHA = '2024-07-13'"), "1");
  EXPECT_EQ(value(db, "SELECT count(*) FROM DNH WHERE CLASE = '01' AND FECHA = '2024-07-13'"), "0");
  // A cost centre held only in DTX.
  EXPECT_EQ(value(db, "SELECT DESCRIPCION FROM DTX WHERE ORIGEN = 'EMP' AND TABLA = 'Ccosto' AND CODIGO = "
                      "(SELECT CCOSTO FROM EMP WHERE EMPLEADO = '1013')"),
            "Proyecto ampliación planta");
  EXPECT_EQ(value(db, "SELECT count(*) FROM DTS WHERE TABLA = 'Ccosto' AND CODIGO = "
                      "(SELECT CCOSTO FROM EMP WHERE EMPLEADO = '1013')"),
            "0");
  // 1005 has no qualifying record; 1006 nothing to settle in the period; 1007 a second page of lines.
  EXPECT_EQ(value(db, "SELECT count(*) FROM VAC WHERE EMPLEADO = '1005' AND (ESTADO = '1' OR IND_DINERO = '1')"), "0");
  const std::string period = "TIPO_NOM = 'Q' AND CLASE_NOM = '01' AND ANO = '2024' AND MES = '07' AND PERIODO = '1' "
                             "AND ESTADO = ''";
  EXPECT_EQ(value(db, "SELECT count(*) FROM MLQ WHERE EMPLEADO = '1006' AND " + period), "0");
  EXPECT_GT(std::stoi(value(db, "SELECT count(DISTINCT CONCEPTO) FROM MLQ WHERE EMPLEADO = '1007' AND " + period)),
            60);
  // 1002 takes 10 of his 15 days.
  EXPECT_EQ(value(db, "SELECT DIAS_P - DIAS_VAC FROM VAC WHERE EMPLEADO = '1002' AND ESTADO = '1'"), "5.0");
}

// The company rows name copies of the logos beside the database (so a moved or installed program
// still finds them), or the folder the options name; never the folder they came from.
TEST(Demo, LogosAreCopiedBesideTheDatabase) {
  TempDir dir;
  auto beside = [&](const std::string& name) {
    DemoOptions options;
    options.employees = 3;
    options.assets_dir = KORU2_SOURCE_DIR "/assets";
    std::string error;
    EXPECT_TRUE(make_demo_database(dir.file(name), options, error)) << error;
    return dir.file(name);
  };
  const std::string db = beside("nomina.db");
  const std::string norte = value(db, "SELECT LOGO FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = '01'");
  const std::string sur = value(db, "SELECT LOGO FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = '02'");
  EXPECT_EQ(norte, dir.file("nomina-logo-norte.png"));
  EXPECT_EQ(sur, dir.file("nomina-logo-sur.png"));
  EXPECT_EQ(test::read_file(norte), test::read_file(KORU2_SOURCE_DIR "/assets/logo-norte.png"));
  EXPECT_EQ(test::read_file(sur), test::read_file(KORU2_SOURCE_DIR "/assets/logo-sur.png"));

  // The demo made again under that name keeps the copies; a file of that name that is not the
  // logo stays as it is and the demo is refused.
  std::filesystem::remove(db);
  EXPECT_EQ(value(beside("nomina.db"), "SELECT LOGO FROM DTS WHERE CODIGO = '01' AND TABLA = 'CIAS'"), norte);
  { std::ofstream(dir.file("mine-logo-sur.png")) << "my picture"; }
  DemoOptions options;
  options.assets_dir = KORU2_SOURCE_DIR "/assets";
  std::string error;
  EXPECT_FALSE(make_demo_database(dir.file("mine.db"), options, error));
  EXPECT_THAT(error, HasSubstr("mine-logo-sur.png exists"));
  EXPECT_EQ(test::read_file(dir.file("mine-logo-sur.png")), "my picture");

  // Pointing into a folder: the logos are named there, nothing is copied.
  options.logo_folder = KORU2_SOURCE_DIR "/assets";
  ASSERT_TRUE(make_demo_database(dir.file("shared.db"), options, error)) << error;
  EXPECT_EQ(value(dir.file("shared.db"), "SELECT LOGO FROM DTS WHERE CODIGO = '01' AND TABLA = 'CIAS'"),
            std::filesystem::path(KORU2_SOURCE_DIR "/assets/logo-norte.png").lexically_normal().string());
  EXPECT_FALSE(std::filesystem::exists(dir.file("shared-logo-norte.png")));

  // Without the logos there is no demo, and one line says why.
  options = DemoOptions{};
  options.assets_dir = dir.file("nowhere");
  EXPECT_FALSE(make_demo_database(dir.file("none.db"), options, error));
  EXPECT_THAT(error, HasSubstr("logo-norte.png is missing"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.db")));
}

TEST(Demo, TheSameSeedGivesTheSameData) {
  TempDir dir;
  const std::string a = dump(make(dir, "a.db", 300, 7));
  const std::string b = dump(make(dir, "b.db", 300, 7));
  const std::string c = dump(make(dir, "c.db", 300, 8));
  EXPECT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

TEST(Demo, RefusesAFileThatIsNotEmpty) {
  TempDir dir;
  const std::string path = dir.file("taken.db");
  { std::ofstream(path) << "notes"; }
  std::string error;
  EXPECT_FALSE(make_demo_database(path, DemoOptions{}, error));
  EXPECT_THAT(error, HasSubstr(path));
  EXPECT_THAT(error, Not(HasSubstr("\n")));
  EXPECT_EQ(test::read_file(path), "notes");
}

TEST(Demo, MakesAsManyEmployeesAsAskedFor) {
  TempDir dir;
  const std::string db = make(dir, "big.db", 1000, 3);
  EXPECT_EQ(value(db, "SELECT count(*) FROM EMP"), "1000");
  EXPECT_EQ(value(db, "SELECT count(*) FROM EMP WHERE TIPO_NOM <> 'Q' OR CLASE_NOM <> '01'"), "0");
  EXPECT_NE(value(db, "SELECT count(DISTINCT EMPLEADO) FROM MLQ"), "0");
}

}  // namespace
}  // namespace koru2
