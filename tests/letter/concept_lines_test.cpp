// The settlement concept lines of one employee, on a scripted host and the real report engine:
// the statement, the grouping by concept, the columns, the average salary and the totals.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "letter/letter_data.h"
#include "content/content.h"
#include "layout/letter_layout.h"
#include "run/run.h"

namespace koru2::test {
namespace {

// One settlement movement of the period 01/1/2024/05/1 unless told otherwise.
struct Movement {
  std::string code;
  double hours = 0;
  double value = 0;
  std::string type = "1";
  double base = 0;
  std::string employee = "E001";
  std::string state = "";
  std::string period = "1";
};

// What one printed concept line shows, column by column (texts trimmed), keyed by the label
// of the control that printed it without its question mark.
using Line = std::map<std::string, std::string>;

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Splits the page into concept lines: the items of one band share their top, and an item
// belongs to the visible control whose box starts at or left of it.
std::vector<Line> concept_lines(const Page& page) {
  const ReportLayout& layout = letter_layout();
  const auto band = std::find_if(layout.bands.begin(), layout.bands.end(),
                                 [](const BandDef& b) { return b.number == kConceptLineBand; });
  EXPECT_NE(band, layout.bands.end());
  std::vector<std::pair<std::int32_t, std::string>> columns;  // box left on the page, label
  for (const ControlDef& c : band->controls) {
    if (!c.hidden) columns.emplace_back(layout.detail.x + band->x + c.x, std::string(c.label.substr(1)));
  }
  std::sort(columns.begin(), columns.end());
  std::map<std::int32_t, Line> by_top;
  for (const PageItem& item : page.items) {
    const auto* t = std::get_if<TextItem>(&item);
    if (t == nullptr) continue;
    std::string label = "?";
    for (const auto& [left, name] : columns) {
      if (left <= t->x) label = name;
    }
    by_top[t->y][label] = trim(t->text);
  }
  std::vector<Line> out;
  for (auto& [top, line] : by_top) out.push_back(line);
  return out;
}

class ConceptLines : public ::testing::Test {
 protected:
  TempDir dir;
  LetterData data;
  std::unique_ptr<ScriptedHost> scripted;
  std::unique_ptr<koru2::Run> run;

  void add(const std::vector<Movement>& movements) {
    for (const Movement& m : movements) {
      data.add(FileId::MLQ, {{"TIPO_NOM", "01"}, {"CLASE_NOM", "1"}, {"ANO", "2024"}, {"MES", "05"},
                             {"PERIODO", m.period}, {"EMPLEADO", m.employee}, {"CONCEPTO", m.code},
                             {"HORAS", std::to_string(m.hours)}, {"VALOR", std::to_string(m.value)},
                             {"TIPO_C", m.type}, {"BASE", std::to_string(m.base)}, {"ESTADO", m.state}});
    }
  }
  void add_concept(const std::string& code, const std::string& description) {
    data.add(FileId::CPT, {{"CONCEPTO", code}, {"DESCRIPCION", description}});
  }

  // Opens the host and the report, with the period and the employee of the movements above.
  void start(const std::function<void(ScriptedHost&)>& tweak = {}) {
    scripted = std::make_unique<ScriptedHost>(dir.path);
    script(*scripted, data);
    if (tweak) tweak(*scripted);
    run = std::make_unique<koru2::Run>(*scripted);
    run->rpt().open();
    GloValues& glo = run->host.glo;
    glo.TIPO_NOM = "01";
    glo.CLASE_NOM = "1";
    glo.ANO = "2024";
    glo.MES = "05";
    glo.PRD = "1";
    run->host.emp.EMPLEADO = "E001";
    run->loc().FACTOR = 1;
  }

