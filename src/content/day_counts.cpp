// Vacation day counts: the days enjoyed and the working days of the employee's vacation
// periods, with the non-working days taken from the calendar of the employee's class.
#include <cstdint>
#include <string>

#include "content/content.h"
#include "content/trace_lines.h"
#include "platform/decimal/decimal.h"
#include "platform/front/windows.h"
#include "run/run.h"

namespace koru2 {

namespace {

// The class whose calendar applies, by the system's vacation-handling indicator. Without an
// indicator the user is told, and the class of the previous employee (if any) stays.
void take_employee_class(Run& run) {
  Host& host = run.host;
  LocState& loc = run.loc();
  if (host.vsy.MANEJO_VAC == "C") {
    loc.CLASE = host.emp.CLASE_C.view();
  } else if (host.vsy.MANEJO_VAC == "E") {
    loc.CLASE = host.emp.CLASE_E.view();
  } else {
    host.windows().message_box("Manejo de Vacaciones NO indicada " + host.emp.EMPLEADO.str(), "",
                               Icon::Information);
  }
}

// Counts the period in the queue's buffer: its days from the leave start up to the day before
// the return, and among them those that the calendar holds for the class.
void count_period(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;
  Host& host = run.host;
  const VacRecord& period = run.gloqvac.buffer.RECORD;

  loc.DIA_NH = 0;
  const Date leave_start = period.F_SAL_R;
  const Date leave_end = period.F_REG_R;
  st.dias_c = static_cast<Real>(leave_end) - static_cast<Real>(leave_start);
  loc.FCH_CURSOR = leave_start;
  trace_period(run);

  HostFile& calendar = host.file(FileId::DNH);
  for (std::int64_t day = 0; day < st.dias_c;) {
    ++day;
    host.dnh.clear();
    host.dnh.CLASE = loc.CLASE.view();
    host.dnh.FECHA = to_long(loc.FCH_CURSOR);
    if (calendar.fetch() == 0) ++loc.DIA_NH;
    loc.FCH_CURSOR += 1;
  }
}

}  // namespace

void count_vacation_days(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;

  take_employee_class(run);

  st.dias_c = 0;
  loc.DIA_NH = 0;
  loc.DIA_H = 0;
  loc.DIA_DF = 0;

  run.gloqvac.buffer.clear();
  run.host.O_VACACI(run.gloqvac);
  const Long periods = static_cast<Long>(run.gloqvac.records());
  st.nrorecordsvac = periods;
  trace_periods_loaded(run);

  for (st.GLOQVAC = 1; st.GLOQVAC <= periods; ++st.GLOQVAC) {
    run.gloqvac.get(static_cast<std::size_t>(st.GLOQVAC));
    // With two or more periods, one paid in money is not counted; a single one always is.
    if (st.nrorecordsvac > 1 && run.gloqvac.buffer.RECORD.IND_DINERO == "1") continue;
    count_period(run);
    loc.DIA_H = to_long(st.dias_c - loc.DIA_NH + loc.DIA_H);
    loc.DIA_DF = to_long(loc.DIA_DF + st.dias_c);
  }
  trace_day_counts(run);
}

}  // namespace koru2
