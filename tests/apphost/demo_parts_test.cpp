// The pure parts of the demo data: its random numbers, its calendar (Easter, the public holidays,
// each class's rest days, return dates) and the first employees, the same whatever the seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "apphost/demo_calendar.h"
#include "apphost/demo_employees.h"
#include "apphost/demo_random.h"
#include "platform/date/day_number.h"

namespace koru2::demo {
namespace {

// Fixed outputs pin both algorithms, since the demo data for a given seed rests on them. With seed
// 0 the text hash is plain FNV-1a: empty text gives its starting value. The last check shows that
// the seed changes the result for the same text.
TEST(DemoRandom, IsSplitMix64AndFnv1a) {
  Rng zero(0);
  EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(zero.next(), 0x06C45D188009454Full);
  EXPECT_EQ(Rng::seed_of("", 0), 0xCBF29CE484222325ull);
  EXPECT_EQ(Rng::seed_of("a", 0), 0xAF63DC4C8601EC8Cull);
  EXPECT_NE(Rng::seed_of("1001", 1), Rng::seed_of("1001", 2));
}

TEST(DemoRandom, DrawsStayWithinTheirBounds) {
  // A fixed seed gives the same thousand draws in every run, so a failure here can be repeated.
  Rng rng(42);
  static constexpr int items[] = {3, 5, 7};
  for (int i = 0; i < 1000; ++i) {
    const int v = rng.between(-2, 4);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 4);
    // Both ends belong to the range, so equal ends leave a single possible value.
    EXPECT_EQ(rng.between(9, 9), 9);
    const int picked = rng.pick(items);
    EXPECT_TRUE(picked == 3 || picked == 5 || picked == 7) << picked;
    // 0 and 100 percent must be certain and not merely likely; an off-by-one in the comparison
    // would show up within the thousand draws.
    EXPECT_FALSE(rng.percent(0));
    EXPECT_TRUE(rng.percent(100));
  }
}

struct YearDate {
  int year, month, day;
};

TEST(DemoCalendar, EasterSundayOfSomeYears) {
  // 22 March and 25 April are the earliest and latest dates Easter can fall on, so 1818, 1943 and
  // 2038 test the limits of the calculation.
  static constexpr YearDate cases[] = {
      {1818, 3, 22}, {1943, 4, 25}, {2000, 4, 23}, {2008, 3, 23}, {2011, 4, 24}, {2019, 4, 21},
      {2022, 4, 17}, {2023, 4, 9},  {2024, 3, 31}, {2025, 4, 20}, {2026, 4, 5},  {2038, 4, 25},
  };
  for (const YearDate& c : cases) {
    EXPECT_EQ(ymd_of(easter_sunday(c.year)), (Ymd{c.year, c.month, c.day})) << c.year;
    // weekday() counts from Sunday as 0.
    EXPECT_EQ(weekday(easter_sunday(c.year)), 0) << c.year;
  }
}

TEST(DemoCalendar, HolidaysOfSomeDays) {
  struct Case {
    int year, month, day;
    std::string_view name;  // empty: not a holiday
  };
  // The Thursday and Friday move with Easter, three and two days before it: 31 March 2024 gives
  // the 28th and 29th, 20 April 2025 gives the 17th and 18th. 28 March 2025 is listed to show that
  // the date of 2024 does not carry over.
  static constexpr Case cases[] = {
      {2024, 1, 1, "Año Nuevo"},
      {2024, 3, 28, "Jueves Santo"},
      {2024, 3, 29, "Viernes Santo"},
      {2024, 3, 30, ""},
      {2024, 3, 31, ""},  // Easter Sunday itself is a Sunday, not a holiday
      {2024, 5, 1, "Día del Trabajo"},
      {2024, 7, 19, ""},
      {2024, 7, 20, "Día de la Independencia"},
      {2024, 8, 7, "Batalla de Boyacá"},
      {2024, 12, 8, "Inmaculada Concepción"},
      {2024, 12, 24, ""},
      {2024, 12, 25, "Navidad"},
      {2023, 4, 6, "Jueves Santo"},
      {2025, 4, 17, "Jueves Santo"},
      {2025, 4, 18, "Viernes Santo"},
      {2025, 3, 28, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holiday(day_of(c.year, c.month, c.day)), c.name) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DemoCalendar, RestDaysOfEachClass) {
  struct Case {
    int year, month, day;
    bool rest_01, rest_02;
  };
  // Both classes rest on Sundays and holidays; only class 02 also rests on Saturdays. A plain
  // Saturday is therefore the case that tells them apart.
  static constexpr Case cases[] = {
      {2024, 7, 13, false, true},  // Saturday
      {2024, 7, 14, true, true},   // Sunday
      {2024, 7, 15, false, false},
      {2024, 7, 20, true, true},   // a holiday on a Saturday
      {2024, 3, 28, true, true},   // Maundy Thursday
      {2024, 3, 27, false, false},
      {1999, 12, 25, true, true},  // before the years worked out at once
      {1999, 12, 27, false, false},
      {2035, 7, 20, true, true},   // after them
      {2035, 7, 21, false, true},  // a Saturday
      {2035, 7, 23, false, false},
  };
  for (const Case& c : cases) {
    const std::int32_t d = day_of(c.year, c.month, c.day);
    EXPECT_EQ(non_working("01", d), c.rest_01) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(non_working("02", d), c.rest_02) << c.year << "-" << c.month << "-" << c.day;
  }
  // Day number 0 is a Sunday. The day before it must give 6, which a bare remainder would not,
  // since -1 % 7 is -1 in C++.
  EXPECT_EQ(weekday(0), 0);
  EXPECT_EQ(weekday(day_of(2024, 7, 1)), 1);
  EXPECT_EQ(weekday(-1), 6);
}

TEST(DemoCalendar, NextWorkingDayAndReturnDate) {
  struct Case {
    std::string_view clase;
    YearDate start;
    int days;  // 0: the next working day of start
    YearDate expected;
  };
  // The start counts as the first day of leave if it is worked. Class 01 from 15 July: five days
  // to the 19th, the 20th and 21st skipped, six to the 27th, the 28th skipped, four to 1 August,
  // so back on the 2nd. Class 02 from 1 July has three weeks of five days and then skips the
  // holiday weekend, back on the 22nd.
  static constexpr Case cases[] = {
      {"01", {2024, 7, 15}, 0, {2024, 7, 15}},
      {"01", {2024, 7, 20}, 0, {2024, 7, 22}},
      {"01", {2024, 7, 13}, 0, {2024, 7, 13}},
      {"02", {2024, 7, 13}, 0, {2024, 7, 15}},
      {"01", {2024, 3, 28}, 0, {2024, 3, 30}},  // class 01 works on Saturdays
      {"02", {2024, 3, 28}, 0, {2024, 4, 1}},
      {"01", {2024, 7, 15}, 15, {2024, 8, 2}},  // across the 20 July holiday
      {"01", {2024, 7, 1}, 15, {2024, 7, 18}},
      {"02", {2024, 7, 1}, 15, {2024, 7, 22}},
      {"01", {2024, 7, 1}, 1, {2024, 7, 2}},
      {"01", {2024, 7, 5}, 1, {2024, 7, 6}},
      {"02", {2024, 7, 5}, 1, {2024, 7, 8}},  // a Friday: back on Monday
  };
  for (const Case& c : cases) {
    const std::int32_t start = day_of(c.start.year, c.start.month, c.start.day);
    // next_working() may answer with the start itself, as for 15 July, whereas return_date() gives
    // the first working day after the leave is used up.
    const std::int32_t got = c.days == 0 ? next_working(c.clase, start) : return_date(c.clase, start, c.days);
    EXPECT_EQ(ymd_of(got), (Ymd{c.expected.year, c.expected.month, c.expected.day}))
        << c.clase << " " << c.start.year << "-" << c.start.month << "-" << c.start.day << " " << c.days;
  }
}

TEST(DemoEmployees, TheFirstOnesAreTheSameWhateverTheSeed) {
  EmployeeSource one(1), other(987654);
  for (int i = 0; i < kFixedCount; ++i) {
    // Both sources advance together, so each pair compared has the same position in its sequence.
    const Employee a = one.next(), b = other.next();
    EXPECT_EQ(a.code, std::to_string(1001 + i));
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.apellidos, b.apellidos) << a.code;
    EXPECT_EQ(a.nombres, b.nombres) << a.code;
    EXPECT_EQ(a.salary, b.salary) << a.code;
    EXPECT_EQ(a.leave, b.leave) << a.code;
    EXPECT_EQ(a.vac, b.vac) << a.code;
    EXPECT_TRUE(one.last_was_fixed());
  }
  // The first employee after the fixed ones continues their numbering: 1001 + 25 = 1026.
  // last_was_fixed() speaks of the latest next(), so it turns false only now.
  const Employee drawn = one.next();
  EXPECT_EQ(drawn.code, "1026");
  EXPECT_FALSE(one.last_was_fixed());
}

TEST(DemoEmployees, TheTableGivesEachFirstEmployeeItsKindOfLetter) {
  EmployeeSource source(1);
  Employee e[16];
  // The index runs one behind the code: e[0] is employee 1001 and e[6] is 1007. Moving a row of
  // the table changes which code stands for which kind of letter.
  for (Employee& each : e) each = source.next();
  EXPECT_EQ(e[0].apellidos, "Restrepo Gómez");
  EXPECT_EQ(e[1].vac, Vac::Remaining);
  EXPECT_EQ(e[1].vac_days, 5);
  EXPECT_EQ(e[2].vac, Vac::Money);
  EXPECT_EQ(ymd_of(e[3].leave), (Ymd{2024, 7, 15}));
  EXPECT_EQ(e[4].vac, Vac::None);
  EXPECT_EQ(e[5].pay, Pay::Advance);
  EXPECT_EQ(e[6].pay, Pay::Many);
  EXPECT_EQ(e[7].division, "02");
  EXPECT_EQ(e[7].clase, "02");
  EXPECT_EQ(e[8].division, "03");
  EXPECT_EQ(e[9].vac, Vac::TwoPeriods);
  EXPECT_EQ(e[10].vac, Vac::Split);
  EXPECT_EQ(e[11].tipo_sal, "INTEGRAL");
  EXPECT_EQ(e[11].salary, 24000000);
  EXPECT_EQ(e[13].estado, "R");
  EXPECT_EQ(e[14].pay, Pay::ZeroGroup);
  EXPECT_EQ(e[15].vac, Vac::Additional);
  EXPECT_EQ(e[0].hired, day_of(2016, 3, 14));
}

}  // namespace
}  // namespace koru2::demo
