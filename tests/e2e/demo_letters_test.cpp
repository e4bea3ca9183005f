// The demo's letters printed to a PDF ("Disco"), read back with pdftotext, pdfinfo and
// pdfimages: every letter's fields against the demo database, and each kind of letter the demo
// holds by what makes it that kind.
#include <map>
#include <optional>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

const std::string kD6 = R"((\d\d\.\d\d\.\d{4}))";

// One letter of the PDF: the pages from one "Señor(a) :" to the next.
struct Letter {
  std::string name, code, ccosto, ccosto_text;
  std::string text;     // its pages, joined
  int first_page = 0;   // 1-based
  int pages = 0;
};

std::vector<Letter> split_letters(const std::vector<std::string>& pages) {
  std::vector<Letter> letters;
  static const std::regex addressee(R"(Señor\(a\) :\n(.+?) {2,}(\S+) {2,}(\S+) {2,}(.+?) *\n)");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::smatch m;
    if (std::regex_search(pages[i], m, addressee)) {
      letters.push_back({m[1], m[2], m[3], m[4], pages[i], static_cast<int>(i) + 1, 1});
    } else if (!letters.empty()) {
      letters.back().text += "\f\n" + pages[i];
      ++letters.back().pages;
    } else {
      ADD_FAILURE() << "page " << i + 1 << " belongs to no letter";
    }
  }
  return letters;
}

std::string capture(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string("(none)");
}

long amount(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  return std::stol(digits);
}

// The demo database and its letters, made once for the suite.
class DemoLetters : public ::testing::Test {
 protected:
  static inline Dir* dir = nullptr;
  static inline Db db;
  static inline Result result;
  static inline std::vector<std::string> pages;
  static inline std::vector<Letter> letters;

  static void SetUpTestSuite() {
    dir = new Dir;
    db.path = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", db.path}, *dir).status, 0);
    // The runs here name their options themselves: not the demo's from the koru2.toml it wrote.
    ASSERT_TRUE(std::filesystem::remove(dir->file("koru2.toml")));
    result = koru2(std::vector<std::string>{"run", "--db", db.path} + demo_period() +
                       std::vector<std::string>{"--criterion", "Area", "--criterion", "Departamento",
                                                "--destination", "Disco", "--output", "cartas.pdf",
                                                "--preview", "print", "--trace", "trace.txt"},
                   *dir);
    pages = pdf_pages(dir->file("cartas.pdf"), *dir);
    letters = split_letters(pages);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  static const Letter* letter(const std::string& code) {
    for (const Letter& l : letters)
      if (l.code == code) return &l;
    return nullptr;
  }
};

TEST_F(DemoLetters, RunCompletesWithOneSummaryLine) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "koru2: 23 letters, 24 pages; printed to cartas.pdf (24 pages, 1 copy)\n");
  EXPECT_EQ(pdf_page_count(dir->file("cartas.pdf"), *dir), 24);
  EXPECT_EQ(pages.size(), 24u);
}

// The letters are those of the employees in service with a vacation record in use or paid in
// money, in code order.
TEST_F(DemoLetters, OneLetterForEachEmployeeWithAQualifyingRecord) {
  std::vector<std::string> expected;
  for (const auto& row : db.rows("SELECT EMPLEADO FROM EMP WHERE ESTADO = '' AND EXISTS (SELECT 1 FROM VAC "
                                 "WHERE VAC.EMPLEADO = EMP.EMPLEADO AND (VAC.ESTADO = '1' OR VAC.IND_DINERO = '1')) "
                                 "ORDER BY EMPLEADO"))
    expected.push_back(row[0]);
  std::vector<std::string> printed;
  for (const Letter& l : letters) printed.push_back(l.code);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(printed.size(), 23u);
  // 1005 has only closed records; 1014 is retired.
  EXPECT_EQ(letter("1005"), nullptr);
  EXPECT_EQ(letter("1014"), nullptr);
  EXPECT_EQ(db.value("SELECT count(*) FROM VAC WHERE EMPLEADO = '1005'"), "3");
  EXPECT_EQ(db.value("SELECT ESTADO FROM EMP WHERE EMPLEADO = '1014'"), "R");
  EXPECT_EQ(db.value("SELECT count(*) FROM VAC WHERE EMPLEADO = '1014' AND ESTADO = '1'"), "1");
}

