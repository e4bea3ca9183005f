// Numbers and dates no letter expects: blank, garbage and out-of-calendar dates, dates stored
// as numbers, negative and huge amounts, zero divisors; and a database made without the NOT
// NULL defaults, whose columns read NULL. Each run ends with its documented response; a number
// too wide for its picture keeps all its digits, never "#".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "apphost/bad_input_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Case {
  const char* name;
  std::string sql;                 // run on the small staff's database before the run
  std::vector<std::string> shown;  // texts the letters show
  Byte response = 1;
  std::size_t pages = 2;
};

// Only E1's vacation record changes; E3 keeps a plain letter.
std::string vac(const std::string& set) { return "UPDATE VAC SET " + set + " WHERE EMPLEADO = 'E1'"; }
std::string mlq(const std::string& set) { return "UPDATE MLQ SET " + set + " WHERE EMPLEADO = 'E1' AND CONCEPTO = '001'"; }

TEST_F(BadInput, DatesThatAreNoDates) {
  const Case cases[] = {
      {"blank leave dates", vac("F_SAL_R = '', F_REG_R = ''"), {}},
      {"blank dates everywhere", vac("F_SAL_P = '', F_REG_P = '', F_SAL_R = '', F_REG_R = ''"), {}},
      {"garbage", vac("F_SAL_R = 'abc', F_REG_R = 'xyz'"), {}},
      {"month 13, day 45", vac("F_SAL_R = '2024-13-45', F_REG_R = '2024-00-00'"), {}},
      {"30 February", vac("F_SAL_R = '2024-02-30', F_REG_R = '2023-02-29'"), {}},
      {"a date with a time", vac("F_SAL_R = '2024-07-01T08:00:00', F_REG_R = '2024-07-16 17:00'"), {"16.07.2024"}},
      {"return before leave", vac("F_SAL_R = '2024-07-16', F_REG_R = '2024-07-01'"), {"16.07.2024"}},
      {"year one", vac("F_SAL_P = '0001-01-01', F_SAL_R = '0001-01-01', F_REG_R = '0001-01-20'"), {}},
      {"year 9999", vac("F_SAL_P = '9999-12-31', F_SAL_R = '9999-12-01', F_REG_R = '9999-12-31'"), {}},
      {"dates stored as numbers", vac("F_SAL_P = 20240315, F_SAL_R = 2147483647, F_REG_R = -2147483648"), {}},
      {"dates stored as huge numbers", vac("F_SAL_P = 9223372036854775807, F_SAL_R = -9223372036854775807, F_REG_R = 1e300"), {}},
      {"a calendar of garbage", "INSERT INTO DNH (CLASE, FECHA) VALUES ('01', 'abc'), ('01', ''), ('01', '9999-99-99'), ('01', 20240702)", {}},
      {"a salary history of garbage",
       "INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('E1', 'abc', 1), ('E1', '', 2), ('E1', '9999-12-31', 3)", {}},
      {"a period control date of garbage", "INSERT INTO CPR (F_CONTROL) VALUES ('2024-99-99')", {}},
  };
  TestDb fresh(dir, "fresh.db");
  small_staff(fresh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("DELETE FROM VAC; DELETE FROM DNH; DELETE FROM HSL; DELETE FROM CPR; ATTACH DATABASE " + literal(fresh.path) +
            " AS fresh; INSERT INTO VAC SELECT * FROM fresh.VAC; INSERT INTO DNH SELECT * FROM fresh.DNH;"
            "INSERT INTO HSL SELECT * FROM fresh.HSL; DETACH DATABASE fresh");
    db.exec(c.sql);
    const Letters l = run([](Host& h) { static_cast<AppHost&>(h).load_period_control(); });
    EXPECT_EQ(l.response, c.response);
    EXPECT_FALSE(l.ended);
    EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
    EXPECT_LE(l.pages.size(), c.pages);
    EXPECT_TRUE(l.tmp_empty);
    for (const std::string& text : c.shown) EXPECT_TRUE(l.shows(text)) << text;
  }
}

