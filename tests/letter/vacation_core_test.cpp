// The rules of the day counts and of the balance on their own, without a database: the days of
// a leave given a rest-day test, which periods are counted, and the balance over a list of
// vacation records. The scan's own tests run the same rules on real rows.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/vacation_steps.h"
#include "platform/date/day_number.h"

namespace koru2 {
namespace {

// Builds vacation records in memory from short rows and checks the day and balance arithmetic
// against worked results. record() turns a Row into a VacRecord, and rest_days() turns a list of
// dates into the callback that the day counts ask about a day. The tests go from one leave to
// totals over several periods, and from the balance over a list down to the terms of one record.
// Cases share no state, so a row that leaves a field out relies on the defaults in Row.
Date iso(const char* text) { return parse_iso_date(text); }

// A vacation record with the fields the day counts and the balance read.
struct Row {
  const char* f_sal_r = "";
  const char* f_reg_r = "";
  Real dias_p = 0, dias_t = 0, dias_vac = 0, dias_dinero = 0;
  // In force unless a case says otherwise, so enjoyed and paid days count by default.
  const char* estado = "1";
  const char* ind_dinero = "0";
  Real dias_din = 0;
};

// Starts from a cleared record, so fields that Row lacks keep their cleared value. An empty date
// text becomes 0, the blank date, and is not handed to the parser.
VacRecord record(const Row& r) {
  VacRecord vac;
  vac.clear();
  vac.F_SAL_R = *r.f_sal_r ? iso(r.f_sal_r) : 0;
  vac.F_REG_R = *r.f_reg_r ? iso(r.f_reg_r) : 0;
  vac.DIAS_P = r.dias_p;
  vac.DIAS_T = r.dias_t;
  vac.DIAS_VAC = r.dias_vac;
  vac.DIAS_DINERO = r.dias_dinero;
  vac.ESTADO = std::string_view(r.estado);
  vac.IND_DINERO = std::string_view(r.ind_dinero);
  vac.DIAS_DIN = r.dias_din;
  return vac;
}

std::vector<VacRecord> records(const std::vector<Row>& rows) {
  std::vector<VacRecord> out;
  for (const Row& r : rows) out.push_back(record(r));
  return out;
}

// A rest-day test from a list of dates.
RestDayTest rest_days(const std::vector<const char*>& dates) {
  std::set<Date> days;
  for (const char* d : dates) days.insert(iso(d));
  // The set is captured by value because the callback is used after this function has returned.
  return [days](Date day) { return days.count(day) != 0; };
}

// A leave runs from its first day up to, but not including, the return day: 1 July to 16 July is
// 16 - 1 = 15 days. Rest days are reported beside the days and not taken off here.
TEST(VacationCore, CountsTheDaysOfALeave) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;  // the return day
    std::vector<const char*> rest;
    Real days;
    Long rest_days;
  };
  // A return before the start gives a negative count, -15, but no day is walked, so 7 July is not
  // a counted rest day although it lies between the two dates.
  const Case cases[] = {
      {"two weeks with two Sundays", "2024-07-01", "2024-07-16", {"2024-07-07", "2024-07-14"}, 15, 2},
      {"no rest day", "2024-07-01", "2024-07-16", {}, 15, 0},
      {"the return day is not a day of the leave", "2024-07-01", "2024-07-03", {"2024-07-03"}, 2, 0},
      {"the first day is", "2024-07-01", "2024-07-03", {"2024-07-01"}, 2, 1},
      {"a rest day before the leave is not counted", "2024-07-01", "2024-07-03", {"2024-06-30"}, 2, 0},
      {"return on the start day", "2024-07-01", "2024-07-01", {"2024-07-01"}, 0, 0},
      {"return before the start day", "2024-07-16", "2024-07-01", {"2024-07-07"}, -15, 0},
      {"across the end of February of a leap year", "2024-02-27", "2024-03-02", {"2024-02-29"}, 4, 1},
      {"across the end of a year", "2023-12-30", "2024-01-02", {"2023-12-31", "2024-01-01"}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DayCount count = count_days(iso(c.from), iso(c.to), rest_days(c.rest));
    EXPECT_DOUBLE_EQ(count.days, c.days);
    EXPECT_EQ(count.rest_days, c.rest_days);
  }
}

// The callback records its calls and the count itself is dropped; 2 August, the return day, must
// not be among them.
TEST(VacationCore, AsksAboutEachDayOfTheLeaveOnceInOrder) {
  std::vector<Date> asked;
  count_days(iso("2024-07-30"), iso("2024-08-02"), [&](Date day) {
    asked.push_back(day);
    return false;
  });
  EXPECT_EQ(asked, (std::vector<Date>{iso("2024-07-30"), iso("2024-07-31"), iso("2024-08-01")}));
}

// Enjoyed is the sum of the counted periods' days, and working is the same less their rest days.
// Periods of 7 and 10 days with one rest day each give 17 and 15. If the second is paid in money,
// it drops out together with its rest day, leaving 7 and 6. Negative counts are summed as they
// are: 15 - 5 = 10.
TEST(VacationCore, TotalsOverThePeriods) {
  struct Case {
    const char* name;
    std::vector<Row> periods;
    std::vector<const char*> rest;
    Long enjoyed, working;
  };
  const Case cases[] = {
      {"none", {}, {}, 0, 0},
      {"one period", {{"2024-07-01", "2024-07-16"}}, {"2024-07-07", "2024-07-14"}, 15, 13},
      {"a single period paid in money is counted",
       {{.f_sal_r = "2024-07-01", .f_reg_r = "2024-07-08", .ind_dinero = "1"}}, {"2024-07-07"}, 7, 6},
      {"of two periods the one paid in money is not",
       {{"2024-07-01", "2024-07-08"}, {.f_sal_r = "2024-08-01", .f_reg_r = "2024-08-11", .ind_dinero = "1"}},
       {"2024-07-07", "2024-08-04"}, 7, 6},
      {"two periods add up",
       {{"2024-07-01", "2024-07-08"}, {"2024-08-01", "2024-08-11"}}, {"2024-07-07", "2024-08-04"}, 17, 15},
      {"a period returned before its start takes days off",
       {{"2024-07-01", "2024-07-16"}, {"2024-08-10", "2024-08-05"}}, {}, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VacRecord> periods = records(c.periods);
    const DayTotals totals = vacation_day_totals(periods, rest_days(c.rest));
    EXPECT_EQ(totals.enjoyed, c.enjoyed);
    EXPECT_EQ(totals.working, c.working);
  }
}

// A period is left out only when it is paid in money and is not the only one. A blank indicator
// counts as not paid in money.
TEST(VacationCore, PeriodsThatAreCounted) {
  struct Case {
    const char* name;
    const char* ind_dinero;
    Long periods;
    bool counted;
  };
  const Case cases[] = {
      {"alone, not in money", "0", 1, true},
      {"alone, in money", "1", 1, true},
      {"one of two, not in money", "0", 2, true},
      {"one of two, in money", "1", 2, false},
      {"blank indicator", "", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(period_is_counted(record({.ind_dinero = c.ind_dinero}), c.periods), c.counted);
  }
}

// A record adds DIAS_P - DIAS_T - enjoyed - paid. Enjoyed is DIAS_VAC in state 1, otherwise 0.
// Paid is DIAS_DIN when the indicator is 1, even if the record is not in force; without it,
// DIAS_DINERO in state 1, otherwise 0. Not in force but paid in money gives 15 - 1 - 0 - 4 = 10.
TEST(VacationCore, BalanceOverTheRecords) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    Real days;
    Real money_days;
  };
  const Case cases[] = {
      {"no record", {}, 0, 0},
      {"fifteen days left", {{.dias_p = 15}}, 15, 0},
      {"nothing left", {{.dias_p = 15, .dias_vac = 15}}, 0, 0},
      {"overdrawn", {{.dias_p = 15, .dias_t = 5, .dias_vac = 15}}, -5, 0},
      {"a half day", {{.dias_p = 14.5}}, 14.5, 0},
      {"all four day fields in force", {{.dias_p = 20, .dias_t = 2, .dias_vac = 5, .dias_dinero = 1}}, 12, 0},
      {"not in force: enjoyed and paid days do not count",
       {{.dias_p = 15, .dias_t = 1, .dias_vac = 10, .dias_dinero = 3, .estado = "0"}}, 14, 0},
      {"not in force but paid in money: the money days count",
       {{.dias_p = 15, .dias_t = 1, .dias_vac = 10, .dias_dinero = 3, .estado = "0", .ind_dinero = "1",
         .dias_din = 4}},
       10, 4},
      {"paid in money: the money days replace the paid days",
       {{.dias_p = 15, .dias_t = 2, .dias_vac = 5, .dias_dinero = 9, .ind_dinero = "1", .dias_din = 3}}, 5, 3},
      {"blank state is not in force", {{.dias_p = 15, .dias_vac = 6, .estado = ""}}, 15, 0},
      {"over several records", {{.dias_p = 15, .dias_vac = 6}, {.dias_p = 15, .dias_vac = 4}}, 20, 0},
      {"money days add up over the records",
       {{.dias_p = 10, .ind_dinero = "1", .dias_din = 2}, {.dias_p = 10, .ind_dinero = "1", .dias_din = 3}}, 15,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VacRecord> rows = records(c.rows);
    const Balance balance = vacation_balance(rows);
    EXPECT_DOUBLE_EQ(balance.days, c.days);
    EXPECT_DOUBLE_EQ(balance.money_days, c.money_days);
  }
}

// Shows the terms behind the balance: 15 - 2 - 5 - 3 = 5, with the 9 of DIAS_DINERO replaced by
// the money days.
TEST(VacationCore, TheBalanceCountsTheDaysOfARecordSo) {
  const BalanceDays in_money = balance_days(
      record({.dias_p = 15, .dias_t = 2, .dias_vac = 5, .dias_dinero = 9, .ind_dinero = "1", .dias_din = 3}));
  EXPECT_DOUBLE_EQ(in_money.granted, 15);
  EXPECT_DOUBLE_EQ(in_money.taken, 2);
  EXPECT_DOUBLE_EQ(in_money.enjoyed, 5);
  EXPECT_DOUBLE_EQ(in_money.paid, 3);
  EXPECT_TRUE(in_money.in_money);
  // State 2 acts like 0 and blank: the record is not in force.
  const BalanceDays not_in_force = balance_days(record({.dias_p = 15, .dias_vac = 5, .dias_dinero = 9, .estado = "2"}));
  EXPECT_DOUBLE_EQ(not_in_force.enjoyed, 0);
  EXPECT_DOUBLE_EQ(not_in_force.paid, 0);
  EXPECT_FALSE(not_in_force.in_money);
}

}  // namespace
}  // namespace koru2
