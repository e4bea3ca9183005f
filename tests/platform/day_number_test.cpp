/*
 * Holds the conversions between a signed day count and a calendar date to fixed points, in both
 * directions, along with the text forms built on them. Day 0 is 28 December 1800 and the Gregorian
 * leap rule applies before that date too, so 1 January 1801 is day 4 and 1900 has no 29 February.
 * The two calendar tests share one table, which keeps ymd_of and day_number inverse to each other
 * on the same rows. A failing row prints its name.
 */
#include "platform/date/day_number.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace koru2 {
namespace {

// Ymd is filled year first, while day_number takes month, day, year. Keep the two orders apart
// when adding rows.
struct DateCase {
  const char* name;
  Ymd ymd;
  std::int32_t day;
};

// Fixed points of the count, both ways.
constexpr DateCase kDates[] = {
    {"epoch", {1801, 1, 1}, 4},
    {"day zero", {1800, 12, 28}, 0},
    {"day one", {1800, 12, 29}, 1},
    {"day minus one", {1800, 12, 27}, -1},
    {"last day of 1800", {1800, 12, 31}, 3},
    {"1900 is not leap, so 1 March follows 28 February", {1900, 3, 1}, 36222},
    {"28 February 1900", {1900, 2, 28}, 36221},
    {"29 February 2000", {2000, 2, 29}, 72746},
    {"1 March 2000", {2000, 3, 1}, 72747},
    {"29 February 2024", {2024, 2, 29}, 81512},
    {"15 March 2024", {2024, 3, 15}, 81527},
    {"1 January 1970", {1970, 1, 1}, 61730},
    {"before the epoch by a century", {1700, 1, 1}, -36885},
    {"far future", {4538, 11, 23}, 999999},
};

TEST(DayNumber, YmdOfDayNumber) {
  for (const auto& c : kDates) EXPECT_EQ(ymd_of(c.day), c.ymd) << c.name;
}

TEST(DayNumber, DayNumberOfYmd) {
  for (const auto& c : kDates) EXPECT_EQ(day_number(c.ymd.month, c.ymd.day, c.ymd.year), c.day) << c.name;
}

// Takes 2007 samples from about year -390 to year 5086. ASSERT stops at the first mismatch, where
// EXPECT could report thousands.
TEST(DayNumber, RoundTripOverARange) {
  for (std::int32_t n = -800000; n <= 1200000; n += 997) {
    const Ymd d = ymd_of(n);
    ASSERT_EQ(day_number(d.month, d.day, d.year), n) << n;
  }
}

struct RollCase {
  const char* name;
  int month, day, year;
  Ymd expected;
};

// Months carry into years by flooring, not truncating: month -11 of 2024 lies 12 months before
// January 2024, so it is January 2023, and month -12 is December 2022. Days then count from the
// first of the resulting month, so day 0 of March 2024 is 29 February.
TEST(DayNumber, NonExistentDaysRollOver) {
  constexpr RollCase kCases[] = {
      {"29 February of a common year", 2, 29, 2023, {2023, 3, 1}},
      {"29 February of 1900", 2, 29, 1900, {1900, 3, 1}},
      {"29 February of a leap year stays", 2, 29, 2024, {2024, 2, 29}},
      {"30 February of a leap year", 2, 30, 2024, {2024, 3, 1}},
      {"day 32", 1, 32, 2024, {2024, 2, 1}},
      {"day 31 of a 30-day month", 4, 31, 2024, {2024, 5, 1}},
      {"day 0 is the last of the previous month", 3, 0, 2024, {2024, 2, 29}},
      {"day 0 of January", 1, 0, 2024, {2023, 12, 31}},
      {"negative day", 3, -1, 2023, {2023, 2, 27}},
      {"month 13", 13, 1, 2024, {2025, 1, 1}},
      {"month 0", 0, 15, 2024, {2023, 12, 15}},
      {"month -11", -11, 1, 2024, {2023, 1, 1}},
      {"month -12", -12, 1, 2024, {2022, 12, 1}},
      {"month 25", 25, 10, 2024, {2026, 1, 10}},
      {"day 366 of a leap year", 1, 366, 2024, {2024, 12, 31}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ymd_of(day_number(c.month, c.day, c.year)), c.expected) << c.name;
}

struct TextCase {
  const char* name;
  std::int32_t day;
  const char* expected;
};

// Zero prints as empty text although ymd_of(0) is a real date; negative days still print. The year
// is not held to four digits, so day 2994627 gives eleven characters.
TEST(DayNumber, FormatD6) {
  constexpr TextCase kCases[] = {
      {"no date prints blank", 0, ""},
      {"leading zeros", 81527, "15.03.2024"},
      {"single-digit day and month", 81457, "05.01.2024"},
      {"epoch", 4, "01.01.1801"},
      {"before the epoch", -1, "27.12.1800"},
      {"very large day number", 999999, "23.11.4538"},
      {"the last day of a four-digit year", 2994626, "31.12.9999"},
      {"a five-digit year", 2994627, "01.01.10000"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_d6(c.day), c.expected) << c.name;
}

TEST(DayNumber, FormatIso) {
  constexpr TextCase kCases[] = {
      {"no date", 0, ""},
      {"ordinary", 81527, "2024-03-15"},
      {"epoch", 4, "1801-01-01"},
      {"before the epoch", -1, "1800-12-27"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_iso_date(c.day), c.expected) << c.name;
}

struct ParseCase {
  const char* name;
  const char* text;
  std::int32_t expected;
};

// Zero stands for failure, the same value that the formatters print as empty. Nothing rolls over
// here: 2023-02-29 gives 0, while day_number would turn it into 1 March. A time after T or a blank
// is ignored, but other trailing text rejects the date.
TEST(DayNumber, ParseIso) {
  constexpr ParseCase kCases[] = {
      {"ordinary", "2024-03-15", 81527},
      {"epoch", "1801-01-01", 4},
      {"leap day", "2000-02-29", 72746},
      {"before the epoch", "1800-12-27", -1},
      {"surrounding blanks", "  2024-03-15 ", 81527},
      {"time after T", "2024-03-15T10:20:30", 81527},
      {"time after a blank", "2024-03-15 10:20:30", 81527},
      {"empty", "", 0},
      {"blank", "   ", 0},
      {"not a date", "hello", 0},
      {"29 February of a common year", "2023-02-29", 0},
      {"29 February 1900", "1900-02-29", 0},
      {"month 13", "2024-13-01", 0},
      {"month 0", "2024-00-10", 0},
      {"day 0", "2024-01-00", 0},
      {"day 32", "2024-01-32", 0},
      {"one-digit month", "2024-3-15", 0},
      {"slashes", "2024/03/15", 0},
      {"short year", "24-03-15", 0},
      {"trailing garbage", "2024-03-15x", 0},
      {"dotted form", "15.03.2024", 0},
      {"sign in a field", "2024-+3-15", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(parse_iso_date(c.text), c.expected) << c.name;
}

// The count is hundredths of a second since midnight, plus one. The last row is 8639999 hundredths
// after midnight, hence 8640000.
TEST(DayNumber, TimeOfDay) {
  struct Case {
    const char* name;
    int h, m, s, cs;
    std::int32_t expected;
  };
  constexpr Case kCases[] = {
      {"midnight is one", 0, 0, 0, 0, 1},
      {"one hundredth", 0, 0, 0, 1, 2},
      {"one second", 0, 0, 1, 0, 101},
      {"one minute", 0, 1, 0, 0, 6001},
      {"one hour", 1, 0, 0, 0, 360001},
      {"last hundredth of the day", 23, 59, 59, 99, 8640000},
  };
  for (const auto& c : kCases) EXPECT_EQ(time_of_day(c.h, c.m, c.s, c.cs), c.expected) << c.name;
}

}  // namespace
}  // namespace koru2
