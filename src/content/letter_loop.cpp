// The letter loop: one letter for every employee the vacation scan finds, with the fields that
// do not come from the vacation computation (name, letter date, cost centre, the company data
// of the employee's division), printed band by band.
#include <string>

#include "content/content.h"
#include "layout/letter_layout.h"
#include "platform/date/day_number.h"
#include "platform/files/file_service.h"
#include "platform/front/printer.h"
#include "platform/front/windows.h"
#include "run/run.h"
#include "run/run_part.h"

namespace koru2 {

namespace {

constexpr std::string_view kMonthNames[12] = {
    "Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
    "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

void set_employee_name(Run& run) {
  const EmpRecord& emp = run.host.emp;
  run.loc().APENMB = std::string(emp.APELLIDOS.trimmed()) + " " + std::string(emp.NOMBRES.trimmed());
}

// The run's date in words, e.g. "Marzo5 de 2024": the month's name, the day and the year as
// plain numbers.
void set_letter_date(Run& run) {
  LocState& loc = run.loc();
  const Ymd date = ymd_of(run.host.glo.FECHA);
  loc.MES_CARTA = date.month;
  loc.NOMBRE_MES.clear();
  if (loc.MES_CARTA >= 1 && loc.MES_CARTA <= 12) loc.NOMBRE_MES = kMonthNames[loc.MES_CARTA - 1];
  loc.FECHA = std::string(loc.NOMBRE_MES.trimmed()) + std::to_string(date.day) + " de " +
              std::to_string(date.year);
}

// The host leaves the cost centre's description in DTS (answer 1) or in DTX (any other answer).
void set_cost_centre(Run& run) {
  Host& h = run.host;
  LocState& loc = run.loc();
  loc.ORIGEN_CC = h.O_TRAEDST_DTX("EMP", h.emp.CCOSTO.view(), "Ccosto");
  loc.CCOSTO = loc.ORIGEN_CC == 1 ? h.dts.DESCRIPCION.view() : h.dtx.DESCRIPCION.view();
}

// The company data of the employee's division. Only non-blank values of a record that is found
// replace what the letter holds, so a division without data shows the previous letter's.
void set_division_data(Run& run) {
  Host& h = run.host;
  LocState& loc = run.loc();
  const std::string_view table = h.glo.TRCINDICECIA.trimmed();
  if (table.empty()) return;
  h.dts.clear();
  h.dts.TABLA = table;
  h.dts.CODIGO = h.emp.DIVISION.view();
  const bool found = h.file(FileId::DTS).fetch() == 0;
  take_over_letter_data(run, found);
  if (!found) return;
  if (!h.dts.EMPRESA.blank()) loc.EMPRESA = h.dts.EMPRESA.view();
  if (!h.dts.LOGO.blank()) loc.LOGO = h.dts.LOGO.view();
  if (!h.dts.NIT.blank()) loc.NIT = h.dts.NIT.view();
  show_logo(run, loc.LOGO.trimmed());
}

// The letter begins on the page its header went onto: the page being filled now.
void note_letter_start(Run& run) {
  const Host& h = run.host;
  PrintBookmark mark;
  mark.page = run.rpt().pages_finished();
  mark.code = h.emp.EMPLEADO.trimmed();
  mark.surnames = h.emp.APELLIDOS.trimmed();
  mark.names = h.emp.NOMBRES.trimmed();
  mark.title = mark.surnames + " " + mark.names + " \x97 " + mark.code;  // an em dash in Windows-1252
  run.letters.push_back(std::move(mark));
}

void print_letter(Run& run) {
  LocState& loc = run.loc();
  set_employee_name(run);
  loc.NRO_LINEAS = 0;
  set_letter_date(run);
  set_cost_centre(run);
  set_division_data(run);

  run.rpt().print_band(kHeaderBand);
  note_letter_start(run);
  run.rpt().print_band(kBodyBand);
  print_concept_lines(run);
  if (loc.NRO_LINEAS > 0) {
    rebuild_filter_description(run);
    run.rpt().print_band(kTotalsBand);
  }
}

}  // namespace

void letter_routine(Run& run) {
  read_letter_settings(run);
  issue_employee_statement(run);
  next_employee(run);
  if (run.loc().FIN_EMP == 1 && says_no_letters(run)) {
    run.host.windows().message_box("No se imprimieron CARTAS DE VACACIONES ", "Atencion ", Icon::Question);
    early_return(run, /*ended_by_letter_routine=*/true);
  }
  while (run.loc().FIN_EMP == 0) {
    print_letter(run);
    next_employee(run);
  }
}

}  // namespace koru2