// A date that spans the calendar: the day counts walk every day of the leave, and must get
// through millions of them.
TEST_F(BadInput, ALeaveAcrossTheWholeCalendar) {
  db.exec(vac("F_SAL_P = '0001-01-01', F_SAL_R = '0001-01-01', F_REG_R = '9999-12-31'"));
  const Letters l = run();
  EXPECT_EQ(l.response, 1);
  EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
  EXPECT_TRUE(l.tmp_empty);
  ASSERT_EQ(l.pages.size(), 2u);
  EXPECT_TRUE(l.shows("31.12.9999"));
  EXPECT_TRUE(l.shows("3,652,058")) << "3652058 days are wider than the picture n6 and keep their digits";
  EXPECT_THAT(l.trace, HasSubstr("dias_c$ 3652058"));
}

TEST_F(BadInput, NumbersTooLargeOrNegative) {
  // Earnings are held in a long, which saturates; hours and the salary are reals, taken to 15
  // significant digits.
  const std::string long_max = "2,147,483,647";
  std::string huge = "1";
  for (int i = 0; i < 100; ++i) huge += ",000";
  const Case cases[] = {
      {"huge value", mlq("VALOR = 1e300"), {long_max}},
      {"huge negative value", mlq("VALOR = -1e300"), {}},
      {"huge hours", mlq("HORAS = 1e300"), {huge + ".00"}},
      {"huge negative hours", mlq("HORAS = -1e300"), {}},
      {"infinite value", mlq("VALOR = 1e999, HORAS = -1e999"), {long_max}},
      {"huge base", mlq("BASE = 1e300"), {}},
      {"values just over a long", mlq("VALOR = 2147483648") + "; " + mlq("HORAS = 2147483648"), {long_max, "2,147,483,648.00"}},
      {"huge integers", mlq("VALOR = 9223372036854775807, HORAS = -9223372036854775808"), {long_max, "-9,223,372,036,854,780,000.00"}},
      {"text for a number", mlq("VALOR = 'abc', HORAS = '1e5x'"), {}},
      {"huge salary", "INSERT INTO TNM (TIPO_NOM, MULTIPLICADOR, DIVISOR_1, DIVISOR_2) VALUES ('Q', 1, 1, 1);"
                      "UPDATE HSL SET SALARIO = 1e300", {huge}},
      {"zero divisors", "INSERT INTO TNM (TIPO_NOM, MULTIPLICADOR, DIVISOR_1, DIVISOR_2) VALUES ('Q', 1e300, 0, 0)", {}},
      {"tiny divisors", "INSERT INTO TNM (TIPO_NOM, MULTIPLICADOR, DIVISOR_1, DIVISOR_2) VALUES ('Q', 1e300, 1e-300, 1e-300)", {}},
      {"huge factor", "INSERT INTO TNM (TIPO_NOM, MULTIPLICADOR, DIVISOR_1, DIVISOR_2) VALUES ('Q', 1, 1, 1);"
                      "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES ('', -1e300)", {}},
      {"huge vacation days", vac("DIAS_P = 1e300, DIAS_T = -1e300, DIAS_VAC = 1e300, DIAS_DINERO = -1e300"), {}},
      {"huge money days", vac("IND_DINERO = '1', DIAS_DIN = 1e300, DIAS_DINERO = 1e300"), {}},
      {"huge year and sequence", vac("ANO = 9223372036854775807, CNS = -9223372036854775808"), {}},
  };
  TestDb fresh(dir, "fresh.db");
  small_staff(fresh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("DELETE FROM VAC; DELETE FROM MLQ; DELETE FROM HSL; DELETE FROM TNM; DELETE FROM FAC; ATTACH DATABASE " +
            literal(fresh.path) + " AS fresh; INSERT INTO VAC SELECT * FROM fresh.VAC; INSERT INTO MLQ SELECT * FROM fresh.MLQ;"
            "INSERT INTO HSL SELECT * FROM fresh.HSL; DETACH DATABASE fresh");
    db.exec(c.sql);
    const Letters l = run();
    EXPECT_EQ(l.response, c.response);
    EXPECT_FALSE(l.ended);
    EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
    EXPECT_EQ(l.pages.size(), c.pages);
    EXPECT_TRUE(l.tmp_empty);
    for (const std::string& text : c.shown) {
      EXPECT_TRUE(l.shows(text)) << text << " in " << ::testing::PrintToString(l.pages.empty() ? std::vector<std::string>{} : l.pages[0].texts);
    }
    // No amount is ever hidden behind "#".
    for (const PageContent& page : l.pages) {
      for (const std::string& t : page.texts) EXPECT_THAT(t, Not(HasSubstr("#")));
    }
  }
}

