/*
 * Works out rest days and leave dates on plain day numbers, so that moving a day is adding one.
 * Weekday, fixed dates and Easter decide whether a day rests; non_working() answers from a table
 * of those results built on first use. next_working() and return_date() step day by day through
 * non_working(), so a change to the holidays reaches them too.
 */
#include "apphost/demo_calendar.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/date/day_number.h"

namespace koru2::demo {

std::int32_t day_of(int year, int month, int day) { return day_number(month, day, year); }

// The second remainder keeps days before day 0 in range: -1 % 7 is -1, and adding 7 gives 6, a
// Saturday.
int weekday(std::int32_t day) { return ((day % 7) + 7) % 7; }

// For 2024, h is 4, l is 5 and m is 0; the sum 123 gives month 3 and day 30 + 1, so 31 March.
std::int32_t easter_sunday(int y) {
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25;
  const int g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return day_of(y, month, day);
}

std::string_view holiday(std::int32_t day) {
  const Ymd d = ymd_of(day);
  struct Fixed {
    int month, day;
    std::string_view name;
  };
  static constexpr Fixed fixed[] = {
      {1, 1, "Año Nuevo"},        {5, 1, "Día del Trabajo"},       {7, 20, "Día de la Independencia"},
      {8, 7, "Batalla de Boyacá"}, {12, 8, "Inmaculada Concepción"}, {12, 25, "Navidad"},
  };
  for (const Fixed& f : fixed) {
    if (f.month == d.month && f.day == d.day) return f.name;
  }
  const std::int32_t easter = easter_sunday(d.year);
  if (day == easter - 3) return "Jueves Santo";
  if (day == easter - 2) return "Viernes Santo";
  return {};
}

namespace {

// Rest days of the years the demo touches, worked out once: bit 0 Sunday or holiday, bit 1
// Saturday.
class RestDays {
 public:
  // The table runs from 1 January 2000 through 31 December 2030; rest() computes days outside it
  // directly, with the same result.
  RestDays() : first_(day_of(2000, 1, 1)), flags_(static_cast<std::size_t>(day_of(2031, 1, 1) - first_)) {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      const std::int32_t day = first_ + static_cast<std::int32_t>(i);
      const int w = weekday(day);
      flags_[i] = static_cast<std::uint8_t>((w == 0 || !holiday(day).empty() ? 1 : 0) | (w == 6 ? 2 : 0));
    }
  }
  bool rest(std::string_view clase, std::int32_t day) const {
    const std::uint8_t mask = clase == "02" ? 3 : 1;
    if (day >= first_ && day - first_ < static_cast<std::int32_t>(flags_.size()))
      return (flags_[static_cast<std::size_t>(day - first_)] & mask) != 0;
    const int w = weekday(day);
    return w == 0 || (w == 6 && mask == 3) || !holiday(day).empty();
  }

 private:
  std::int32_t first_;
  std::vector<std::uint8_t> flags_;
};

}  // namespace

bool non_working(std::string_view clase, std::int32_t day) {
  static const RestDays rest_days;
  return rest_days.rest(clase, day);
}

std::int32_t next_working(std::string_view clase, std::int32_t day) {
  while (non_working(clase, day)) ++day;
  return day;
}

// Two days from Friday 19 July 2024 in class "01": the 19th counts, the 20th (holiday) and 21st
// (Sunday) do not, the 22nd does, so the return is the 23rd.
std::int32_t return_date(std::string_view clase, std::int32_t start, int days) {
  std::int32_t d = start;
  for (int counted = 0; counted < days; ++d) {
    if (!non_working(clase, d)) ++counted;
  }
  return next_working(clase, d);
}

}  // namespace koru2::demo