// What every letter shows, checked against the database.
TEST_F(DemoLetters, EveryLetterShowsItsFields) {
  ASSERT_FALSE(letters.empty());
  std::string company, tax_id;  // a division without company data keeps the previous letter's
  for (const Letter& l : letters) {
    SCOPED_TRACE("letter of " + l.code);
    const auto emp = db.rows("SELECT APELLIDOS || ' ' || NOMBRES, CCOSTO, DIVISION, AREA, DEPTO, CLASE_C FROM EMP "
                             "WHERE EMPLEADO = '" + l.code + "'");
    ASSERT_EQ(emp.size(), 1u);
    const auto& e = emp[0];
    EXPECT_EQ(l.name, e[0]);
    EXPECT_EQ(l.ccosto, e[1]);
    const std::string cc_text = db.value(
        "SELECT coalesce((SELECT DESCRIPCION FROM DTS WHERE TABLA = 'Ccosto' AND CODIGO = '" + e[1] + "'), "
        "(SELECT DESCRIPCION FROM DTX WHERE ORIGEN = 'EMP' AND TABLA = 'Ccosto' AND CODIGO = '" + e[1] + "'))");
    EXPECT_EQ(l.ccosto_text, cc_text);

    const auto cia = db.rows("SELECT EMPRESA, NIT FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = '" + e[2] + "'");
    if (!cia.empty()) {
      company = cia[0][0];
      tax_id = cia[0][1];
    }
    const std::string header = l.text.substr(0, l.text.find("Medellín"));
    EXPECT_THAT(header, HasSubstr(company));
    EXPECT_THAT(header, HasSubstr(tax_id));

    EXPECT_TRUE(std::regex_search(l.text, std::regex(R"(Medellín, +Julio12 de 2024\n)"))) << l.text;

    // The sentence and the summary carry the same dates; the last day of leave is the day before
    // the return.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l.text, m, std::regex("periodo causado entre el +" + kD6 + " *\ny el " + kD6 +
                                                        " , a partir del proximo +" + kD6 + " hasta el +" + kD6 +
                                                        R"( \. Debe regresar a sus labores el )" + kD6)))
        << l.text;
    const std::string from = m[1], to = m[2], leave = m[3], last = m[4], back = m[5];
    EXPECT_EQ(d6_text(d6_day(back) - std::chrono::days(1)), last);
    EXPECT_THAT(l.text, HasSubstr("Periodo de Causación : " + from));
    EXPECT_TRUE(std::regex_search(l.text, std::regex("Periodo de Causación : " + from + " +" + to + "\n")));
    EXPECT_TRUE(std::regex_search(l.text, std::regex("Periodo de Vacaciones : " + leave + " +" + last + "\n")));

    // Days enjoyed: the leave's calendar days; working days: less the class's non-working days.
    const int enjoyed = (d6_day(back) - d6_day(leave)).count();
    auto iso = [](const std::string& d6) { return d6.substr(6, 4) + "-" + d6.substr(3, 2) + "-" + d6.substr(0, 2); };
    const int off = std::stoi(db.value("SELECT count(*) FROM DNH WHERE CLASE = '" + e[5] + "' AND FECHA >= '" +
                                       iso(leave) + "' AND FECHA < '" + iso(back) + "'"));
    EXPECT_EQ(capture(l.text, R"(Dias Difrutados : +(\d+))"), std::to_string(enjoyed));
    EXPECT_EQ(capture(l.text, R"(Dias Habiles : +(\d+))"), std::to_string(enjoyed - off));
    EXPECT_NE(capture(l.text, R"(Dias Dinero : +(\d+)\n)"), "(none)");
    // The salary: the latest salary record up to the run's date, by the payroll type's multiplier
    // and divisors and the salary type's factor.
    const std::string salary = db.value(
        "SELECT CAST(round((SELECT SALARIO FROM HSL WHERE HSL.EMPLEADO = EMP.EMPLEADO AND FECHA <= '2024-07-12' "
        "ORDER BY FECHA DESC LIMIT 1) / (DIVISOR_2 * DIVISOR_1) * MULTIPLICADOR * "
        "coalesce((SELECT FACTOR FROM FAC WHERE FAC.TIPO_SAL = EMP.TIPO_SAL), 1)) AS INTEGER) "
        "FROM EMP, TNM WHERE TNM.TIPO_NOM = 'Q' AND EMPLEADO = '" + l.code + "'");
    ASSERT_FALSE(salary.empty());
    EXPECT_EQ(amount(capture(l.text, R"(Salario Mensual +(\d{1,3}(?:,\d{3})*)\n)")), std::stol(salary));
    EXPECT_THAT(l.text, HasSubstr("Concepto        Descripcion"));

    // Concept lines: hours, then earnings or deductions, then the average salary on the vacation
    // concept's line. The totals add them up.
    static const std::regex concept_line(R"(^ *(\d{3}) +(\S.*?) {2,}(.*)$)");
    static const std::regex hours(R"(-?\d+\.\d\d)"), money(R"(-?\d{1,3}(,\d{3})*)");
    int count = 0;
    double hours_sum = 0;
    long money_sum = 0;
    for (const std::string& line : lines(l.text)) {
      std::smatch c;
      if (!std::regex_match(line, c, concept_line)) continue;
      ++count;
      bool amounts = false;
      std::istringstream tokens(c[3].str());
      for (std::string t; tokens >> t;) {
        if (std::regex_match(t, money)) {
          money_sum += amount(t);
          amounts = true;
        } else if (!amounts && std::regex_match(t, hours)) {
          hours_sum += std::stod(t);
        }
      }
    }
    const bool totals = count > 0;
    EXPECT_EQ(contains(l.text, "Total ...."), totals);
    EXPECT_EQ(contains(l.text, "Recibi Conforme"), totals);
    EXPECT_EQ(contains(l.text, "VoBo Director Relaciones Industriales"), totals);
    EXPECT_EQ(contains(l.text, "El suscrito Trabajador hace constar"), totals);
    if (!totals) continue;
    ASSERT_TRUE(std::regex_search(l.text, m, std::regex(R"(Total \.\.\.\. +(\S+) +(\S+) +(\S+) +(\S+)\n)")));
    EXPECT_NEAR(std::stod(m[1]), hours_sum, 0.001);
    EXPECT_EQ(amount(m[2]) + amount(m[3]), money_sum);
    EXPECT_EQ(amount(m[2]) - amount(m[3]), amount(m[4]));
    const std::string area = db.value("SELECT DESCRIPCION FROM DTS WHERE TABLA = 'Area' AND CODIGO = '" + e[3] + "'");
    const std::string depto = db.value("SELECT DESCRIPCION FROM DTS WHERE TABLA = 'Depto' AND CODIGO = '" + e[4] + "'");
    EXPECT_THAT(l.text, HasLine("Area : " + area + ",Depto : " + depto));
  }
}

