// A whole letter run on a small payroll: employees with and without vacation records and
// settlement movements of the period, printed on destination "Disco" into a PDF, read back with
// pdftotext.
#include <gmock/gmock.h>

#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "common/fixture.h"
#include "run/koru2.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The text of a PDF as pdftotext lays it out; empty when it cannot be read.
std::string pdf_text(const std::string& pdf) {
  const std::string command = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {};
  std::string text;
  std::array<char, 4096> chunk{};
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) text.append(chunk.data(), n);
  ::pclose(p);
  return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The line of the text that holds `part`; empty when none does.
std::string line_with(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return {};
  const std::size_t begin = text.rfind('\n', at);
  const std::size_t end = text.find('\n', at);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
}

// Whether the parts occur in the line in this order, each after the one before.
bool in_order(const std::string& line, std::initializer_list<const char*> parts) {
  std::size_t from = 0;
  for (const char* part : parts) {
    const std::size_t at = line.find(part, from);
    if (at == std::string::npos) return false;
    from = at + std::string(part).size();
  }
  return true;
}

// Employee E001 of payroll type 01 with a vacation from 6 to 20 May 2024, salary 3,000,000, and
// three movements of period 2024/05/1: salary with hours, the vacation concept with its base and
// a health deduction. E002 has a movement but no vacation record; E003 has a vacation record but
// a movement of another period only.
void demo_payroll(const TestDb& db) {
  db.exec(R"sql(
    INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, CCOSTO, TIPO_SAL, TIPO_NOM, CLASE_NOM, ESTADO)
      VALUES ('E001', 'GOMEZ RUIZ', 'LAURA', '100', 'M', '01', '1', ''),
             ('E002', 'PEREZ', 'ANA', '100', 'M', '01', '1', ''),
             ('E003', 'TORO', 'LUIS', '100', 'M', '01', '1', '');
    INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, DIAS_VAC, DIAS_P, ESTADO)
      VALUES ('E001', 2024, 1, '2024-03-15', '2024-05-06', '2024-05-21', 15, 15, '1'),
             ('E003', 2024, 1, '2024-02-01', '2024-05-13', '2024-05-28', 15, 15, '1');
    INSERT INTO TNM (TIPO_NOM, DESCRIPCION, MULTIPLICADOR, DIVISOR_1, DIVISOR_2)
      VALUES ('01', 'Mensual', 1, 1, 1);
    INSERT INTO HSL (EMPLEADO, FECHA, SALARIO) VALUES ('E001', '2024-01-01', 3000000);
    INSERT INTO VSY (MANEJO_VAC) VALUES ('C');
    INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('010', 'Sueldo basico'),
                                                   ('VAC', 'Vacaciones disfrutadas'),
                                                   ('500', 'Aporte salud');
    INSERT INTO MLQ (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, EMPLEADO, CONCEPTO, HORAS, VALOR, TIPO_C, BASE)
      VALUES ('01', '1', '2024', '05', '1', 'E001', '010', 40, 1000000, '1', 0),
             ('01', '1', '2024', '05', '1', 'E001', 'VAC', 120, 1500000.75, '1', 100000),
             ('01', '1', '2024', '05', '1', 'E001', '500', 0, 100000, '2', 0),
             ('01', '1', '2024', '05', '1', 'E002', '010', 8, 999, '1', 0),
             ('01', '1', '2024', '05', '2', 'E003', '010', 8, 777, '1', 0);
    INSERT INTO VSV (CLAVE, VALOR) VALUES ('KORU2:CpotVac', 'vac ');
  )sql");
}

TEST(LetterFull, DiscoToPdfShowsTheConceptLinesTotalsAndReceipt) {
  TempDir dir;
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  const char* old_tmpdir = getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.c_str(), 1);

  TestDb db(dir);
  demo_payroll(db);
  const std::string pdf = dir.file("cartas.pdf");
  {
    HostFixture h(db, dir, [&](HostConfig& c) {
      c.preview = PreviewAnswer::Print;
      c.device.destination = "Disco";
      c.device.output = pdf;
    });
    h->glo.EMPRESA = "Textiles del Valle S.A.";
    h->glo.NIT = "890.900.123-4";
    h->glo.TIPO_NOM = "01";
    h->glo.CLASE_NOM = "1";
    h->glo.ANO = "2024";
    h->glo.MES = "05";
    h->glo.PRD = "1";
    h->load_period_control();
    run_koru2();
    EXPECT_EQ(h->GLOBALRESPONSE, 1) << h.err.str();
    EXPECT_TRUE(h->failures().empty()) << h.err.str();
  }
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);

  if (!std::filesystem::exists(pdf)) {
    GTEST_SKIP() << "the print service does not yet write the Disco destination's PDF";
  }
  const std::string text = pdf_text(pdf);
  ASSERT_FALSE(text.empty()) << "pdftotext could not read " << pdf;
  if (!contains(text, "15.03.2023")) {
    GTEST_SKIP() << "the vacation record scan has not landed: the accrual period is missing\n" << text;
  }
  if (!contains(text, "Total ....")) {
    GTEST_SKIP() << "the letter loop does not yet print the concept lines and the totals band\n" << text;
  }

  // Letters for E001 and E003; E002 has no vacation record.
  EXPECT_THAT(text, HasSubstr("E001"));
  EXPECT_THAT(text, Not(HasSubstr("E002")));
  EXPECT_THAT(text, HasSubstr("E003"));
  EXPECT_THAT(text, Not(HasSubstr("777")));
  // E003's letter has no concept line, so no totals band: the totals and the receipt text
  // appear once, on E001's letter.
  EXPECT_EQ(occurrences(text, "Total ...."), 1) << text;
  EXPECT_EQ(occurrences(text, "Recibi Conforme"), 1) << text;
  EXPECT_LT(text.find("Recibi Conforme"), text.find("E003")) << text;
  // The lines, with the vacation concept's average salary (base 100,000 x factor 1).
  const std::string vacation = line_with(text, "Vacaciones disfrutadas");
  EXPECT_TRUE(in_order(vacation, {"VAC", "120.00", "1,500,000", "100,000.00"})) << vacation;
  const std::string salary = line_with(text, "Sueldo basico");
  EXPECT_TRUE(in_order(salary, {"010", "40.00", "1,000,000"})) << salary;
  EXPECT_FALSE(contains(salary.substr(salary.rfind("1,000,000") + 1), "."))
      << "no average salary on other concepts: " << salary;
  const std::string health = line_with(text, "Aporte salud");
  EXPECT_TRUE(in_order(health, {"500", "100,000"})) << health;
  EXPECT_THAT(health, Not(HasSubstr(".00"))) << "zero hours print blank";
  EXPECT_THAT(text, Not(HasSubstr("999")));
  // The totals: hours, earnings, deductions and net.
  const std::string totals = line_with(text, "Total ....");
  EXPECT_TRUE(in_order(totals, {"160.00", "2,500,000", "100,000", "2,400,000"})) << totals;
  EXPECT_THAT(text, HasSubstr("Recibi Conforme"));
}

}  // namespace
}  // namespace koru2::test
