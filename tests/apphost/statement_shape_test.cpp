// Values cannot change what a statement does. Every value that enters a statement (the
// employee code, the payroll type and class, the period) is tried with quotes, semicolons,
// comment markers and backslashes: each logged statement is one statement that compiles to
// the same program as with plain values, its constants exactly the values, and the letter
// shows the rows of that employee and period only. The user's filter and order are the host's
// own SQL, but one that holds a second statement or writes is refused at the stop dialog and
// changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "apphost/fault_support.h"
#include "apphost/letter_run.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;

struct Values {
  std::string code, type, klass, year, month, period;
};

struct Case {
  const char* name;
  Values v;  // at most as long as the fields hold: 20, 4, 4, 4, 2 and 2 characters
};

// Plain values, none of them a text found elsewhere in a statement.
const Values kPlain{"EMPL1", "TQ", "CQ", "2024", "07", "P1"};

const Case kCases[] = {
    {"quotes", {"O'BRIEN", "Q'", "'01", "2'24", "'7", "1'"}},
    {"doubled quotes", {"E''1''", "''", "''''", "'''", "''", "''"}},
    {"semicolon and a second statement", {"E1'; DELETE FROM EMP", "';", "1';", ";'", "';", ";"}},
    {"line comment", {"E1' --", "Q'--", "--", "'--", "--", "-'"}},
    {"block comment", {"E1' /* x */", "/*'", "*/", "/**/", "/*", "*/"}},
    {"backslashes", {"E\\'1\\", "\\'", "\\\\", "\\'\\", "\\", "\\'"}},
    {"always true", {"x' OR '1'='1", "' OR", "OR'", "1'=1", "'=", "''"}},
    {"double quotes", {"E\"1\" '", "\"'", "\"", "\"\"", "'\"", "\""}},
};

// The program a statement compiles to, one line per instruction, on a connection of its own.
std::vector<std::vector<std::string>> program(const TestDb& db, const std::string& sql) {
  return rows_of(db, "EXPLAIN " + sql);
}

// Whether the text is exactly one statement: nothing but blanks after the first.
bool one_statement(const TestDb& db, const std::string& sql) {
  sqlite3* h = nullptr;
  sqlite3_open(db.path.c_str(), &h);
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  const bool ok = sqlite3_prepare_v2(h, sql.c_str(), -1, &s, &tail) == SQLITE_OK && s != nullptr;
  sqlite3_finalize(s);
  sqlite3_close(h);
  return ok && std::string(tail).find_first_not_of(" \t\r\n") == std::string::npos;
}

// Rows for one employee: a letter in the period, and next to it rows that a statement whose
// shape a value changed would pick up instead or as well.
void insert_rows(const TestDb& db, const Values& v) {
  db.exec(fmt::format(
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, TIPO_NOM, CLASE_NOM) VALUES ({}, 'PEREZ', 'ANA', {}, {});"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, ESTADO) VALUES"
      " ({}, 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, '1');"
      "INSERT INTO MLQ (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, EMPLEADO, CONCEPTO, VALOR, TIPO_C) VALUES"
      " ({}, {}, {}, {}, {}, {}, '001', 1234567, '1'),"
      " ({}, {}, 'OTRO', {}, {}, {}, '050', 7654321, '1');"
      // Another employee of another payroll, with a letter of their own.
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, TIPO_NOM, CLASE_NOM) VALUES ('ZZ9', 'OTRO', 'EMPLEADO', 'OT', 'OC');"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, ESTADO) VALUES"
      " ('ZZ9', 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', 15, '1');"
      "INSERT INTO MLQ (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, EMPLEADO, CONCEPTO, VALOR, TIPO_C) VALUES"
      " ({}, {}, {}, {}, {}, 'ZZ9', '050', 7654321, '1');"
      "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('001', 'SUELDO'), ('050', 'RECARGO')",
      literal(v.code), literal(v.type), literal(v.klass), literal(v.code), literal(v.type), literal(v.klass),
      literal(v.year), literal(v.month), literal(v.period), literal(v.code), literal(v.type), literal(v.klass),
      literal(v.month), literal(v.period), literal(v.code), literal(v.type), literal(v.klass), literal(v.year),
      literal(v.month), literal(v.period)));
}

// One run over the rows of `v`: the statements it handed to each file, and its pages.
struct Outcome {
  std::map<std::string, std::vector<std::string>> statements;  // by file label
  std::vector<std::string> texts;
  int letters = 0;
};

Outcome run_with(const Values& v) {
  LetterRun f;
  insert_rows(f.db, v);
  set_setting(f.db, "KORU2:IgnorarTNM", "N");
  const std::string log = f.dir.file("sql.log");
  koru2::Run& run = f.open([&](HostConfig& c) { c.sql_log = log; });
  Host& h = run.host;
  h.glo.TIPO_NOM = v.type;
  h.glo.CLASE_NOM = v.klass;
  h.glo.ANO = v.year;
  h.glo.MES = v.month;
  h.glo.PRD = v.period;
  EXPECT_TRUE(f.letters());
  Outcome o;
  for (const std::string& line : lines_of(read_file(log))) {
    const auto tab = line.find('\t');
    o.statements[line.substr(0, tab)].push_back(logged_statement(line.substr(tab + 1)));
  }
  for (const Page& page : f.pages()) {
    for (const std::string& t : texts(page)) o.texts.push_back(t);
  }
  o.letters = run.rpt().band_prints(kHeaderBand);
  // Checked on the database while it holds the rows of `v`.
  for (auto& [label, list] : o.statements) {
    for (const std::string& sql : list) EXPECT_TRUE(one_statement(f.db, sql)) << label << ": " << sql;
  }
  return o;
}

