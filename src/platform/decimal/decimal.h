#pragma once
// Decimal arithmetic for money and counts.

#include <cstdint>
#include <string>

namespace koru2 {

// The value taken to 15 significant digits (as a decimal type holds it), then rounded to a
// whole number with halves away from zero: 2.5 -> 3, -2.5 -> -3, 0.1+0.2+... sums that land a
// hair below a half still round as the decimal value would.
double round_whole(double value);
// Same, to `decimals` places.
double round_to(double value, int decimals);

// The value taken to 15 significant digits and rounded to `decimals` places (halves away from
// zero), as exact decimal text: a minus sign only when the rounded value is not zero, a zero
// before the point, exactly `decimals` digits after it, no point when `decimals` <= 0
// (a negative count rounds to tens, hundreds, ...). Never exponent notation, never the
// locale's separators. Infinity and NaN give "inf", "-inf" and "nan".
std::string fixed_decimal(double value, int decimals);

// The whole part of part / total * 100 in exact arithmetic (no floating point): 29 of 100 is
// 29, 1 of 3 is 33, 2 of 3 is 66. A total of 0 or less gives 100 once any row was counted
// (part > 0), else 0.
int percent_whole(std::int64_t part, std::int64_t total);

// A real stored into a long: the fraction cut towards zero; values outside the range of a long
// saturate at its limits, and NaN gives 0.
std::int32_t to_long(double value);

}  // namespace koru2
