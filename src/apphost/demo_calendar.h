#pragma once
// The demo's calendar: Sundays and public holidays (fixed dates, Maundy Thursday and Good Friday
// from Easter) rest for class "01", Saturdays as well for class "02".

#include <cstdint>
#include <string_view>

namespace koru2::demo {

std::int32_t day_of(int year, int month, int day);

// 0 Sunday ... 6 Saturday (day 0, 28 December 1800, was a Sunday).
int weekday(std::int32_t day);

// The day number of Easter Sunday of year `y` (Gregorian computus).
std::int32_t easter_sunday(int y);

// The name of the public holiday on `day`, or empty.
std::string_view holiday(std::int32_t day);

// Whether `day` is a rest day of calendar class `clase`.
bool non_working(std::string_view clase, std::int32_t day);

// `day` itself if it is a working day of `clase`, else the next one that is.
std::int32_t next_working(std::string_view clase, std::int32_t day);

// The return date of a leave of `days` working days from `start` (a working day): the first
// working day after the last day of leave.
std::int32_t return_date(std::string_view clase, std::int32_t start, int days);

}  // namespace koru2::demo