bool has_text(const Outcome& o, const std::string& text) {
  for (const std::string& t : o.texts) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(StatementShape, ValuesStayInsideTheirLiterals) {
  const Outcome plain = run_with(kPlain);
  ASSERT_EQ(plain.letters, 1);
  ASSERT_TRUE(has_text(plain, "SUELDO"));
  ASSERT_FALSE(has_text(plain, "RECARGO"));
  LetterDb schema;  // a database to compile the statements against

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Values& v = c.v;
    const Outcome o = run_with(v);
    // The employee's letter, with the movement of the period and nothing else.
    EXPECT_EQ(o.letters, 1);
    std::string shown = v.code.substr(0, 12);  // the code prints with the picture "s12"
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_TRUE(has_text(o, shown)) << "the letter of " << v.code;
    EXPECT_TRUE(has_text(o, "SUELDO"));
    EXPECT_FALSE(has_text(o, "RECARGO"));
    EXPECT_FALSE(has_text(o, "ZZ9"));

    // The same statements, each compiling to the plain values' program with the values as
    // its constants.
    const std::map<std::string, std::string> to_value = {
        {kPlain.code, v.code},   {kPlain.type, v.type},   {kPlain.klass, v.klass},
        {kPlain.year, v.year},   {kPlain.month, v.month}, {kPlain.period, v.period}};
    ASSERT_EQ(o.statements.size(), plain.statements.size());
    for (const auto& [label, plain_list] : plain.statements) {
      SCOPED_TRACE(label);
      ASSERT_EQ(o.statements.at(label).size(), plain_list.size());
      for (std::size_t i = 0; i < plain_list.size(); ++i) {
        const auto expected = program(schema.db, plain_list[i]);
        const auto got = program(schema.db, o.statements.at(label)[i]);
        ASSERT_EQ(got.size(), expected.size()) << o.statements.at(label)[i];
        for (std::size_t k = 0; k < got.size(); ++k) {
          ASSERT_EQ(got[k].size(), expected[k].size());
          for (std::size_t col = 0; col < got[k].size(); ++col) {
            std::string want = expected[k][col];
            // Column 5 (p4) of a String8 instruction is a constant of the statement.
            if (col == 5 && expected[k][1] == "String8" && to_value.count(want)) want = to_value.at(want);
            EXPECT_EQ(got[k][col], want) << "instruction " << k << " of " << o.statements.at(label)[i];
          }
        }
      }
    }
  }
}

// Filters and orders that try a second statement or a write: refused, the stop dialog shows
// the data layer's words, and the database is as it was.
struct FilterCase {
  const char* name;
  const char* filter;
  const char* order;
};

const FilterCase kFilters[] = {
    {"second statement", "1=1; DELETE FROM EMP", ""},
    {"second statement after a comment", "1=1 /* x */; DELETE FROM EMP", ""},
    {"second statement in the order", "", "EMP.EMPLEADO; DELETE FROM EMP"},
    {"update", "1=1; UPDATE EMP SET NOMBRES = 'X'", ""},
    {"drop", "1=1; DROP TABLE VAC", ""},
    {"attach", "1=1; ATTACH DATABASE 'other.db' AS o", ""},
    {"pragma", "1=1; PRAGMA writable_schema = 1", ""},
};

TEST(StatementShape, AFilterThatWritesIsRefusedAndChangesNothing) {
  for (const FilterCase& c : kFilters) {
    SCOPED_TRACE(c.name);
    for (StopAnswer answer : {StopAnswer::EndApplication, StopAnswer::Continue}) {
      LetterRun f;
      insert_rows(f.db, kPlain);
      set_setting(f.db, "KORU2:IgnorarTNM", "S");
      const auto before = rows_of(f.db, "SELECT * FROM EMP ORDER BY EMPLEADO");
      const auto tables = rows_of(f.db, "SELECT name FROM sqlite_master ORDER BY name");
      koru2::Run& run = f.open([&](HostConfig& config) { config.on_sql_error = answer; });
      run.host.glo.FILTRADO = c.filter;
      run.host.glo.ORDEN = c.order;
      bool ended = false;
      try {
        letter_routine(run);
      } catch (const EndApplication&) {
        ended = true;
      } catch (const EarlyReturn&) {
      }
      EXPECT_EQ(ended, answer == StopAnswer::EndApplication);
      ASSERT_FALSE(f.app().messages().empty());
      EXPECT_THAT(f.app().messages()[0], HasSubstr("(EMP: "));
      f.run.reset();
      f.fixture.reset();
      EXPECT_EQ(rows_of(f.db, "SELECT * FROM EMP ORDER BY EMPLEADO"), before);
      EXPECT_EQ(rows_of(f.db, "SELECT name FROM sqlite_master ORDER BY name"), tables);
      EXPECT_EQ(rows_of(f.db, "SELECT count(*) FROM VAC")[0][0], "2");
    }
  }
}

// A filter the database refuses only while reading (here a function it does not allow) ends
// the run with the database's own words, rather than passing for an empty selection.
TEST(StatementShape, AFilterRefusedWhileReadingIsReported) {
  LetterRun f;
  insert_rows(f.db, kPlain);
  set_setting(f.db, "KORU2:IgnorarTNM", "S");
  koru2::Run& run = f.open([&](HostConfig& config) { config.on_sql_error = StopAnswer::EndApplication; });
  run.host.glo.FILTRADO = "load_extension('libfoo') IS NULL";
  try {
    letter_routine(run);
    ADD_FAILURE() << "the run went on";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("not authorized"));
  }
  EXPECT_TRUE(f.app().messages().empty());
}

}  // namespace
}  // namespace koru2::test
