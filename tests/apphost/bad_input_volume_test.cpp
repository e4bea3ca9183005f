// More than a letter usually holds: thousands of filter criteria, an employee with 500
// vacation records, 300 concept lines running over many pages. The runs complete and print
// everything the letter holds room for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apphost/bad_input_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;

TEST_F(BadInput, ThousandsOfFilterCriteria) {
  db.exec("UPDATE EMP SET AREA = 'V', DEPTO = 'B';"
          "INSERT INTO DTS (TABLA, CODIGO, DESCRIPCION) VALUES ('Area', 'V', 'VENTAS'), ('Depto', 'B', 'BODEGA')");
  const Letters l = run([](Host& h) {
    // Only the first two names give output: i = 0, 1 and 4 yield the expected "Area", "Depto",
    // "Area" run, so the unknown and the empty name in between must add neither text nor an extra
    // comma.
    const char* names[] = {"Area", "Departamento", "no such criterion", ""};
    for (int i = 0; i < 5000; ++i) {
      h.glo.QCL.buffer.LONG = i;
      h.glo.QCL.buffer.NAME = names[i % 4];
      h.glo.QCL.add();
    }
  });
  expect_letters(l);
  EXPECT_TRUE(l.shows("Area : VENTAS,Depto : BODEGA,Area : VENTAS"));
  EXPECT_LE(l.longest_text(), 255u);
}

TEST_F(BadInput, AnEmployeeWith500VacationRecords) {
  std::string rows;
  // Starts at 2 because E1 already has one record: the 499 rows added here bring the traced count
  // to 500.
  for (int cns = 2; cns <= 500; ++cns) {
    if (!rows.empty()) rows += ",";
    // Years run from 1502 to 2000, so no two added rows share a year or a sequence; every third
    // one has IND_DINERO set.
    rows += fmt::format("('E1', {}, {}, '2024-03-15', '2024-07-01', '2024-07-03', 1, '1', '{}')", 1500 + cns, cns,
                        cns % 3 == 0 ? "1" : "0");
  }
  db.exec("INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_P, ESTADO, IND_DINERO) VALUES " + rows);
  const Letters l = run();
  expect_letters(l);
  EXPECT_TRUE(l.shows("PEREZ ANA"));
  EXPECT_THAT(l.trace, HasSubstr("nrorecordsvac# 500"));
}

TEST_F(BadInput, ThreeHundredConceptLinesOverManyPages) {
  std::string concepts, movements;
  for (int k = 1; k <= 300; ++k) {
    if (k > 1) {
      concepts += ",";
      movements += ",";
    }
    concepts += fmt::format("('C{:03d}', 'CONCEPTO {:03d}')", k, k);
    // Amounts grow from 1000 to 300000, and every fifth concept gets TIPO_C '2', so both kinds of
    // line are mixed throughout the list.
    movements += fmt::format("('Q', '01', 'E1', 'C{:03d}', 1, {}, '{}')", k, 1000 * k, k % 5 == 0 ? "2" : "1");
  }
  db.exec("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES " + concepts + ";"
          "INSERT INTO MLQ (TIPO_NOM, CLASE_NOM, EMPLEADO, CONCEPTO, HORAS, VALOR, TIPO_C) VALUES " + movements);
  const Letters l = run();
  // The checks of expect_letters are spelled out because the page count is not fixed here, only
  // bounded from below.
  EXPECT_EQ(l.response, 1);
  EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
  EXPECT_TRUE(l.messages.empty()) << ::testing::PrintToString(l.messages);
  EXPECT_TRUE(l.tmp_empty);
  EXPECT_GT(l.pages.size(), 4u);
  // Every concept once, in order, across the pages.
  std::vector<std::string> seen;
  for (const PageContent& page : l.pages) {
    for (const std::string& t : page.texts) {
      if (t.rfind("CONCEPTO ", 0) == 0) seen.push_back(t);
    }
  }
  // Stops the test on a mismatch, since the loop below indexes 300 entries; it also ensures that
  // pages.back() has a page to return.
  ASSERT_EQ(seen.size(), 300u);
  for (int k = 1; k <= 300; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k - 1)], fmt::format("CONCEPTO {:03d}", k));
  // E3's letter starts on a page after E1's lines.
  EXPECT_TRUE(l.shows("DIAZ EVA"));
  // Compares the whole text, and on the last page only, so E3's name elsewhere does not count.
  bool e3_on_last = false;
  for (const std::string& t : l.pages.back().texts) e3_on_last = e3_on_last || t == "DIAZ EVA";
  EXPECT_TRUE(e3_on_last);
}

}  // namespace
}  // namespace koru2::test