  std::vector<Line> print() {
    print_concept_lines(*run);
    return concept_lines(run->rpt().current_page());
  }
  LocState& loc() { return run->loc(); }
};

// The statement: pieces joined exactly, values through FNSQLFMT as they are held.
TEST_F(ConceptLines, StatementIsBuiltPieceByPiece) {
  struct Case {
    const char* name;
    const char* type;
    const char* klass;
    const char* year;
    const char* month;
    const char* period;
    const char* employee;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "01", "1", "2024", "05", "1", "E001",
       "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = '01' AND  MLQ.CLASE_NOM = '1' AND  MLQ.ANO = '2024' AND "
       " MLQ.MES = '05' AND  MLQ.PERIODO = '1' AND  MLQ.EMPLEADO = 'E001' AND  MLQ.ESTADO = '' "
       "ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C"},
      {"blanks kept", "01 ", " 1", "2024", "5 ", "2", "E001  ",
       "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = '01 ' AND  MLQ.CLASE_NOM = ' 1' AND  MLQ.ANO = '2024' AND "
       " MLQ.MES = '5 ' AND  MLQ.PERIODO = '2' AND  MLQ.EMPLEADO = 'E001  ' AND  MLQ.ESTADO = '' "
       "ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C"},
      {"quote doubled", "", "", "", "", "", "O'NEIL",
       "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = '' AND  MLQ.CLASE_NOM = '' AND  MLQ.ANO = '' AND "
       " MLQ.MES = '' AND  MLQ.PERIODO = '' AND  MLQ.EMPLEADO = 'O''NEIL' AND  MLQ.ESTADO = '' "
       "ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C"},
  };
  start();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GloValues& glo = run->host.glo;
    glo.TIPO_NOM = c.type;
    glo.CLASE_NOM = c.klass;
    glo.ANO = c.year;
    glo.MES = c.month;
    glo.PRD = c.period;
    run->host.emp.EMPLEADO = c.employee;
    print_concept_lines(*run);
    EXPECT_EQ(run->SQL.view(), c.expected);
    expected.emplace_back(c.expected);
  }
  EXPECT_EQ(scripted->statements(FileId::MLQ), expected);
  EXPECT_TRUE(scripted->messages().empty());
}

// Only the employee's rows of the period with an empty state are read.
TEST_F(ConceptLines, SelectsTheEmployeesMovementsOfThePeriod) {
  add_concept("010", "Sueldo");
  add({{.code = "010", .value = 100},
       {.code = "010", .value = 20, .employee = "O'NEILL"},
       {.code = "010", .value = 4000, .employee = "ONEIL"},
       {.code = "010", .value = 300, .employee = "O'NEIL"},
       {.code = "010", .value = 5, .employee = "O'NEIL", .state = "A"},
       {.code = "010", .value = 7, .employee = "O'NEIL", .period = "2"}});
  start();
  run->host.emp.EMPLEADO = "O'NEIL";
  const auto lines = print();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("GLO:VALOR"), "300");
  EXPECT_EQ(loc().VALOR_T, 300);
}

// A group whose values add up to zero or less prints nothing and adds nothing.
TEST_F(ConceptLines, GroupsAddingToZeroOrLessPrintNothing) {
  add_concept("010", "Sueldo");
  add_concept("020", "Horas extra");
  add_concept("030", "Anticipo");
  add({{.code = "010", .hours = 8, .value = 500},
       {.code = "010", .hours = 4, .value = -500},
       {.code = "020", .hours = 3, .value = -10},
       {.code = "030", .hours = 2, .value = 100, .type = "2"}});
  start();
  const auto lines = print();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("CPT:CONCEPTO"), "030");
  EXPECT_EQ(loc().NRO_LINEAS, 1);
  EXPECT_EQ(loc().HORAS_T, 2);
  EXPECT_EQ(loc().VALOR_T, 0);
  EXPECT_EQ(loc().DEDUC_T, 100);
  EXPECT_EQ(loc().NETO_T, -100);
}

// One concept with several movement types is one group; the sum goes to the column of the
// type of its first row in the statement's order.
TEST_F(ConceptLines, MovementTypesOfOneConceptAreSummedIntoTheFirstRowsColumn) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    long earned;
    long deducted;
  };
  const Case cases[] = {
      {"earning first", "1", "2", 500, 0},
      {"deduction first", "2", "3", 0, 500},
      {"earning sorts first", "3", "1", 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    LetterData case_data;
    case_data.add(FileId::CPT, {{"CONCEPTO", "040"}, {"DESCRIPCION", "Bonificacion"}});
    for (const auto& [value, type] : {std::pair{"300", c.first}, std::pair{"200", c.second}}) {
      case_data.add(FileId::MLQ, {{"TIPO_NOM", "01"}, {"CLASE_NOM", "1"}, {"ANO", "2024"}, {"MES", "05"},
                                  {"PERIODO", "1"}, {"EMPLEADO", "E001"}, {"CONCEPTO", "040"}, {"VALOR", value},
                                  {"TIPO_C", type}});
    }
    ScriptedHost f(case_dir.path);
    script(f, case_data);
    koru2::Run r(f);
    r.rpt().open();
    r.host.glo.TIPO_NOM = "01";
    r.host.glo.CLASE_NOM = "1";
    r.host.glo.ANO = "2024";
    r.host.glo.MES = "05";
    r.host.glo.PRD = "1";
    r.host.emp.EMPLEADO = "E001";
    print_concept_lines(r);
    EXPECT_EQ(r.loc().NRO_LINEAS, 1);
    EXPECT_EQ(r.state.glo.VALOR, c.earned);
    EXPECT_EQ(r.state.glo.VALOR_DED, c.deducted);
    EXPECT_EQ(r.loc().VALOR_T, c.earned);
    EXPECT_EQ(r.loc().DEDUC_T, c.deducted);
    EXPECT_EQ(concept_lines(r.rpt().current_page()).size(), 1u);
  }
}

