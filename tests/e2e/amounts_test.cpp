// Amounts wider than their pictures on whole letters: salaries of ten million and more, as a
// large payroll has them, print with every digit in the PDF; no letter holds a "#".
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

TEST(Amounts, SalariesOfTenMillionAndMorePrintWhole) {
  Dir dir;
  const Db db{dir.file("demo.db")};
  ASSERT_EQ(koru2({"demo", "--db", db.path}, dir).status, 0);
  // Every salary and base ten times the demo's: the averages of most letters pass ten million.
  // Two employees get amounts chosen to the cent: an average (the vacation concept's base by
  // the salary type's factor, 1.0 for FIJO) and a monthly salary past a thousand million.
  db.exec("UPDATE HSL SET SALARIO = SALARIO * 10; UPDATE MLQ SET BASE = BASE * 10;"
          "UPDATE EMP SET TIPO_SAL = 'FIJO' WHERE EMPLEADO = '1001';"
          "UPDATE MLQ SET BASE = 12345678.9 WHERE EMPLEADO = '1001' AND CONCEPTO = '105';"
          "UPDATE HSL SET SALARIO = 1234567890 WHERE EMPLEADO = '1002'");
  ASSERT_EQ(db.value("SELECT VALOR FROM VSV WHERE CLAVE = 'KORU2:CpotVac'"), "105");
  ASSERT_EQ(db.value("SELECT FACTOR FROM FAC WHERE TIPO_SAL = 'FIJO'"), "1.0");
  const Result r = koru2({"run", "--output", "cartas.pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> pages = pdf_pages(dir.file("cartas.pdf"), dir);
  ASSERT_FALSE(pages.empty());
  std::string text;
  for (const std::string& p : pages) text += p;
  EXPECT_THAT(text, Not(HasSubstr("#")));

  // Averages of ten million or more, with their cents, on many letters.
  static const std::regex wide_average(R"(\b\d{2,3},\d{3},\d{3}\.\d\d\b)");
  const auto averages = std::distance(std::sregex_iterator(text.begin(), text.end(), wide_average), std::sregex_iterator());
  EXPECT_GE(averages, 10) << text;
  const auto letter_of = [&](const std::string& code) {
    for (const std::string& p : pages)
      if (std::regex_search(p, std::regex("Señor\\(a\\) :\n.+? {2,}" + code + " "))) return p;
    return std::string();
  };
  EXPECT_THAT(letter_of("1001"), HasSubstr("12,345,678.90"));
  EXPECT_TRUE(std::regex_search(letter_of("1002"), std::regex(R"(Salario Mensual +1,\d{3},\d{3},\d{3}\n)")))
      << letter_of("1002");
}

}  // namespace
}  // namespace koru2::e2e