// Each kind of letter the demo holds, by what makes it that kind.
TEST_F(DemoLetters, EachKindOfLetterShowsWhatMakesIt) {
  struct Kind {
    const char* code;
    const char* what;
    std::vector<std::string> patterns;  // each found in the letter's text
    std::vector<std::string> absent;    // none found
  };
  const Kind kinds[] = {
      {"1001", "ordinary letter; an annulled movement prints no line",
       {"Restrepo Gómez Juan Carlos", R"(entre el +14\.03\.2023 *\ny el 13\.03\.2024 , a partir del proximo +02\.07\.2024 hasta el +18\.07\.2024 \. Debe regresar a sus labores el 19\.07\.2024)",
        R"(Dias Dinero : +0\n)", R"(Dias Difrutados : +17 )", R"(Dias Habiles : +15 )", R"(Salario Mensual +4,200,000\n)",
        R"(\n 001 +Sueldo básico +8\.00 +140,000\n)", R"(\n 105 +Vacaciones disfrutadas +120\.00 +2,380,000 +4,200,000\.00\n)",
        R"(\n 107 +Prima vacacional +700,000\n)", R"(\n 201 +Aporte salud +100,800\n)", R"(\n 202 +Aporte pensión +100,800\n)",
        R"(\n 230 +Fondo de empleados ahorro +63,000\n)", R"(\n 240 +Seguro de vida +18,500\n)",
        R"(Total \.\.\.\. +128\.00 +3,220,000 +283,100 +2,936,900\n)", R"(\nArea : Finanzas,Depto : Contabilidad\n)"},
       {R"(\n 220 )", "Le Restan"}},
      {"1002", "days still to be taken", {R"(\nLe Restan por Tomar de Este Periodo 005 dias\n)"}, {}},
      {"1003", "a period paid in money", {R"(Dias Dinero : +7\n)", R"(Dias Difrutados : +9 )", R"(Dias Habiles : +8 )"}, {}},
      {"1004", "leave across the 20 July holiday",
       {R"(a partir del proximo +15\.07\.2024 hasta el +01\.08\.2024 \. Debe regresar a sus labores el 02\.08\.2024)",
        R"(Dias Difrutados : +18 )", R"(Dias Habiles : +15 )"},
       {}},
      {"1006", "no concept lines in the period", {R"(Dias Habiles : +15 )"},
       {"Total ....", "Recibi Conforme", "Observaciones", "Area :"}},
      {"1007", "concept lines running onto a second page", {R"(Total \.\.\.\. +257\.00 +13,610,000 +2,784,901 +10,825,099\n)"}, {}},
      {"1008", "division 02 with calendar class 02",
       {"Comercializadora del Sur S.A.", "800.654.321-1", R"(Dias Difrutados : +21 )", R"(Dias Habiles : +15 )"}, {}},
      {"1009", "division without company data: the previous letter's company",
       {"Comercializadora del Sur S.A.", "800.654.321-1", "Proyecto nueva sede Cali"}, {"Industrias del Norte"}},
      {"1010", "two periods back to back",
       {R"(Periodo de Causación : 24\.01\.2022 +23\.01\.2024\n)", R"(Periodo de Vacaciones : 01\.07\.2024 +05\.08\.2024\n)",
        R"(Dias Difrutados : +36 )", R"(Dias Habiles : +30 )"},
       {}},
      {"1011", "split leave", {R"(\nLe Restan por Tomar de Este Periodo 002 dias\n)", R"(Dias Habiles : +7 )"}, {}},
      {"1012", "integral salary factor 0.7", {R"(Salario Mensual +16,800,000\n)", R"(\n 002 +Salario integral )",
        R"(\n 105 +Vacaciones disfrutadas +120\.00 +13,600,000 +16,800,000\.00\n)"},  // wider than n12.2b, whole
       {}},
      {"1013", "cost centre described only in DTX", {R"( 9100 +Proyecto ampliación planta\n)"}, {}},
      {"1015", "overtime and its reversal add to 0", {R"(\n 001 +Sueldo básico )"}, {R"(\n 010 )"}},
      {"1016", "record 3 with its indicator: record 2 in the balance", {R"(Dias Habiles : +5 )"}, {"Le Restan"}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::string(k.code) + ": " + k.what);
    const Letter* l = letter(k.code);
    ASSERT_NE(l, nullptr);
    for (const std::string& p : k.patterns) EXPECT_TRUE(std::regex_search(l->text, std::regex(p))) << p << "\n" << l->text;
    for (const std::string& a : k.absent) EXPECT_FALSE(std::regex_search(l->text, std::regex(a))) << a << "\n" << l->text;
  }
}