// The average salary shows on the vacation concept only: the setting and the code compared
// without trailing blanks and in capitals. An empty setting names no concept.
TEST_F(ConceptLines, AverageSalaryOnTheVacationConceptOnly) {
  struct Case {
    const char* name;
    const char* setting;
    const char* code_with_salary;  // null: none
  };
  const Case cases[] = {
      {"same", "VAC", "VAC"},
      {"small letters", "vac", "VAC"},
      {"trailing blanks", "VAC   ", "VAC"},
      {"small letters and blanks", "Vac ", "VAC"},
      {"other concept", "010", "010"},
      {"empty", "", nullptr},
      {"blank", "  ", nullptr},
      {"prefix only", "VA", nullptr},
      {"leading blank", " VAC", nullptr},
  };
  add_concept("010", "Sueldo");
  add_concept("VAC", "Vacaciones");
  add({{.code = "", .value = 10, .base = 900},  // a movement without a concept code
       {.code = "010", .value = 1000, .base = 800},
       {.code = "VAC", .value = 600, .base = 1500.5},
       {.code = "VAC", .value = 100, .type = "2", .base = 7}});
  start();
  loc().FACTOR = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run->rpt().end_page();
    loc().CPTVAC = c.setting;
    loc().NRO_LINEAS = 0;
    const auto lines = print();
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& line : lines) {
      const std::string code = line.count("CPT:CONCEPTO") ? line.at("CPT:CONCEPTO") : "";
      const auto salary = line.find("LOC:SALPRO");
      if (c.code_with_salary != nullptr && code == c.code_with_salary) {
        ASSERT_NE(salary, line.end()) << code;
        EXPECT_EQ(salary->second, code == "VAC" ? "3,001.00" : "1,600.00");
      } else {
        EXPECT_EQ(salary, line.end()) << code;
      }
    }
  }
}

// Values are cut towards zero into their column and the totals; hours add unrounded.
TEST_F(ConceptLines, ValuesAreCutHoursAddUnrounded) {
  add_concept("010", "Sueldo");
  add_concept("020", "Recargo");
  add_concept("030", "Retencion");
  add({{.code = "010", .hours = 7.125, .value = 1234.99},
       {.code = "020", .hours = 0.004, .value = 0.5},
       {.code = "030", .hours = 0, .value = 99.9, .type = "2"}});
  start();
  const auto lines = print();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].at("GLO:VALOR"), "1,234");
  EXPECT_EQ(lines[0].at("GLO:HRS"), "7.13");
  EXPECT_EQ(lines[1].count("GLO:VALOR"), 0u);  // 0.5 cuts to 0: the column prints blank
  EXPECT_EQ(lines[1].count("GLO:HRS"), 0u);    // 0.004 hours show as 0.00: blank
  EXPECT_EQ(lines[2].at("GLO:VALOR_DED"), "99");
  EXPECT_EQ(lines[2].count("GLO:HRS"), 0u);
  EXPECT_EQ(loc().NRO_LINEAS, 3);
  EXPECT_EQ(loc().VALOR_T, 1234);
  EXPECT_EQ(loc().DEDUC_T, 99);
  EXPECT_EQ(loc().NETO_T, 1135);
  EXPECT_DOUBLE_EQ(loc().HORAS_T, 7.129);
  EXPECT_EQ(run->state.glo.HRS.view(), "     0.00");  // the last line's hours as text
}

