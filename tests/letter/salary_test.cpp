// The salary of the letter: the current salary record over the payroll type's divisors, times
// its multiplier and the salary type's factor, rounded to a whole number.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "content/vacation_steps.h"
#include "letter/vacation_fixture.h"

namespace koru2::test {
namespace {

// The three values of the TNM row that turn a recorded salary into the letter's: salary times
// multiplicador, over divisor_1 times divisor_2.
struct PayrollType {
  double multiplicador, divisor_1, divisor_2;
};

// One HSL row. The date decides which row counts, so a case can give several.
struct Salary {
  std::string fecha;
  double salario;
};

TEST(Salary, OfTheEmployeeFound) {
  struct Case {
    const char* name;
    // Without a value no TNM row is added, and the expected salary is 0 even though a salary
    // record exists.
    std::optional<PayrollType> tnm;  // under "MEN"; none: the payroll type is not on file
    std::vector<Salary> salaries;    // the run's date is 05.03.2024
    std::optional<double> factor;    // FAC row of the salary type "SM"
    Real salario;
    // 1 when no salary record is dated on or before the run's date, otherwise 0. It stays 0 when
    // the salary is 0 for another reason, such as a zero divisor.
    Long hay_hsl;
  };
  // Worked through: 3000000 * 30 / (240 * 1) = 375000, and 3000000 * 1 / (3 * 2) = 500000. 1000000
  // / 3 drops to 333333, while 5 / 2 = 2.5 goes up to 3. A record dated on the run's own day
  // counts, one dated the day after does not.
  const Case cases[] = {
      {"monthly", PayrollType{30, 30, 1}, {{"2024-01-01", 3000000}}, std::nullopt, 3000000, 0},
      {"hourly to monthly", PayrollType{30, 240, 1}, {{"2024-01-01", 3000000}}, std::nullopt, 375000, 0},
      {"both divisors", PayrollType{1, 3, 2}, {{"2024-01-01", 3000000}}, std::nullopt, 500000, 0},
      {"with a factor", PayrollType{30, 30, 1}, {{"2024-01-01", 3000000}}, 1.5, 4500000, 0},
      {"rounded to a whole number", PayrollType{1, 3, 1}, {{"2024-01-01", 1000000}}, std::nullopt, 333333, 0},
      {"a half rounds up", PayrollType{1, 2, 1}, {{"2024-01-01", 5}}, std::nullopt, 3, 0},
      {"the latest record not after the run's date", PayrollType{30, 30, 1},
       {{"2023-01-01", 2000000}, {"2024-03-05", 3000000}, {"2024-03-06", 9000000}}, std::nullopt, 3000000, 0},
      {"no salary record", PayrollType{30, 30, 1}, {{"2024-06-01", 3000000}}, std::nullopt, 0, 1},
      {"payroll type not on file", std::nullopt, {{"2024-01-01", 3000000}}, std::nullopt, 0, 0},
      {"a zero divisor", PayrollType{30, 0, 1}, {{"2024-01-01", 3000000}}, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    insert(f.data, EmpRow{.empleado = "E1", .tipo_sal = "SM"});
    // An employee without a vacation record gets no letter, so the scan needs this row to stop at
    // E1.
    insert(f.data, VacRow{.f_sal_p = "2024-03-15"});
    if (c.tnm) {
      f.data.add(FileId::TNM, {{"TIPO_NOM", "MEN"},
                               {"MULTIPLICADOR", fmt::format("{}", c.tnm->multiplicador)},
                               {"DIVISOR_1", fmt::format("{}", c.tnm->divisor_1)},
                               {"DIVISOR_2", fmt::format("{}", c.tnm->divisor_2)}});
    }
    for (const Salary& s : c.salaries) {
      f.data.add(FileId::HSL, {{"EMPLEADO", "E1"}, {"FECHA", s.fecha}, {"SALARIO", fmt::format("{}", s.salario)}});
    }
    if (c.factor) f.data.factors["SM"] = *c.factor;
    // Rows and factors must be in the data by now, because the scripted host is given them when it
    // is opened.
    f.open();
    f.host().glo.TIPO_NOM = "MEN";
    f.select_employees();
    next_employee(*f.run);
    // 0 means the scan stopped at an employee; the values below would mean nothing if it had run
    // out.
    ASSERT_EQ(f.loc().FIN_EMP, 0);
    EXPECT_EQ(f.loc().SALARIO, c.salario);
    EXPECT_EQ(f.loc().HAY_HSL, c.hay_hsl);
    // With no factor row the factor is 1, which leaves the salary unscaled.
    EXPECT_EQ(f.loc().FACTOR, c.factor.value_or(1.0));
  }
}

// The letter never shows infinity or NaN as a salary.
TEST(Salary, NeverInfiniteNorNaN) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Real amount, multiplier, divisor_1, divisor_2, factor, salary;
  };
  // The overflowing case has finite inputs: 1e300 * 1e300 already exceeds a double's range, and
  // the result must still be 0.
  const Case cases[] = {
      {"plain", 3000000, 30, 30, 1, 1, 3000000},
      {"zero product of the divisors", 3000000, 30, 0, 0, 1, 0},
      {"second divisor zero", 3000000, 30, 30, 0, 1, 0},
      {"a negative salary keeps its sign", -100, 1, 1, 1, 1, -100},
      {"an infinite factor", 3000000, 30, 30, 1, inf, 0},
      {"a factor that is not a number", 3000000, 30, 30, 1, nan, 0},
      {"an overflowing product", 1e300, 1e300, 1, 1, 1e10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Real s = letter_salary(c.amount, c.multiplier, c.divisor_1, c.divisor_2, c.factor);
    EXPECT_TRUE(std::isfinite(s));
    // Exact equality works because the expected salaries are whole numbers that a double holds
    // exactly.
    EXPECT_EQ(s, c.salary);
  }
}

}  // namespace
}  // namespace koru2::test
