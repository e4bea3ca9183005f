// The employee statement on a real database: the employees each of its forms selects, in the
// host's order.
#include <string>
#include <vector>

#include "apphost/letter_run.h"
#include "content/content.h"

namespace koru2::test {
namespace {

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

}  // namespace
}  // namespace koru2::test
