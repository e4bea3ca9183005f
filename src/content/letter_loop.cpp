// The letter loop. (First cut: the full routine arrives with the letter content.)
#include "content/content.h"
#include "layout/letter_layout.h"
#include "platform/front/windows.h"
#include "run/run.h"

namespace koru2 {

void issue_employee_statement(Run& run) {
  run.SQL = "SELECT * FROM EMP WHERE EMP.ESTADO = " + run.host.FNSQLFMT("") + " ORDER BY EMP.EMPLEADO";
  hand_statement(run, FileId::EMP, run.SQL.view(), true);
}

void letter_routine(Run& run) {
  read_letter_settings(run);
  issue_employee_statement(run);
  next_employee(run);
  if (run.loc().FIN_EMP == 1) {
    run.host.windows().message_box("No se imprimieron CARTAS DE VACACIONES ", "Atencion ", Icon::Question);
    early_return(run, true);
  }
  while (run.loc().FIN_EMP == 0) {
    run.rpt().print_band(kHeaderBand);
    run.rpt().print_band(kBodyBand);
    next_employee(run);
  }
}

void rebuild_filter_description(Run&) {}

}  // namespace koru2
