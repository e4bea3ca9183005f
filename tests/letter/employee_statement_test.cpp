// The employee statement on a real database: its text byte for byte in both forms, with the
// user's filter and order, the employees it selects, its cut and the stop when it is refused.
#include <string>
#include <vector>

#include "letter_support.h"
#include "run/koru2.h"

namespace koru2::test {
namespace {

// The statement a run hands to EMP under these settings and host values.
struct Case {
  const char* name;
  const char* ignore;  // the "KORU2:IgnorarTNM" setting
  const char* type;
  const char* klass;
  const char* filter;
  const char* order;
  const char* sql;
};

const Case kCases[] = {
    {"ignored", "S", "Q", "01", "", "",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"},
    {"ignored, small s", "s", "Q", "01", "", "",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"},
    {"ignored, a word", "Si", "Q", "01", "", "",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"},
    {"kept", "N", "Q", "01", "", "",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'Q' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "ORDER BY EMP.EMPLEADO"},
    {"kept, values without trailing blanks", "N", "Q  ", "01 ", "", "",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'Q' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "ORDER BY EMP.EMPLEADO"},
    {"kept, empty setting", "", "Q", "01", "", "",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'Q' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "ORDER BY EMP.EMPLEADO"},
    {"kept, blank setting", " S", "Q", "01", "", "",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'Q' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "ORDER BY EMP.EMPLEADO"},
    {"kept, a quote in the value", "N", "O'B", "01", "", "",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'O''B' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "ORDER BY EMP.EMPLEADO"},
    {"filter", "S", "", "", "EMP.AREA = 'VENTAS'  ", "",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' AND EMP.AREA = 'VENTAS' ORDER BY EMP.EMPLEADO"},
    {"blank filter", "S", "", "", "   ", "",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"},
    {"order", "S", "", "", "", "EMP.APELLIDOS DESC,EMP.NOMBRES ",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.APELLIDOS DESC,EMP.NOMBRES"},
    {"blank order", "S", "", "", "", "  ",
     "SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"},
    {"kept, filter and order", "N", "Q", "01", "EMP.AREA <> 'X'", "EMP.NOMBRES",
     " SELECT * FROM EMP  WHERE  EMP.TIPO_NOM  = 'Q' AND  EMP.CLASE_NOM = '01' AND  EMP.ESTADO = ' ' "
     "AND EMP.AREA <> 'X' ORDER BY EMP.NOMBRES"},
};

TEST(EmployeeStatement, TextByteForByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LetterRun f;
    set_setting(f.db, "KORU2:IgnorarTNM", c.ignore);
    const std::string log = f.dir.file("sql.log");
    koru2::Run& run = f.open([&](HostConfig& config) { config.sql_log = log; });
    Host& h = run.host;
    h.glo.TIPO_NOM = c.type;
    h.glo.CLASE_NOM = c.klass;
    h.glo.FILTRADO = c.filter;
    h.glo.ORDEN = c.order;
    read_letter_settings(run);
    issue_employee_statement(run);
    EXPECT_EQ(run.SQL.view(), c.sql);
    EXPECT_EQ(read_file(log), std::string("VSY\tSELECT * FROM VSY\nEMP\t") + c.sql + "\n");
    EXPECT_TRUE(f.app().messages().empty());
  }
}

// Both forms select the employees whose state is empty, the second only those of the host's
// payroll type and class.
TEST(EmployeeStatement, BothFormsSelectEmployeesWithAnEmptyState) {
  struct Selection {
    const char* ignore;
    std::vector<std::string> employees;
  };
  const Selection selections[] = {{"S", {"E1", "E3", "E4"}}, {"N", {"E1"}}};
  for (const Selection& s : selections) {
    SCOPED_TRACE(s.ignore);
    LetterRun f;
    f.db.exec("INSERT INTO EMP (EMPLEADO, TIPO_NOM, CLASE_NOM, ESTADO) VALUES"
              " ('E1', 'Q', '01', ''), ('E2', 'Q', '01', 'R'), ('E3', 'M', '01', ''), ('E4', 'Q', '02', '')");
    koru2::Run& run = f.open();
    run.host.glo.TIPO_NOM = "Q";
    run.host.glo.CLASE_NOM = "01";
    run.loc().IGNORAR_TNM = s.ignore;
    issue_employee_statement(run);
    std::vector<std::string> selected;
    while (run.host.file(FileId::EMP).next() == 0) selected.push_back(run.host.emp.EMPLEADO.str());
    EXPECT_EQ(selected, s.employees);
  }
}

TEST(EmployeeStatement, OrderOfTheHostReplacesTheEmployeeCode) {
  LetterRun f;
  f.db.exec("INSERT INTO EMP (EMPLEADO, APELLIDOS) VALUES ('E1', 'ZAPATA'), ('E2', 'ARIAS'), ('E3', 'MEJIA')");
  koru2::Run& run = f.open();
  run.loc().IGNORAR_TNM = "S";
  run.host.glo.ORDEN = "EMP.APELLIDOS";
  issue_employee_statement(run);
  std::vector<std::string> selected;
  while (run.host.file(FileId::EMP).next() == 0) selected.push_back(run.host.emp.EMPLEADO.str());
  EXPECT_EQ(selected, (std::vector<std::string>{"E2", "E3", "E1"}));
}

// A filter that makes the statement longer than its buffer: the statement is cut to 10039
// characters, the data layer refuses what is left, and the stop's message ends with it.
TEST(EmployeeStatement, LongStatementIsCutAndItsRefusalShowsIt) {
  LetterRun f;
  koru2::Run& run = f.open([](HostConfig& c) { c.on_sql_error = StopAnswer::Continue; });
  std::string filter = "EMP.AREA IN ('A'";
  while (filter.size() < 10030) filter += ",'A'";
  filter += ")";
  run.host.glo.FILTRADO = filter;
  run.loc().IGNORAR_TNM = "S";
  issue_employee_statement(run);

  const std::string full = "SELECT * FROM EMP WHERE EMP.ESTADO = '' AND " + filter + " ORDER BY EMP.EMPLEADO";
  ASSERT_EQ(run.SQL.size(), 10039u);
  EXPECT_EQ(run.SQL.view(), full.substr(0, 10039));
  ASSERT_EQ(f.app().messages().size(), 1u);
  const std::string& message = f.app().messages()[0];
  ASSERT_GT(message.size(), 10040u);
  EXPECT_EQ(message.substr(message.size() - 10040), " " + full.substr(0, 10039));
}

// A filter with a syntax error, in a whole run, with each answer of the stop dialog.
TEST(EmployeeStatement, RefusedStatementStopsTheRunOrLetsItGoOn) {
  struct Answer {
    StopAnswer answer;
    bool ended;
    std::size_t messages;
  };
  const Answer answers[] = {{StopAnswer::EndApplication, true, 1}, {StopAnswer::Continue, false, 2}};
  const std::string sql = "SELECT * FROM EMP WHERE EMP.ESTADO = '' AND EMP.AREA = = 'X' ORDER BY EMP.EMPLEADO";
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.ended ? "end the application" : "continue");
    LetterDb f;
    Employee e;
    insert(f.db, e);
    HostFixture h(f.db, f.dir, [&](HostConfig& c) { c.on_sql_error = a.answer; });
    h->glo.FILTRADO = "EMP.AREA = = 'X'";
    run_koru2();
    EXPECT_EQ(h->application_ended(), a.ended);
    ASSERT_EQ(h->messages().size(), a.messages);
    const std::string& stop = h->messages()[0];
    ASSERT_GT(stop.size(), sql.size() + 1);
    EXPECT_EQ(stop.substr(stop.size() - sql.size() - 1), " " + sql);
    EXPECT_NE(stop.substr(0, stop.size() - sql.size() - 1), "");  // the data layer's texts come first
    if (!a.ended) {
      // The statement was not handed over, so no employee is read: the run ends as an empty one.
      EXPECT_EQ(h->messages()[1], "Atencion : No se imprimieron CARTAS DE VACACIONES ");
      EXPECT_EQ(h->GLOBALRESPONSE, 2);
    }
  }
}

}  // namespace
}  // namespace koru2::test