// The demo's data really is of each kind: the letters above would not show it otherwise.
TEST_F(DemoLetters, DemoDataHoldsTheCases) {
  EXPECT_EQ(db.value("SELECT VALOR FROM VSV WHERE CLAVE = 'KORU2:CpotVac'"), "105");
  EXPECT_EQ(db.value("SELECT F_CONTROL FROM CPR WHERE TIPO_NOM = 'Q' AND CLASE_NOM = '01' AND ANO = '2024' AND "
                     "MES = '07' AND PERIODO = '1'"), "2024-07-01");
  // 1001: three closed periods of earlier years, an annulled movement in the period.
  EXPECT_EQ(db.value("SELECT count(*) FROM VAC WHERE EMPLEADO = '1001' AND ESTADO = '2' AND ANO < 2023"), "3");
  EXPECT_EQ(db.value("SELECT CONCEPTO FROM MLQ WHERE EMPLEADO = '1001' AND ANO = '2024' AND MES = '07' AND "
                     "PERIODO = '1' AND ESTADO = 'A'"), "220");
  // 1004: 20 July is a holiday of its class.
  EXPECT_EQ(db.value("SELECT count(*) FROM DNH WHERE CLASE = '01' AND FECHA = '2024-07-20'"), "1");
  // 1006: the only movement of the period is annulled.
  EXPECT_EQ(db.value("SELECT group_concat(ESTADO) FROM MLQ WHERE EMPLEADO = '1006' AND ANO = '2024' AND MES = '07' "
                     "AND PERIODO = '1'"), "A");
  // 1007: 73 concepts in the period.
  EXPECT_EQ(db.value("SELECT count(DISTINCT CONCEPTO) FROM MLQ WHERE EMPLEADO = '1007' AND ANO = '2024' AND "
                     "MES = '07' AND PERIODO = '1' AND ESTADO <> 'A'"), "73");
  // 1008: class 02 also rests on Saturdays, so its working days differ from class 01's.
  EXPECT_EQ(db.value("SELECT CLASE_C || DIVISION FROM EMP WHERE EMPLEADO = '1008'"), "0202");
  EXPECT_EQ(db.value("SELECT count(*) FROM DNH WHERE CLASE = '01' AND FECHA >= '2024-07-08' AND FECHA < '2024-07-29'"), "4");
  EXPECT_EQ(db.value("SELECT count(*) FROM DNH WHERE CLASE = '02' AND FECHA >= '2024-07-08' AND FECHA < '2024-07-29'"), "6");
  // 1009 and 1013: division 03 has no company data; 1013's cost centre is only in DTX.
  EXPECT_EQ(db.value("SELECT count(*) FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = '03'"), "0");
  EXPECT_EQ(db.value("SELECT count(*) FROM DTS WHERE TABLA = 'Ccosto' AND CODIGO = '9100'"), "0");
  // 1012: integral salary, factor 0.7 of 24,000,000.
  EXPECT_EQ(db.value("SELECT FAC.FACTOR FROM FAC JOIN EMP ON EMP.TIPO_SAL = FAC.TIPO_SAL WHERE EMPLEADO = '1012'"), "0.7");
  EXPECT_EQ(db.value("SELECT max(SALARIO) FROM HSL WHERE EMPLEADO = '1012' AND FECHA <= '2024-07-12'"), "24000000.0");
  // 1015: overtime and its reversal.
  EXPECT_EQ(db.value("SELECT count(*) || ',' || sum(VALOR) FROM MLQ WHERE EMPLEADO = '1015' AND CONCEPTO = '010' AND "
                     "ANO = '2024' AND MES = '07' AND PERIODO = '1'"), "2,0.0");
}

