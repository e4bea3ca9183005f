// The vacation day counts: the class by the vacation-handling indicator, the periods that are
// counted, and the days enjoyed, working and non-working.
#include <string>
#include <vector>

#include "letter/vacation_fixture.h"

namespace koru2::test {
namespace {

// A period runs from the first day up to, but not including, the return day: 2024-07-01 to
// 2024-07-16 is 15 days. An ind_dinero of "1" marks it as paid in money.
struct Period {
  std::string from;
  std::string to;  // the return day
  std::string ind_dinero = "0";
};

// One non-working day in the calendar of one class; the same date can be a working day for another
// class.
struct Holiday {
  std::string clase;
  std::string date;
};

// Expected values follow one pattern: DIA_DF adds up the calendar days of the counted periods, and
// DIA_H is that sum less the non-working days found in all of them. DIA_NH is not a sum; it keeps
// the figure of the last counted period. With periods of 15 and 10 days holding 2 and 3
// non-working days, the results are 25, 20 and 3.
TEST(DayCounts, CountsThePeriods) {
  struct Case {
    const char* name;
    std::vector<Period> periods;
    std::vector<Holiday> holidays;
    Long dia_df, dia_h, dia_nh;
  };
  // Two edges matter here. A return before the start gives a negative count, -15, and no day is
  // looked up, so the holiday inside the reversed range changes nothing. A period paid in money is
  // skipped when the employee has other periods, but counted when it is the only one.
  const Case cases[] = {
      {"two weeks with two Sundays", {{"2024-07-01", "2024-07-16"}},
       {{"01", "2024-07-07"}, {"01", "2024-07-14"}}, 15, 13, 2},
      {"a day of another class is a working day", {{"2024-07-01", "2024-07-16"}},
       {{"02", "2024-07-07"}, {"01", "2024-07-14"}}, 15, 14, 1},
      {"the return day is not looked up", {{"2024-07-01", "2024-07-03"}},
       {{"01", "2024-07-03"}}, 2, 2, 0},
      {"the first day is looked up", {{"2024-07-01", "2024-07-03"}}, {{"01", "2024-07-01"}}, 2, 1, 1},
      {"return on the start day", {{"2024-07-01", "2024-07-01"}}, {{"01", "2024-07-01"}}, 0, 0, 0},
      {"return before the start day", {{"2024-07-16", "2024-07-01"}},
       {{"01", "2024-07-07"}}, -15, -15, 0},
      {"with two periods one paid in money is not counted",
       {{"2024-07-01", "2024-07-16", "1"}, {"2024-08-01", "2024-08-06", "0"}},
       {{"01", "2024-07-07"}, {"01", "2024-08-04"}}, 5, 4, 1},
      {"a single period paid in money is counted", {{"2024-07-01", "2024-07-16", "1"}},
       {{"01", "2024-07-07"}}, 15, 14, 1},
      {"non-working days of the last counted period",
       {{"2024-07-01", "2024-07-16"}, {"2024-08-01", "2024-08-11"}},
       {{"01", "2024-07-07"}, {"01", "2024-07-14"}, {"01", "2024-08-03"}, {"01", "2024-08-04"},
        {"01", "2024-08-10"}},
       25, 20, 3},
      {"the last counted period, not the last period",
       {{"2024-07-01", "2024-07-16"}, {"2024-08-01", "2024-08-11"}, {"2024-09-01", "2024-09-03", "1"}},
       {{"01", "2024-07-07"}, {"01", "2024-07-14"}, {"01", "2024-08-03"}, {"01", "2024-08-04"},
        {"01", "2024-08-10"}, {"01", "2024-09-01"}},
       25, 20, 3},
      {"no period", {}, {{"01", "2024-07-07"}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    insert(f.data, EmpRow{"E1", "01", "", ""});
    // Numbers the periods from 1 in table order, which gives each row its own CNS and settles
    // which period is the last.
    short cns = 0;
    for (const Period& p : c.periods) {
      insert(f.data, VacRow{.cns = ++cns, .f_sal_r = p.from, .f_reg_r = p.to, .ind_dinero = p.ind_dinero});
    }
    // Would add 30 days to DIA_DF and one to nrorecordsvac if the count were not limited to the
    // employee in the buffer.
    insert(f.data, VacRow{.empleado = "E2", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-31"});  // not his
    for (const Holiday& h : c.holidays) insert_holiday(f.data, h.clase, h.date);
    koru2::Run& run = f.open();
    // The count takes the employee and the class from the record buffer, so both are set by hand,
    // with no scan before it.
    run.host.emp.EMPLEADO = "E1";
    run.host.emp.CLASE_C = "01";
    // Stale values show that the three counts are reset, even in the case without periods, where 0
    // is expected.
    f.loc().DIA_H = f.loc().DIA_DF = f.loc().DIA_NH = 99;  // nothing carries over
    count_vacation_days(run);
    EXPECT_EQ(f.loc().DIA_DF, c.dia_df);
    EXPECT_EQ(f.loc().DIA_H, c.dia_h);
    EXPECT_EQ(f.loc().DIA_NH, c.dia_nh);
    // Counts the periods read, including those skipped as paid in money: the case with three
    // periods gives 3 although only two add days.
    EXPECT_EQ(run.state.nrorecordsvac, static_cast<Long>(c.periods.size()));
    EXPECT_TRUE(f.messages().empty());
  }
}

TEST(DayCounts, ClassByTheVacationHandlingIndicator) {
  struct Case {
    const char* name;
    const char* indicator;
    const char* clase_c;
    const char* clase_e;
    const char* clase;  // LOC:CLASE afterwards; it held "ZZ" before
    Long dia_h;         // of 01.07-16.07 with 07.07 under "01" and 14.07 under "02"
    bool message;
  };
  // The 01 and 02 calendars each take one day from the 15, so DIA_H is 14 for either; the expected
  // CLASE tells which field was used. An empty class matches no holiday and leaves 15.
  const Case cases[] = {
      {"C takes the class at 400", "C", "01", "02", "01", 14, false},
      {"E takes the class at 784", "E", "01", "02", "02", 14, false},
      {"C with only the other class set", "C", "", "02", "", 15, false},
      {"E with only the other class set", "E", "01", "", "", 15, false},
      {"the class is cut to two characters", "C", "0123", "", "01", 14, false},
      {"another indicator keeps the class", "X", "01", "02", "ZZ", 15, true},
      {"a blank indicator keeps the class", "", "01", "02", "ZZ", 15, true},
      {"letter case counts", "e", "01", "02", "ZZ", 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    insert(f.data, VacRow{.f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"});
    insert_holiday(f.data, "01", "2024-07-07");
    insert_holiday(f.data, "02", "2024-07-14");
    // Two days under ZZ, unlike the single day of the other classes, make a count with the kept
    // class recognisable: 15 - 2 = 13.
    insert_holiday(f.data, "ZZ", "2024-07-15");
    insert_holiday(f.data, "ZZ", "2024-07-02");
    koru2::Run& run = f.open();
    // Set after open(), which supplies the run whose buffers are changed here.
    run.host.vsy.MANEJO_VAC = c.indicator;
    run.host.emp.EMPLEADO = "E1";
    run.host.emp.CLASE_C = c.clase_c;
    run.host.emp.CLASE_E = c.clase_e;
    f.loc().CLASE = "ZZ";
    count_vacation_days(run);
    EXPECT_EQ(f.loc().CLASE.view(), c.clase);
    // The class kept from before is the one whose calendar is used.
    EXPECT_EQ(f.loc().DIA_H, std::string_view(c.clase) == "ZZ" ? 13 : c.dia_h);
    if (c.message) {
      // The message names the employee, and the count is still made with the class held before.
      EXPECT_EQ(f.messages(), std::vector<std::string>{"Manejo de Vacaciones NO indicada E1"});
    } else {
      EXPECT_TRUE(f.messages().empty());
    }
  }
}

// E2 gets no letter but still gets its message, so the indicator is checked for every employee
// scanned, not just for those chosen. The messages come in scan order, one each.
TEST(DayCounts, MessageOncePerEmployeeScannedWithoutAnIndicator) {
  ScanFixture f;
  insert(f.data, EmpRow{"E1", "01", "", ""});
  insert(f.data, EmpRow{"E2", "01", "", ""});
  insert(f.data, EmpRow{"E3", "01", "", ""});
  insert(f.data, VacRow{.empleado = "E1", .f_sal_p = "2024-03-15"});
  insert(f.data, VacRow{.empleado = "E2", .estado = "0", .ind_dinero = "0"});  // no letter
  insert(f.data, VacRow{.empleado = "E3", .f_sal_p = "2024-03-15"});
  koru2::Run& run = f.open();
  run.host.vsy.MANEJO_VAC = "";
  f.select_employees();
  EXPECT_EQ(f.letters(), (std::vector<std::string>{"E1", "E3"}));
  EXPECT_EQ(f.messages(), (std::vector<std::string>{"Manejo de Vacaciones NO indicada E1",
                                                    "Manejo de Vacaciones NO indicada E2",
                                                    "Manejo de Vacaciones NO indicada E3"}));
}

// Both employees have the same period but different classes, so their counts differ: 15 - 2 = 13
// working days for E1 and 15 - 1 = 14 for E2. The scan passes over both before the first letter,
// so counts left from its last employee would show 14 for E1.
TEST(DayCounts, TheScanLeavesTheCountsOfTheLetter) {
  ScanFixture f;
  insert(f.data, EmpRow{"E1", "01", "", ""});
  insert(f.data, EmpRow{"E2", "02", "", ""});
  insert(f.data, VacRow{.empleado = "E1", .f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"});
  insert(f.data, VacRow{.empleado = "E2", .f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"});
  insert_holiday(f.data, "01", "2024-07-07");
  insert_holiday(f.data, "01", "2024-07-14");
  insert_holiday(f.data, "02", "2024-07-14");
  f.open();
  f.select_employees();
  // Each call moves to the next chosen employee and must bring that employee's class and counts
  // with it; select_employees has to run first to make the choice.
  next_employee(*f.run);
  EXPECT_EQ(f.host().emp.EMPLEADO.view(), "E1");
  EXPECT_EQ(f.loc().DIA_DF, 15);
  EXPECT_EQ(f.loc().DIA_H, 13);
  next_employee(*f.run);
  EXPECT_EQ(f.host().emp.EMPLEADO.view(), "E2");
  EXPECT_EQ(f.loc().CLASE.view(), "02");
  EXPECT_EQ(f.loc().DIA_DF, 15);
  EXPECT_EQ(f.loc().DIA_H, 14);
  EXPECT_EQ(f.loc().DIA_NH, 1);
}

}  // namespace
}  // namespace koru2::test
