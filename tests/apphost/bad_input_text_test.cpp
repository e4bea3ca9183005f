// Texts no field can hold and texts that are not proper text: values of 10000 characters in
// names, codes, the company, the filter criteria, the filter and order and the settings;
// invalid UTF-8, zero bytes and characters outside Windows-1252 in the database. Each run ends
// with its documented response and prints the values cut to their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apphost/bad_input_support.h"

namespace koru2::test {
namespace {

const std::string kLong(10000, 'L');
const std::string kLongWord = [] {
  std::string s;
  while (s.size() < 10000) s += "ABCDEFGHIJ";
  return s;
}();

struct Case {
  const char* name;
  std::string sql;                        // run on the database before the run
  std::function<void(Host&)> values;      // host values set before the run
  std::vector<std::string> shown;         // texts the letters show
  Byte response = 1;
  std::size_t pages = 2;
};

void add_criterion(Host& h, const std::string& name) {
  h.glo.QCL.buffer.LONG = 1;
  h.glo.QCL.buffer.NAME = name;
  h.glo.QCL.add();
}

TEST_F(BadInput, ValuesLongerThanEveryField) {
  const std::string L = literal(kLongWord);
  const Case cases[] = {
      {"surnames and names", "UPDATE EMP SET APELLIDOS = " + L + ", NOMBRES = " + L, {},
       {kLongWord.substr(0, 35)}},  // held in 50, printed "s35"
      {"employee code, letters lost with their records", "UPDATE EMP SET EMPLEADO = EMPLEADO || " + L, {},
       {}, 2, 0},
      {"employee code and its records", "UPDATE EMP SET EMPLEADO = EMPLEADO || " + L +
                                            "; UPDATE VAC SET EMPLEADO = substr(EMPLEADO || " + L + ", 1, 20);"
                                            "UPDATE MLQ SET EMPLEADO = substr(EMPLEADO || " + L + ", 1, 20)",
       {}, {"E1ABCDEFGHIJ"}},
      {"cost centre", "UPDATE EMP SET CCOSTO = " + L + "; INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION) VALUES"
                      " ('Ccosto', substr(" + L + ", 1, 20), " + L + ")",
       {}, {kLongWord.substr(0, 30)}},
      {"company from the host", "", [](Host& h) { h.glo.EMPRESA = kLongWord; h.glo.NIT = kLongWord; },
       {kLongWord.substr(0, 40), kLongWord.substr(0, 16)}},  // printed "s40" and "s16"
      {"company of the division", "UPDATE EMP SET DIVISION = 'D1'; INSERT INTO DTS (TABLA, CODIGO, EMPRESA, NIT, LOGO)"
                                  " VALUES ('CIA', 'D1', " + L + ", " + L + ", " + L + ")",
       [](Host& h) { h.glo.TRCINDICECIA = "CIA"; }, {kLongWord.substr(0, 40), kLongWord.substr(0, 16)}},
      {"concept description", "UPDATE CPT SET DESCRIPCION = " + L, {}, {kLongWord.substr(0, 29)}},
      {"filter criteria", "UPDATE EMP SET AREA = 'V'; INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION) VALUES ('Area', 'V', " + L + ")",
       [](Host& h) {
         add_criterion(h, "Area");
         add_criterion(h, kLongWord);
         add_criterion(h, "Area");
       },
       {"Area : ABCDEFGHIJ"}},
      {"settings", "UPDATE VSV SET VALOR = " + L + " WHERE CLAVE NOT IN ('KORU:Debug', 'KORU2:IgnorarTNM')", {},
       {kLongWord.substr(0, 15)}},
      {"a long filter, cut and refused", "",
       [](Host& h) {
         std::string filter;
         while (filter.size() < 10000) filter += "EMP.EMPLEADO <> 'X' AND ";
         h.glo.FILTRADO = filter + "1 = 1";
       },
       {}, 2, 0},
      {"a long order, cut and refused", "",
       [](Host& h) {
         std::string order = "EMP.EMPLEADO";
         while (order.size() < 10000) order += ", EMP.NOMBRES";
         h.glo.ORDEN = order;
       },
       {}, 2, 0},
      {"a long filter that fits", "", [](Host& h) { h.glo.FILTRADO = "EMP.EMPLEADO <> " + literal(kLongWord.substr(0, 9000)); },
       {"PEREZ ANA", "DIAZ EVA"}},
  };
  TestDb fresh(dir, "fresh.db");
  small_staff(fresh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("DELETE FROM EMP; DELETE FROM VAC; DELETE FROM MLQ; DELETE FROM DTS; DELETE FROM VSV; DELETE FROM CPT;"
            "ATTACH DATABASE " + literal(fresh.path) + " AS fresh;"
            "INSERT INTO EMP SELECT * FROM fresh.EMP; INSERT INTO VAC SELECT * FROM fresh.VAC;"
            "INSERT INTO MLQ SELECT * FROM fresh.MLQ; INSERT INTO VSV SELECT * FROM fresh.VSV;"
            "INSERT INTO CPT SELECT * FROM fresh.CPT; DETACH DATABASE fresh");
    if (!c.sql.empty()) db.exec(c.sql);
    const Letters l = run([&](Host& h) {
      h.glo.FILTRADO.clear();
      if (c.values) c.values(h);
    }, [](HostConfig& config) { config.on_sql_error = StopAnswer::Continue; });
    EXPECT_EQ(l.response, c.response);
    EXPECT_FALSE(l.ended);
    EXPECT_EQ(l.pages.size(), c.pages);
    EXPECT_TRUE(l.tmp_empty);
    EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
    for (const std::string& text : c.shown) {
      EXPECT_TRUE(l.shows(text)) << text << " in " << ::testing::PrintToString(l.pages.empty() ? std::vector<std::string>{} : l.pages[0].texts);
    }
    EXPECT_LT(l.longest_text(), 256u);
    EXPECT_FALSE(l.shows(kLongWord.substr(0, 300)));
    EXPECT_TRUE(whole_lines_in_order(l.trace, l.trace));
    for (const std::string& line : lines_of(l.trace)) EXPECT_LE(line.size(), 1500u);
  }
}

// Text in the database that is not proper UTF-8, holds zero bytes, or has characters that
// Windows-1252 lacks: each such character prints as "?", a zero byte ends the text.
TEST_F(BadInput, TextThatIsNotProperText) {
  struct TextCase {
    const char* name;
    std::string value;   // an SQL expression for the surnames
    std::string shown;   // the name the letter shows
  };
  const TextCase cases[] = {
      {"invalid UTF-8", "CAST(X'5045C352455A' AS TEXT)", "PE?REZ ANA"},
      {"a lone continuation byte", "CAST(X'50458052455A' AS TEXT)", "PE?REZ ANA"},
      {"an overlong encoding", "CAST(X'5045C0AF52455A' AS TEXT)", "PE??REZ ANA"},
      {"a cut sequence at the end", "CAST(X'504552455AE282' AS TEXT)", "PEREZ? ANA"},
      {"a zero byte", "CAST(X'5045005245' AS TEXT)", "PE ANA"},
      {"outside Windows-1252", "'PE' || char(0x2713) || 'REZ' || char(0x1F600)", "PE?REZ? ANA"},
      {"inside Windows-1252", "'PE' || char(0x20AC) || 'REZ'", "PE\x80REZ ANA"},
      {"control characters", "'PE' || char(9) || char(10) || char(13) || 'REZ'", "PE\t\n\rREZ ANA"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("UPDATE EMP SET APELLIDOS = " + c.value + " WHERE EMPLEADO = 'E1';"
            "UPDATE CPT SET DESCRIPCION = " + c.value + " WHERE CONCEPTO = '001';"
            "UPDATE VSV SET VALOR = " + c.value + " WHERE CLAVE = 'KORU2:CIUDAD'");
    const Letters l = run();
    expect_letters(l);
    EXPECT_TRUE(l.shows(c.shown)) << ::testing::PrintToString(l.pages.empty() ? std::vector<std::string>{} : l.pages[0].texts);
  }
}

}  // namespace
}  // namespace koru2::test
