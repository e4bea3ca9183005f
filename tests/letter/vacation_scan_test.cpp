// The vacation record scan: which rows qualify, the accrual period and leave dates, the keys of
// the balance, the balance with its sentence and the money days.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "content/vacation_steps.h"
#include "letter/vacation_fixture.h"

namespace koru2::test {
namespace {

using ::testing::Contains;

// One employee E1 with `rows`; runs the next-employee step once.
void scan_one(ScanFixture& f, const std::vector<VacRow>& rows, const std::string& mode = " ",
              Date control = 0) {
  // Rows go in before open(), which scripts the host from them; mode and control date go in after
  // it, because they live in the run and its host. After the single step, FIN_EMP is 0 if E1 gets
  // a letter and 1 if the scan ran out of employees.
  insert(f.data, EmpRow{"E1", "01", "", ""});
  for (const VacRow& r : rows) insert(f.data, r);
  f.open();
  f.loc().MODO = mode;
  f.host().cpr.F_CONTROL = control;
  f.select_employees();
  next_employee(*f.run);
}

// The period starts one year before the earliest planned start and ends the day before the latest
// one. The leave runs from the earliest start to the latest return, and F_REGRESO is the day
// before that return.
TEST(VacationScan, AccrualPeriodAndLeaveDates) {
  struct Case {
    const char* name;
    std::vector<VacRow> rows;
    const char* fchiniv;
    const char* fchfinv;
    Date fchsalr;
    Date fchregr;
    Date f_regreso;
  };
  // In the third case a blank planned start counts as the earliest even beside a dated one: the
  // period begins on 2023-07-01, a year before the earliest leave start, and not on 2023-03-15.
  // The end still comes from the dated row. A blank leave start behaves differently and never
  // becomes the earliest, so in the fifth case FCHSALR keeps 999999, FCHREGR stays 0 and F_REGRESO
  // is 0 - 1.
  const Case cases[] = {
      {"one planned start of 15.03.2024",
       {{.f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"}},
       "2023-03-15", "2024-03-14", iso("2024-07-01"), iso("2024-07-16"), iso("2024-07-15")},
      {"earliest and latest of two rows",
       {{.ano = 2022, .f_sal_p = "2023-02-01", .f_sal_r = "2023-06-05", .f_reg_r = "2023-06-20"},
        {.ano = 2023, .f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"}},
       "2022-02-01", "2024-03-14", iso("2023-06-05"), iso("2024-07-16"), iso("2024-07-15")},
      {"a blank planned start counts the year back from the leave start",
       {{.cns = 1, .f_sal_p = "", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"},
        {.cns = 2, .f_sal_p = "2024-03-15", .f_sal_r = "2024-08-05", .f_reg_r = "2024-08-10"}},
       "2023-07-01", "2024-03-14", iso("2024-07-01"), iso("2024-08-10"), iso("2024-08-09")},
      {"29 February counted back is 1 March",
       {{.f_sal_p = "2024-02-29", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"}},
       "2023-03-01", "2024-02-28", iso("2024-07-01"), iso("2024-07-16"), iso("2024-07-15")},
      {"no leave dates on the qualifying row",
       {{.f_sal_p = "2024-03-15"}}, "2023-03-15", "2024-03-14", 999999, 0, -1},
      {"a row that does not qualify takes no part",
       {{.cns = 1, .f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16"},
        {.cns = 2, .f_sal_p = "2020-01-01", .f_sal_r = "2020-02-01", .f_reg_r = "2030-01-01",
         .estado = "0"}},
       "2023-03-15", "2024-03-14", iso("2024-07-01"), iso("2024-07-16"), iso("2024-07-15")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    scan_one(f, c.rows);
    // Without a qualifying row the dates would hold just their starting values, so checking them
    // would mean nothing. A failed ASSERT leaves the whole test, and the cases after it do not
    // run.
    ASSERT_EQ(f.loc().FIN_EMP, 0);
    EXPECT_EQ(format_iso_date(f.run->state.FCHINIV), c.fchiniv);
    EXPECT_EQ(format_iso_date(f.run->state.FCHFINV), c.fchfinv);
    EXPECT_EQ(f.run->state.FCHSALR, c.fchsalr);
    EXPECT_EQ(f.run->state.FCHREGR, c.fchregr);
    EXPECT_EQ(f.run->state.F_REGRESO, c.f_regreso);
  }
}

// Mode 1 needs a leave start on or after the control date, a return later than that date and a
// state that is not blank; the money indicator cannot replace the state. The other modes tried,
// blank and 2, take a row with state 1 or money indicator 1 and ignore the dates.
TEST(VacationScan, SelectionOfRows) {
  const Date control = iso("2024-07-01");
  struct Case {
    const char* name;
    const char* mode;
    VacRow row;
    bool qualifies;
  };
  const Case cases[] = {
      {"mode 1: leave from the control date", "1",
       {.f_sal_r = "2024-07-01", .f_reg_r = "2024-07-16", .estado = "1"}, true},
      {"mode 1: return the day after the control date", "1",
       {.f_sal_r = "2024-07-01", .f_reg_r = "2024-07-02", .estado = "1"}, true},
      {"mode 1: return on the control date", "1",
       {.f_sal_r = "2024-07-01", .f_reg_r = "2024-07-01", .estado = "1"}, false},
      {"mode 1: leave the day before the control date", "1",
       {.f_sal_r = "2024-06-30", .f_reg_r = "2024-07-16", .estado = "1"}, false},
      {"mode 1: any state that is not blank", "1",
       {.f_sal_r = "2024-07-05", .f_reg_r = "2024-07-16", .estado = "0"}, true},
      {"mode 1: a blank state never", "1",
       {.f_sal_r = "2024-07-05", .f_reg_r = "2024-07-16", .estado = "", .ind_dinero = "1"}, false},
      {"other mode: state 1", " ", {.estado = "1", .ind_dinero = "0"}, true},
      {"other mode: paid in money", " ", {.estado = "0", .ind_dinero = "1"}, true},
      {"other mode: neither", " ", {.estado = "0", .ind_dinero = "0"}, false},
      {"other mode: blank state, blank indicator", " ", {.estado = "", .ind_dinero = ""}, false},
      {"other mode: the dates do not matter", "2",
       {.f_sal_r = "2024-06-01", .f_reg_r = "2024-06-02", .estado = "1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    scan_one(f, {c.row}, c.mode, control);
    // There is one employee with one row, so reaching the end of the employees means that the row
    // was turned down.
    EXPECT_EQ(f.loc().FIN_EMP == 0, c.qualifies);
  }
}

// E1 and E3 have state 0 and no money indicator, so E2 alone gets a letter. E3 is read last on
// purpose: what the run holds at the end must be E3's empty result, with nothing left over from
// E2.
TEST(VacationScan, EmployeesWithoutAQualifyingRowAreReadAndSkipped) {
  ScanFixture f;
  insert(f.data, EmpRow{"E1", "01", "", ""});
  insert(f.data, EmpRow{"E2", "01", "", ""});
  insert(f.data, EmpRow{"E3", "01", "", ""});
  insert(f.data, VacRow{.empleado = "E1", .estado = "0", .ind_dinero = "0"});
  insert(f.data, VacRow{.empleado = "E2", .f_sal_p = "2024-03-15", .estado = "1"});
  insert(f.data, VacRow{.empleado = "E3", .f_sal_r = "2024-05-02", .f_reg_r = "2024-05-04", .estado = "0"});
  f.open();
  f.select_employees();
  EXPECT_EQ(f.letters(), std::vector<std::string>{"E2"});
  EXPECT_EQ(f.loc().FIN_EMP, 1);
  EXPECT_EQ(f.loc().REG_PROCESADOS, 3);  // one progress step for every employee read
  // The last scan (E3's) still ran to the end.
  EXPECT_EQ(f.run->state.FCHSALR, kNoDateYet);
  EXPECT_EQ(f.run->state.FCHREGR, 0);
  // The latest planned start is back at 0, less one day. Had E2's date survived, this would be
  // 2024-03-14.
  EXPECT_EQ(f.run->state.FCHFINV, -1);
  // E2's qualifying record had put a key here, so the queue must be emptied for each employee.
  EXPECT_TRUE(f.run->qvac.entries.empty());
}

// The quote in the code is doubled inside the statement's text, while the key used to fetch the
// record keeps it single. Doubling it in the key as well would find no record and leave the
// balance at 0 instead of 15.
TEST(VacationScan, StatementOnVacPerEmployee) {
  ScanFixture f;
  insert(f.data, EmpRow{"O'NEIL", "01", "", ""});
  insert(f.data, VacRow{.empleado = "O'NEIL", .f_sal_p = "2024-03-15", .dias_p = 15});
  f.open();
  f.select_employees();
  EXPECT_EQ(f.letters(), std::vector<std::string>{"O'NEIL"});
  EXPECT_THAT(f.scripted->statements(FileId::VAC),
              Contains("SELECT * FROM VAC  WHERE  VAC.EMPLEADO = 'O''NEIL' ORDER BY VAC.ANO,VAC.CNS"));
  EXPECT_EQ(f.loc().SALDO, 15);  // the balance fetch found the record under the same code
}

TEST(VacationScan, KeysOfTheBalance) {
  using Keys = std::vector<std::pair<Long, Short>>;
  struct Case {
    const char* name;
    std::vector<VacRow> rows;
    Keys keys;
  };
  // Each qualifying record enters its own key and one companion of the same year: record 1 if it
  // is unmarked, record 2 if it is marked additional and its number is above 2. The mark is any of
  // the non-blank letters tried, S or X. So 2023/4 marked X brings 2023/2 but not 2023/1, and
  // 2022/2 unmarked brings 2022/1. The companion need not qualify, or even exist.
  const Case cases[] = {
      {"records 1 and 3", {{.cns = 1}, {.cns = 3}}, {{2023, 1}, {2023, 3}}},
      {"record 3 marked additional brings record 2",
       {{.cns = 1}, {.cns = 3, .indiad = "S"}}, {{2023, 1}, {2023, 2}, {2023, 3}}},
      {"only record 3 qualifies, record 1 still enters",
       {{.cns = 1, .estado = "0", .ind_dinero = "0"}, {.cns = 3}}, {{2023, 1}, {2023, 3}}},
      {"record 2 marked additional adds no other key", {{.cns = 2, .indiad = "S"}}, {{2023, 2}}},
      {"record 1 marked additional adds no other key", {{.cns = 1, .indiad = "S"}}, {{2023, 1}}},
      {"years kept apart, in order",
       {{.ano = 2022, .cns = 2}, {.ano = 2023, .cns = 4, .indiad = "X"}},
       {{2022, 1}, {2022, 2}, {2023, 2}, {2023, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    scan_one(f, c.rows);
    ASSERT_EQ(f.loc().FIN_EMP, 0);
    Keys keys;
    for (const QvacEntry& e : f.run->qvac.entries) keys.emplace_back(e.ANO, e.CNS);
    EXPECT_EQ(keys, c.keys);
  }
}

// A record in force adds DIAS_P - DIAS_T - DIAS_VAC - DIAS_DINERO: 20 - 2 - 5 - 1 = 12. Paid in
// money, DIAS_DIN replaces DIAS_DINERO: 15 - 2 - 5 - 3 = 5. With state 0, DIAS_VAC and DIAS_DINERO
// drop out: 15 - 1 - 4 = 10. The sentence is written for a balance above zero, in three digits
// with halves rounded up; the balance itself keeps its fraction.
TEST(VacationScan, BalanceAndRemainingDays) {
  struct Case {
    const char* name;
    std::vector<VacRow> rows;
    Real saldo;
    Real dias_dinero;
    const char* sentence;
  };
  const Case cases[] = {
      {"fifteen days left", {{.dias_p = 15}}, 15, 0, "Le Restan por Tomar de Este Periodo 015 dias"},
      {"nothing left", {{.dias_p = 15, .dias_vac = 15}}, 0, 0, ""},
      {"overdrawn", {{.dias_p = 15, .dias_t = 5, .dias_vac = 15}}, -5, 0, ""},
      {"a half rounds up in the sentence", {{.dias_p = 14.5}}, 14.5, 0,
       "Le Restan por Tomar de Este Periodo 015 dias"},
      {"all four day fields in force",
       {{.dias_p = 20, .dias_t = 2, .dias_vac = 5, .dias_dinero = 1}}, 12, 0,
       "Le Restan por Tomar de Este Periodo 012 dias"},
      {"not in force: enjoyed and paid days do not count",
       {{.dias_p = 15, .dias_t = 1, .dias_vac = 10, .dias_dinero = 3, .estado = "0", .ind_dinero = "1",
         .dias_din = 4}},
       10, 4, "Le Restan por Tomar de Este Periodo 010 dias"},
      {"paid in money: the money days replace the paid days",
       {{.dias_p = 15, .dias_t = 2, .dias_vac = 5, .dias_dinero = 9, .ind_dinero = "1", .dias_din = 3}},
       5, 3, "Le Restan por Tomar de Este Periodo 005 dias"},
      {"over several records",
       {{.cns = 1, .dias_p = 15, .dias_vac = 6}, {.cns = 2, .dias_p = 15, .dias_vac = 4}}, 20, 0,
       "Le Restan por Tomar de Este Periodo 020 dias"},
      {"record 1 that did not qualify still counts",
       {{.cns = 1, .dias_p = 15, .dias_vac = 10, .estado = "0", .ind_dinero = "0"},
        {.cns = 3, .dias_p = 0, .dias_vac = 2}},
       13, 0, "Le Restan por Tomar de Este Periodo 013 dias"},
      {"a key without its record is skipped",
       {{.cns = 1, .dias_p = 15}, {.cns = 3, .dias_p = 3, .indiad = "S"}}, 18, 0,
       "Le Restan por Tomar de Este Periodo 018 dias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    scan_one(f, c.rows);
    ASSERT_EQ(f.loc().FIN_EMP, 0);
    // In the case where record 1 did not qualify, its ten enjoyed days are ignored because its
    // state is 0. It adds 15, record 3 adds 0 - 2, and the balance is 13.
    EXPECT_DOUBLE_EQ(f.loc().SALDO, c.saldo);
    EXPECT_DOUBLE_EQ(f.loc().DIAS_DINERO, c.dias_dinero);
    EXPECT_EQ(f.loc().PAGOPARCIAL.trimmed(), c.sentence);
  }
}

TEST(VacationScan, MoneyDaysOnlyFromBalanceEntriesPaidInMoneyAndNothingWrittenBack) {
  ScanFixture f;
  scan_one(f, {{.cns = 1, .dias_p = 15, .ind_dinero = "1", .dias_din = 3},
               {.cns = 2, .dias_p = 15, .ind_dinero = "0", .dias_din = 7},
               {.cns = 3, .dias_p = 15, .dias_dinero = 8, .estado = "0", .ind_dinero = "1", .dias_din = 2}});
  ASSERT_EQ(f.loc().FIN_EMP, 0);
  // Records 1 and 3 give 3 + 2; the 7 of record 2 is left out because its indicator is 0.
  EXPECT_DOUBLE_EQ(f.loc().DIAS_DINERO, 5);
  // 15 - 3, then 15, then 15 - 2. The 8 paid days of record 3 do not count.
  EXPECT_DOUBLE_EQ(f.loc().SALDO, 40);
  // Ends the run before the records are looked at, so anything it might write while closing would
  // show as well. The scripted host belongs to the fixture and lives on.
  f.run.reset();

  // The host's records are as they were given: the scan wrote nothing back.
  std::vector<std::pair<int, double>> stored;
  // The host keeps each record as raw bytes, so they are copied into a typed record before its
  // fields are read.
  for (const std::vector<char>& bytes : f.scripted->data(FileId::VAC).records()) {
    VacRecord r;
    std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
    stored.emplace_back(int{r.CNS}, double{r.DIAS_DINERO});
  }
  EXPECT_TRUE(f.scripted->data(FileId::VAC).appended.empty());
  // The money days stood in for the paid days in the sum alone: record 1 still has 0 and not 3,
  // and record 3 still has 8 and not 2.
  EXPECT_EQ(stored, (std::vector<std::pair<int, double>>{{1, 0}, {2, 0}, {3, 8}}));
}

// The keys go in out of order and come out by year, then by number. The answer tells whether the
// key was new; a repeated key gives false and leaves the queue as it was, so no record is counted
// twice in the balance.
TEST(VacationScan, BalanceKeysAreASortedSet) {
  Queue<QvacEntry> q;
  EXPECT_TRUE(add_balance_key(q, 2023, 3));
  EXPECT_TRUE(add_balance_key(q, 2023, 1));
  EXPECT_FALSE(add_balance_key(q, 2023, 3));
  EXPECT_TRUE(add_balance_key(q, 2022, 7));
  EXPECT_TRUE(add_balance_key(q, 2023, 2));
  std::vector<std::pair<Long, Short>> keys;
  for (const QvacEntry& e : q.entries) keys.emplace_back(e.ANO, e.CNS);
  EXPECT_EQ(keys, (std::vector<std::pair<Long, Short>>{{2022, 7}, {2023, 1}, {2023, 2}, {2023, 3}}));
}

}  // namespace
}  // namespace koru2::test
