// Vacation day counts: the days enjoyed and the working days of the employee's vacation
// periods, with the non-working days taken from the calendar of the employee's class.
#include <cstdint>
#include <string>

#include "content/content.h"
#include "content/trace_lines.h"
#include "content/vacation_steps.h"
#include "platform/decimal/decimal.h"
#include "platform/front/windows.h"
#include "run/run.h"

namespace koru2 {

DayCount count_days(Date leave_start, Date return_day, const RestDayTest& is_rest_day) {
  DayCount count;
  count.days = static_cast<Real>(return_day) - static_cast<Real>(leave_start);
  for (std::int64_t day = 0; day < count.days; ++day) {
    if (is_rest_day(static_cast<Date>(leave_start + day))) ++count.rest_days;
  }
  return count;
}

bool period_is_counted(const VacRecord& period, Long periods) {
  return !(periods > 1 && period.IND_DINERO == "1");
}

DayTotals add_period_days(DayTotals totals, const DayCount& period) {
  totals.working = to_long(period.days - period.rest_days + totals.working);
  totals.enjoyed = to_long(totals.enjoyed + period.days);
  return totals;
}

DayTotals vacation_day_totals(std::span<const VacRecord> periods, const RestDayTest& is_rest_day) {
  DayTotals totals;
  const Long count = static_cast<Long>(periods.size());
  for (const VacRecord& period : periods) {
    if (!period_is_counted(period, count)) continue;
    totals = add_period_days(totals, count_days(period.F_SAL_R, period.F_REG_R, is_rest_day));
  }
  return totals;
}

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

  // A day is a rest day when the calendar holds it for the class.
  HostFile& calendar = host.file(FileId::DNH);
  const DayCount count = count_days(leave_start, leave_end, [&](Date day) {
    host.dnh.clear();
    host.dnh.CLASE = loc.CLASE.view();
    host.dnh.FECHA = day;
    const bool rest_day = calendar.fetch() == 0;
    loc.FCH_CURSOR = day + 1;
    return rest_day;
  });
  loc.DIA_NH = count.rest_days;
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
    if (!period_is_counted(run.gloqvac.buffer.RECORD, st.nrorecordsvac)) continue;
    count_period(run);
    const DayTotals totals = add_period_days({loc.DIA_DF, loc.DIA_H}, {st.dias_c, loc.DIA_NH});
    loc.DIA_DF = totals.enjoyed;
    loc.DIA_H = totals.working;
  }
  trace_day_counts(run);
}

}  // namespace koru2
