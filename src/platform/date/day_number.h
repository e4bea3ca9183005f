#pragma once
// Day numbers: day 4 is 1 January 1801 (day 0 is 28 December 1800), proleptic Gregorian.
// 0 means "no date". Times of day are hundredths of a second since midnight, plus one, so that
// 0 can mean "no time".

#include <cstdint>
#include <string>
#include <string_view>

namespace koru2 {

struct Ymd {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Ymd&, const Ymd&) = default;
};

// Day, month and year of a day number. Any long is accepted (negative numbers count back
// before the epoch); 0 gives 28 December 1800.
Ymd ymd_of(std::int32_t day_number);
// The day number of month, day and year. A day that does not exist rolls over: day 29 of
// February in a common year is 1 March, day 32 of a month is the first of the next, day 0 is
// the last of the previous month; months outside 1..12 move the year.
std::int32_t day_number(int month, int day, int year);

// "dd.mm.yyyy"; blank (empty) for day 0.
std::string format_d6(std::int32_t day_number);
// ISO text "YYYY-MM-DD" <-> day number; empty or unreadable text reads as 0.
std::int32_t parse_iso_date(std::string_view iso);
std::string format_iso_date(std::int32_t day_number);

// Time of day as hundredths of a second since midnight, plus one.
std::int32_t time_of_day(int hour, int minute, int second, int hundredths = 0);

}  // namespace koru2
