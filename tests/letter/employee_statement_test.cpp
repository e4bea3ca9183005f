// The employee statement: its text byte for byte in both forms, with the user's filter and
// order, its cut and the stop when it is refused. (The employees each form selects on a real
// database are the reference host's tests.)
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
    set_setting(f.data, "KORU2:IgnorarTNM", c.ignore);
    koru2::Run& run = f.open([&](ScriptedHost& host) { host.answer(FileId::EMP, c.sql, {}); });
    Host& h = run.host;
    h.glo.TIPO_NOM = c.type;
    h.glo.CLASE_NOM = c.klass;
    h.glo.FILTRADO = c.filter;
    h.glo.ORDEN = c.order;
    read_letter_settings(run);
    issue_employee_statement(run);
    EXPECT_EQ(run.SQL.view(), c.sql);
    EXPECT_EQ(f.app().statements(FileId::VSY), std::vector<std::string>{"SELECT * FROM VSY"});
    EXPECT_EQ(f.app().statements(FileId::EMP), std::vector<std::string>{c.sql});
    EXPECT_TRUE(f.app().messages().empty());
  }
}

// A filter that makes the statement longer than its buffer: the statement is cut to 10039
// characters, the data layer refuses what is left, and the stop's message ends with it.
TEST(EmployeeStatement, LongStatementIsCutAndItsRefusalShowsIt) {
  LetterRun f;
  koru2::Run& run = f.open([](ScriptedHost& host) { host.recorded_windows().stop_answer = StopAnswer::Continue; });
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
    insert(f.data, e);
    BoundHost h(f.data, f.dir, [&](ScriptedHost& host) {
      host.recorded_windows().stop_answer = a.answer;
      host.refuse(FileId::EMP, sql, "near \"=\": syntax error", "(EMP)");
    });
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
