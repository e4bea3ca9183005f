#pragma once
// The steps of the vacation record scan, and the small rules they are made of, for the scan's
// own files and their tests.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/globals.h"
#include "host/records.h"
#include "run/state.h"

namespace koru2 {

struct Run;

// The day number that stands for "no date seen yet" in the two minimum dates.
inline constexpr Date kNoDateYet = 999999;

// Scans the vacation records of the employee in the EMP buffer: the accrual period, the leave
// dates, the day counts, the balance with the money days and the remaining-days sentence.
void scan_vacation_records(Run& run);
// The salary of the employee in the EMP buffer into LOC:SALARIO (and LOC:FACTOR, LOC:HAY_HSL).
void compute_salary(Run& run);

// Whether a vacation row enters the letter. Selection mode "1" takes the rows with a state
// whose leave starts on or after the period-control date and ends after it; any other mode
// takes the rows in force ("1") or paid in money.
bool vacation_row_qualifies(const VacRecord& vac, std::string_view mode, Date control_date);

// Inserts a key at its sorted place (year, then sequence) unless the queue holds it already.
// Returns whether it was added.
bool add_balance_key(Queue<QvacEntry>& qvac, Long year, Short sequence);

// The sentence with the days still to be taken: blank unless the balance is above 0.
std::string remaining_days_sentence(Real balance);

// amount / (divisor_2 * divisor_1) * multiplier * factor, rounded to a whole number. A zero
// product of the divisors (a payroll type that is not on file clears them) or a result that is
// not a finite number gives 0, so that the letter never prints infinity or NaN as money.
Real letter_salary(Real amount, Real multiplier, Real divisor_1, Real divisor_2, Real factor);

// The days of a leave from its start up to the day before the return (negative when the return
// comes first), and among them the rest days. `is_rest_day` is asked about each of those days
// once, in order.
struct DayCount {
  Real days = 0;
  Long rest_days = 0;
};
using RestDayTest = std::function<bool(Date day)>;
DayCount count_days(Date leave_start, Date return_day, const RestDayTest& is_rest_day);

// Whether a period enters the day counts: with two or more periods, one paid in money does not;
// a single one always does.
bool period_is_counted(const VacRecord& period, Long periods);

// The days enjoyed (all days of the counted periods) and the working days among them.
struct DayTotals {
  Long enjoyed = 0;
  Long working = 0;
};
DayTotals add_period_days(DayTotals totals, const DayCount& period);
// The totals over a list of periods, each counted with `is_rest_day`.
DayTotals vacation_day_totals(std::span<const VacRecord> periods, const RestDayTest& is_rest_day);

// The day fields of a vacation record as the balance counts them: the enjoyed and paid days
// only of a record in force, and as paid days the money days of a record paid in money.
struct BalanceDays {
  Real granted = 0, taken = 0, enjoyed = 0, paid = 0;
  bool in_money = false;
};
BalanceDays balance_days(const VacRecord& vac);

// The days still to be taken and the days paid in money, over the records seen so far.
struct Balance {
  Real days = 0;
  Real money_days = 0;
};
Balance add_to_balance(Balance balance, const BalanceDays& record);
// The balance over a list of vacation records.
Balance vacation_balance(std::span<const VacRecord> records);

}  // namespace koru2