TEST_F(DemoLetters, LongLetterContinuesOnTheNextPage) {
  const Letter* l = letter("1007");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->pages, 2);
  const std::string second = pages[l->first_page];  // the page after its first
  EXPECT_THAT(second, Not(HasSubstr("Señor(a)")));
  EXPECT_THAT(second, Not(HasSubstr("Concepto        Descripcion")));  // nothing repeated at the top
  EXPECT_TRUE(std::regex_search(second, std::regex(R"(^ *\d{3} +\S)")));  // it begins with a concept line
  EXPECT_THAT(second, HasSubstr("Total ...."));
  EXPECT_THAT(second, HasSubstr("Recibi Conforme"));
  int first_lines = 0, second_lines = 0;
  static const std::regex concept_line(R"(^ *\d{3} +\S.*$)");
  for (const std::string& line : lines(pages[l->first_page - 1])) first_lines += std::regex_match(line, concept_line);
  for (const std::string& line : lines(second)) second_lines += std::regex_match(line, concept_line);
  EXPECT_EQ(first_lines + second_lines, 73);
  EXPECT_GT(second_lines, 0);
  // Every other letter fits on its page, and each begins on a page of its own.
  for (const Letter& other : letters) {
    EXPECT_EQ(other.pages, other.code == "1007" ? 2 : 1) << other.code;
  }
}