TEST_F(BadInput, NullsInADatabaseWithoutDefaults) {
  // The schema without its NOT NULL defaults, in a database of its own: every column a row
  // does not give reads NULL.
  TestDb nulls(dir, "nulls.db");
  std::filesystem::remove(nulls.path);
  std::string sql;
  for (const auto& row : rows_of(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL")) {
    sql += std::regex_replace(row[0], std::regex(R"(NOT NULL DEFAULT ('[^']*'|[-0-9.]+))"), "") + ";\n";
  }
  ASSERT_THAT(sql, Not(HasSubstr("NOT NULL")));
  nulls.exec(sql);
  nulls.exec(
      // Rows that give only their keys and what makes a letter; everything else is NULL.
      // The statements compare the state with a blank, which NULL is not: only E1 is selected.
      "INSERT INTO EMP (EMPLEADO, ESTADO) VALUES ('E1', ''), ('E2', NULL), (NULL, '');"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_R, F_REG_R, ESTADO) VALUES ('E2', 2024, 1, '2024-07-01', '2024-07-16', '1');"
      "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_R, F_REG_R, ESTADO) VALUES ('E1', 2024, 1, '2024-07-01', '2024-07-16', '1'),"
      " ('E1', NULL, NULL, NULL, NULL, '1'), (NULL, NULL, NULL, NULL, NULL, NULL);"
      "INSERT INTO MLQ (EMPLEADO) VALUES ('E1'), (NULL);"
      "INSERT INTO MLQ (EMPLEADO, CONCEPTO, TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, ESTADO, VALOR, TIPO_C) VALUES"
      " ('E1', '001', '', '', '', '', '', '', 1000, NULL);"
      "INSERT INTO CPT (CONCEPTO) VALUES ('001'), (NULL);"
      "INSERT INTO DTS (TABLA, CODIGO) VALUES ('Ccosto', NULL), (NULL, NULL);"
      "INSERT INTO DNH (CLASE, FECHA) VALUES (NULL, NULL), ('', '2024-07-07');"
      "INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('E1', '2024-01-01', NULL), ('E1', NULL, NULL);"
      "INSERT INTO TNM (TIPO_NOM) VALUES (NULL), ('');"
      "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES (NULL, NULL), ('', NULL);"
      "INSERT INTO VSY (MANEJO_VAC) VALUES ('C'), (NULL);"
      "INSERT INTO CPR (TIPO_NOM) VALUES (NULL);"
      "INSERT INTO VSV (CLAVE, VALOR) VALUES ('KORU2:IgnorarTNM', 'S'), ('KORU:Debug', '1'), ('KORU2:CIUDAD', NULL),"
      " ('RPT:Logo', NULL), (NULL, NULL)");
  db.path = nulls.path;
  const Letters l = run([](Host& h) {
    h.glo.TIPO_NOM.clear();
    h.glo.CLASE_NOM.clear();
    static_cast<AppHost&>(h).load_period_control();
  });
  EXPECT_EQ(l.response, 1);
  EXPECT_FALSE(l.ended);
  EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
  EXPECT_TRUE(l.messages.empty()) << ::testing::PrintToString(l.messages);
  EXPECT_EQ(l.pages.size(), 1u);
  EXPECT_TRUE(l.shows("E1"));
  EXPECT_TRUE(l.tmp_empty);
}

}  // namespace
}  // namespace koru2::test
