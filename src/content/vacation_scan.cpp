// The vacation record scan: reads employee rows until one has a qualifying vacation record, and
// leaves in the working state what that employee's letter prints about the vacation.
#include <algorithm>
#include <string>

#include "content/content.h"
#include "content/trace_lines.h"
#include "content/vacation_steps.h"
#include "platform/date/day_number.h"
#include "platform/decimal/decimal.h"
#include "platform/picture/picture.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2 {

bool vacation_row_qualifies(const VacRecord& vac, std::string_view mode, Date control_date) {
  if (same_text(mode, "1")) {
    const Date leave_start = vac.F_SAL_R;
    const Date leave_end = vac.F_REG_R;
    return !vac.ESTADO.blank() && leave_end > control_date && leave_start >= control_date;
  }
  return vac.ESTADO == "1" || vac.IND_DINERO == "1";
}

bool add_balance_key(Queue<QvacEntry>& qvac, Long year, Short sequence) {
  auto before = [](const QvacEntry& a, const QvacEntry& b) {
    return a.ANO != b.ANO ? a.ANO < b.ANO : a.CNS < b.CNS;
  };
  const QvacEntry key{year, sequence};
  const auto at = std::lower_bound(qvac.entries.begin(), qvac.entries.end(), key, before);
  if (at != qvac.entries.end() && at->ANO == year && at->CNS == sequence) return false;
  qvac.entries.insert(at, key);
  return true;
}

std::string remaining_days_sentence(Real balance) {
  if (!(balance > 0)) return {};
  return "Le Restan por Tomar de Este Periodo " + format_picture("n03", balance) + " dias";
}

BalanceDays balance_days(const VacRecord& vac) {
  BalanceDays days;
  days.granted = vac.DIAS_P;
  days.taken = vac.DIAS_T;
  const bool in_force = vac.ESTADO == "1";
  days.enjoyed = in_force ? vac.DIAS_VAC : 0;
  days.paid = in_force ? vac.DIAS_DINERO : 0;
  days.in_money = vac.IND_DINERO == "1";
  if (days.in_money) days.paid = vac.DIAS_DIN;
  return days;
}

Balance add_to_balance(Balance balance, const BalanceDays& record) {
  if (record.in_money) balance.money_days += record.paid;
  balance.days = record.granted - record.taken - record.enjoyed - record.paid + balance.days;
  return balance;
}

Balance vacation_balance(std::span<const VacRecord> records) {
  Balance balance;
  for (const VacRecord& vac : records) balance = add_to_balance(balance, balance_days(vac));
  return balance;
}

namespace {

// The accrual period, the leave dates and the balance keys that one qualifying row adds.
void take_row(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;
  const VacRecord& vac = run.host.vac;

  // A blank planned start (0) takes part in both tests, so it becomes the minimum.
  const Date planned = vac.F_SAL_P;
  if (planned < st.FCHINIV) st.FCHINIV = planned;
  if (planned > st.FCHFINV) st.FCHFINV = planned;
  const Date leave_start = vac.F_SAL_R;
  const Date leave_end = vac.F_REG_R;
  if (leave_start > 0 && leave_start < st.FCHSALR) st.FCHSALR = leave_start;
  if (leave_end > 0 && leave_end > st.FCHREGR) st.FCHREGR = leave_end;

  loc.HAY_VAC = 1;
  trace_qualifying_row(run);

  const Long year = vac.ANO;
  const Short sequence = vac.CNS;
  if (add_balance_key(run.qvac, year, sequence)) trace_own_key_added(run);

  // A later record of a year also brings record 1 of that year into the balance, or record 2
  // when it is marked as an additional period.
  loc.TIPO_VAC = 1;
  if (!vac.INDIAD.blank() && sequence > 1) loc.TIPO_VAC = 2;
  if (sequence > 1 && add_balance_key(run.qvac, year, static_cast<Short>(loc.TIPO_VAC))) {
    trace_second_key_added(run);
  }
}

// The accrual period runs for one year up to the earliest planned start.
void set_accrual_period(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;
  loc.FCH_BASE = st.FCHINIV;
  if (loc.FCH_BASE <= 0) loc.FCH_BASE = st.FCHSALR;
  const Ymd base = ymd_of(to_long(loc.FCH_BASE));
  loc.DIA_BASE = base.day;
  loc.MES_BASE = base.month;
  loc.ANO_BASE = base.year;
  // A base of 29 February rolls over to 1 March in the common year before.
  st.FCHINIV = day_number(static_cast<int>(loc.MES_BASE), static_cast<int>(loc.DIA_BASE),
                          static_cast<int>(loc.ANO_BASE) - 1);
  st.FCHFINV = st.FCHFINV - 1;
}

// The days still to be taken over the balance keys, and the days paid in money. The buffer's
// day fields are adjusted for the sum only; nothing is written back to VAC.
void compute_balance(Run& run) {
  LocState& loc = run.loc();
  Host& host = run.host;
  VacRecord& vac = host.vac;
  HostFile& vac_file = host.file(FileId::VAC);
  const Long entries = static_cast<Long>(run.qvac.records());
  for (loc.IDX_QVAC = 1; loc.IDX_QVAC <= entries; ++loc.IDX_QVAC) {
    run.qvac.get(static_cast<std::size_t>(loc.IDX_QVAC));
    vac.clear();
    vac.EMPLEADO = host.emp.EMPLEADO.view();
    vac.ANO = run.qvac.buffer.ANO;
    vac.CNS = run.qvac.buffer.CNS;
    if (vac_file.fetch() != 0) continue;
    const BalanceDays days = balance_days(vac);
    vac.DIAS_VAC = days.enjoyed;
    vac.DIAS_DINERO = days.paid;
    const Balance balance = add_to_balance({loc.SALDO, loc.DIAS_DINERO}, days);
    loc.SALDO = balance.days;
    loc.DIAS_DINERO = balance.money_days;
    trace_balance_entry(run);
  }
}

}  // namespace

void scan_vacation_records(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;
  Host& host = run.host;

  loc.SALDO = 0;
  loc.PAGOPARCIAL.clear();
  loc.DIAS_DINERO = 0;
  st.FCHSALR = kNoDateYet;
  st.FCHREGR = 0;
  st.FCHINIV = kNoDateYet;
  st.FCHFINV = 0;

  run.SQL = "SELECT * FROM VAC  WHERE  VAC.EMPLEADO = " + host.FNSQLFMT(host.emp.EMPLEADO.view()) +
            " ORDER BY VAC.ANO,VAC.CNS";
  hand_statement(run, FileId::VAC, run.SQL.view());
  HostFile& vac_file = host.file(FileId::VAC);
  const Date control_date = host.cpr.F_CONTROL;
  while (next_row(vac_file) == 0) {
    if (vacation_row_qualifies(host.vac, loc.MODO.view(), control_date)) take_row(run);
  }

  set_accrual_period(run);
  count_vacation_days(run);
  compute_balance(run);
  loc.PAGOPARCIAL = remaining_days_sentence(loc.SALDO);
}

void next_employee(Run& run) {
  LetterState& st = run.state;
  LocState& loc = st.loc;
  HostFile& emp_file = run.host.file(FileId::EMP);
  for (;;) {
    if (next_row(emp_file) != 0) {
      loc.FIN_EMP = 1;
      return;
    }
    progress_step(run);
    run.qvac.free();
    loc.HAY_VAC = 0;
    scan_vacation_records(run);
    if (loc.HAY_VAC != 0) break;
  }
  st.F_REGRESO = st.FCHREGR - 1;
  compute_salary(run);
}

}  // namespace koru2