// The logo of each letter's header, extracted from the PDF: 1009's division has no company data,
// so its letter keeps 1008's logo.
TEST_F(DemoLetters, DivisionWithoutCompanyDataKeepsThePreviousLogo) {
  auto logo = [&](const std::string& code) {
    const Letter* l = letter(code);
    if (!l) return std::string("(no letter)");
    const std::string page = std::to_string(l->first_page);
    const std::string prefix = dir->file("logo" + code);
    const Result r = run({"pdfimages", "-png", "-f", page, "-l", page, dir->file("cartas.pdf"), prefix}, *dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(prefix + "-000.png");
  };
  const std::string norte = logo("1001"), sur = logo("1008");
  ASSERT_FALSE(norte.empty());
  ASSERT_FALSE(sur.empty());
  EXPECT_NE(norte, sur);
  EXPECT_EQ(logo("1009"), sur);
  EXPECT_EQ(logo("1010"), norte);
  EXPECT_EQ(logo("1013"), logo("1012"));
}

// The user's filter and order choose and sort the letters; a first letter whose division has no
// company data shows the host's company, and no logo while none was named.
TEST_F(DemoLetters, UsersFilterAndOrder) {
  struct Case {
    const char* name;
    std::string filter, order;
    std::string first_company, first_tax_id;
  };
  const Case cases[] = {
      {"division without company data", "EMP.DIVISION = '03'", "", "Industrias Andinas S.A.", "890900123-4"},
      {"an area, by surnames downwards", "EMP.AREA = 'LOG'", "EMP.APELLIDOS DESC", "Comercializadora del Sur S.A.",
       "800.654.321-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir->file("sql.txt"));
    std::vector<std::string> args = std::vector<std::string>{"run", "--db", db.path} + demo_period() +
                                    std::vector<std::string>{"--filter", c.filter, "--company", "Industrias Andinas S.A.",
                                                             "--tax-id", "890900123-4", "--output", "filtro.pdf",
                                                             "--trace", "trace.txt", "--sql-log", "sql.txt", "--jobs", "2"};
    if (!c.order.empty()) args = args + std::vector<std::string>{"--order", c.order};
    const Result r = koru2(args, *dir);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> expected;
    for (const auto& row : db.rows("SELECT EMPLEADO FROM EMP WHERE ESTADO = '' AND " + c.filter +
                                   " AND EXISTS (SELECT 1 FROM VAC WHERE VAC.EMPLEADO = EMP.EMPLEADO AND "
                                   "(VAC.ESTADO = '1' OR VAC.IND_DINERO = '1')) ORDER BY " +
                                   (c.order.empty() ? std::string("EMP.EMPLEADO") : c.order)))
      expected.push_back(row[0]);
    const auto chosen = split_letters(pdf_pages(dir->file("filtro.pdf"), *dir));
    std::vector<std::string> printed;
    for (const Letter& l : chosen) printed.push_back(l.code);
    EXPECT_EQ(printed, expected);
    ASSERT_FALSE(chosen.empty());
    EXPECT_THAT(chosen[0].text, HasSubstr(c.first_company + "\n"));
    EXPECT_THAT(chosen[0].text, HasSubstr(c.first_tax_id + "\n"));

    // The statement log: a file label, a tab and the statement, one line each; the employee
    // statement carries the user's filter and order, once for each of the run's two parts.
    const auto log = lines(read_file(dir->file("sql.txt")));
    ASSERT_FALSE(log.empty());
    int employee_statements = 0;
    for (const std::string& line : log) {
      EXPECT_TRUE(std::regex_match(line, std::regex("(VSY|EMP|VAC|MLQ)\tSELECT .*"))) << line;
      if (!line.starts_with("EMP\t")) continue;
      ++employee_statements;
      EXPECT_THAT(line, HasSubstr(c.filter));
      EXPECT_THAT(line, HasSubstr("ORDER BY " + (c.order.empty() ? std::string("EMP.EMPLEADO") : c.order)));
    }
    const int rows = std::stoi(db.rows("SELECT count(*) FROM EMP WHERE ESTADO = '' AND " + c.filter)[0][0]);
    EXPECT_EQ(employee_statements, std::min(rows, 2));
  }
  // No logo was named for the letters of division 03 alone: the PDF holds no image.
  ASSERT_EQ(koru2(std::vector<std::string>{"run", "--db", db.path} + demo_period() +
                      std::vector<std::string>{"--filter", "EMP.DIVISION = '03'", "--output", "sin-logo.pdf", "--trace",
                                               "trace.txt"},
                  *dir)
                .status,
            0);
  EXPECT_EQ(lines(run({"pdfimages", "-list", dir->file("sin-logo.pdf")}, *dir).out).size(), 2u);  // the heading only
}

// Two copies print the pages twice; without criteria the description line stays empty.
TEST_F(DemoLetters, TwoCopiesDoubleThePages) {
  const Result r = koru2(std::vector<std::string>{"run", "--db", db.path} + demo_period() +
                             std::vector<std::string>{"--copies", "2", "--output", "copias.pdf", "--trace", "trace.txt"},
                         *dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pdf_page_count(dir->file("copias.pdf"), *dir), 48);
  const auto twice = pdf_pages(dir->file("copias.pdf"), *dir);
  ASSERT_EQ(twice.size(), 48u);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(twice[i], twice[i + 24]) << "page " << i + 1;
  for (const std::string& page : twice) EXPECT_THAT(page, Not(HasSubstr("Area :")));
  EXPECT_THAT(twice[0], HasSubstr("Recibi Conforme"));
}

}  // namespace
}  // namespace koru2::e2e
