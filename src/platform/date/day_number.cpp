#include "platform/date/day_number.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace koru2 {
namespace {

// Days since 1 March of year 0 style civil arithmetic (proleptic Gregorian), counted so that
// 1970-01-01 is 0. Works for any year a 64-bit count can hold.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                                  // [0, 399]
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // [0, 146096]
  return era * 146097 + doe - 719468;
}

Ymd civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), m, d};
}

// 1 January 1801 is day 4.
constexpr std::int64_t kEpochOffset = days_from_civil(1801, 1, 1) - 4;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::int32_t saturate(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  std::from_chars(s.data() + pos, s.data() + pos + n, out);
  return true;
}

}  // namespace

Ymd ymd_of(std::int32_t day) { return civil_from_days(static_cast<std::int64_t>(day) + kEpochOffset); }

std::int32_t day_number(int month, int day, int year) {
  // Months outside 1..12 move the year; days outside the month move along from its first day.
  const std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  std::int64_t y = static_cast<std::int64_t>(year) + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
  const int m = static_cast<int>(((m0 % 12) + 12) % 12) + 1;
  return saturate(days_from_civil(y, m, 1) + (static_cast<std::int64_t>(day) - 1) - kEpochOffset);
}

std::string format_d6(std::int32_t day) {
  if (day == 0) return {};
  const Ymd d = ymd_of(day);
  if (d.year < 0 || d.year > 9999) return fmt::format("{:02}.{:02}.{:04}", d.day, d.month, d.year);
  // Every letter prints its dates: the common years written digit by digit.
  auto digit = [](int v) { return static_cast<char>('0' + v % 10); };
  const char text[10] = {digit(d.day / 10),   digit(d.day),        '.',
                         digit(d.month / 10), digit(d.month),      '.',
                         digit(d.year / 1000), digit(d.year / 100), digit(d.year / 10), digit(d.year)};
  return std::string(text, sizeof text);
}

std::int32_t parse_iso_date(std::string_view iso) {
  // Leading and trailing blanks are tolerated; a time of day after the date ("T..." or " ...")
  // is ignored. Anything else that is not a real calendar date reads as no date.
  while (!iso.empty() && iso.front() == ' ') iso.remove_prefix(1);
  while (!iso.empty() && iso.back() == ' ') iso.remove_suffix(1);
  int y = 0, m = 0, d = 0;
  if (!digits(iso, 0, 4, y) || iso.size() < 10 || iso[4] != '-' || !digits(iso, 5, 2, m) ||
      iso[7] != '-' || !digits(iso, 8, 2, d))
    return 0;
  if (iso.size() > 10 && iso[10] != 'T' && iso[10] != ' ') return 0;
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return 0;
  return day_number(m, d, y);
}

std::string format_iso_date(std::int32_t day) {
  if (day == 0) return {};
  const Ymd d = ymd_of(day);
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::int32_t time_of_day(int hour, int minute, int second, int hundredths) {
  return hour * 360000 + minute * 6000 + second * 100 + hundredths + 1;
}

}  // namespace koru2