TEST_F(ConceptLines, EarningAndDeductionGiveTheNet) {
  add_concept("010", "Sueldo");
  add_concept("500", "Aporte salud");
  add({{.code = "010", .hours = 80, .value = 1000, .type = "1"},
       {.code = "500", .value = 300, .type = "2"}});
  start();
  const auto lines = print();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("CPT:CONCEPTO"), "010");
  EXPECT_EQ(lines[0].at("GLO:DESCCPTO"), "Sueldo");
  EXPECT_EQ(lines[0].at("GLO:HRS"), "80.00");
  EXPECT_EQ(lines[0].at("GLO:VALOR"), "1,000");
  EXPECT_EQ(lines[0].count("GLO:VALOR_DED"), 0u);
  EXPECT_EQ(lines[1].at("CPT:CONCEPTO"), "500");
  EXPECT_EQ(lines[1].at("GLO:VALOR_DED"), "300");
  EXPECT_EQ(lines[1].count("GLO:VALOR"), 0u);
  EXPECT_EQ(loc().VALOR_T, 1000);
  EXPECT_EQ(loc().DEDUC_T, 300);
  EXPECT_EQ(loc().NETO_T, 700);
  EXPECT_EQ(loc().HORAS_T, 80);
  EXPECT_EQ(run->state.glo.NETO, 0);  // the line's net is never set
  EXPECT_EQ(run->host.glo.W_CONCEPTO.view(), "500");  // the last group's code stays
}

TEST_F(ConceptLines, NoRowGivesNoLineAndZeroTotals) {
  add({{.code = "010", .value = 1000, .employee = "E002"}});
  start();
  loc().HORAS_T = 5;  // left from an earlier letter
  loc().VALOR_T = 5;
  loc().DEDUC_T = 5;
  loc().NETO_T = 5;
  EXPECT_TRUE(print().empty());
  EXPECT_TRUE(run->rpt().current_page().items.empty());
  EXPECT_EQ(loc().NRO_LINEAS, 0);
  EXPECT_EQ(loc().HORAS_T, 0);
  EXPECT_EQ(loc().VALOR_T, 0);
  EXPECT_EQ(loc().DEDUC_T, 0);
  EXPECT_EQ(loc().NETO_T, 0);
}

// A concept missing from CPT still prints, with blank code and description.
TEST_F(ConceptLines, MissingConceptPrintsBlankCodeAndDescription) {
  add_concept("010", "Sueldo");
  add({{.code = "010", .value = 1000}, {.code = "999", .hours = 1.5, .value = 250}});
  start();
  const auto lines = print();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("CPT:CONCEPTO"), "010");
  EXPECT_EQ(lines[1].count("CPT:CONCEPTO"), 0u);
  EXPECT_EQ(lines[1].count("GLO:DESCCPTO"), 0u);
  EXPECT_EQ(lines[1].at("GLO:HRS"), "1.50");
  EXPECT_EQ(lines[1].at("GLO:VALOR"), "250");
  EXPECT_TRUE(run->host.cpt.CONCEPTO.blank());
  EXPECT_EQ(loc().VALOR_T, 1250);
}

// The description is cut to 29 characters.
TEST_F(ConceptLines, DescriptionIsCutTo29Characters) {
  add_concept("010", "Bonificacion extraordinaria por vacaciones");
  add({{.code = "010", .value = 1}});
  start();
  const auto lines = print();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(run->state.glo.DESCCPTO.view(), "Bonificacion extraordinaria p");
  EXPECT_EQ(lines[0].at("GLO:DESCCPTO"), "Bonificacion extraordinaria p");
}

// Each group ends once, the last one too; consecutive calls start from zero, and an employee
// without movements after one with movements prints nothing, whatever the buffer still holds.
TEST_F(ConceptLines, EveryGroupEndsOnceAndEveryCallStartsAfresh) {
  add_concept("010", "Sueldo");
  add_concept("020", "Transporte");
  add({{.code = "010", .hours = 8, .value = 100},
       {.code = "010", .hours = 8, .value = 100},
       {.code = "020", .value = 50},
       {.code = "020", .value = 25},
       {.code = "010", .value = 70, .employee = "E002"}});
  start();
  auto lines = print();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("GLO:VALOR"), "200");
  EXPECT_EQ(lines[0].at("GLO:HRS"), "16.00");
  EXPECT_EQ(lines[1].at("GLO:VALOR"), "75");
  EXPECT_EQ(loc().NRO_LINEAS, 2);
  EXPECT_EQ(loc().VALOR_T, 275);

  run->rpt().end_page();
  run->host.emp.EMPLEADO = "E003";
  loc().NRO_LINEAS = 0;
  EXPECT_TRUE(print().empty());
  EXPECT_EQ(loc().NRO_LINEAS, 0);
  EXPECT_EQ(loc().VALOR_T, 0);

  run->host.emp.EMPLEADO = "E002";
  lines = print();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("GLO:VALOR"), "70");
  EXPECT_EQ(loc().NRO_LINEAS, 1);
  EXPECT_EQ(loc().VALOR_T, 70);
  EXPECT_EQ(loc().HORAS_T, 0);
}

}  // namespace
}  // namespace koru2::test
