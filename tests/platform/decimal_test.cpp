/*
 * Checks rounding, fixed-point printing, whole percentages and the conversion to 32 bits. Rounding
 * first brings the double to 15 significant digits and then takes halves away from zero, so a
 * value meant as a half but stored a hair lower still goes up. Printing follows the same rule,
 * whereas percentages and the 32-bit conversion cut the fraction off.
 */
#include "platform/decimal/decimal.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace koru2 {
namespace {

struct RoundCase {
  const char* name;
  double value;
  double expected;
};

// 1.005 * 100 is stored as about 100.49999999999999; at 15 digits that is 100.5, which rounds to
// 101. EXPECT_EQ takes -0.0 and 0 as equal, so the sign left on a rounded -0.4 is not checked
// here.
TEST(Decimal, RoundWhole) {
  constexpr RoundCase kCases[] = {
      {"half up", 2.5, 3},
      {"negative half away from zero", -2.5, -3},
      {"zero and a half", 0.5, 1},
      {"negative zero and a half", -0.5, -1},
      {"below a half", 2.4999, 2},
      {"above a half", 2.5001, 3},
      {"whole stays", 7, 7},
      {"zero", 0, 0},
      {"a hair below a half at 15 digits is a half", 1234.4999999999999, 1235},
      {"product that lands a hair below a half", 1.005 * 100, 101},
      {"1.5", 1.5, 2},
      {"small negative rounds to zero", -0.4, 0},
      {"large", 123456789012345.5, 123456789012346},
      {"beyond 15 digits is whole already", 1e20, 1e20},
  };
  for (const auto& c : kCases) EXPECT_EQ(round_whole(c.value), c.expected) << c.name;
}

struct RoundToCase {
  const char* name;
  double value;
  int decimals;
  double expected;
};

// Negative decimals round to the left of the point: 1250 at -2 is 12.5 hundreds, which gives 1300.
// The comparison allows 4 units in the last place because 2.68 has no exact double. A raw 1.0 /
// 3.0 is about 6 units away from 0.333333333333333, so the last row still proves the cut to 15
// digits.
TEST(Decimal, RoundTo) {
  constexpr RoundToCase kCases[] = {
      {"cents half up", 2.675, 2, 2.68},
      {"cents negative", -2.675, 2, -2.68},
      {"one decimal", 0.25, 1, 0.3},
      {"cents of a sum", 1.005, 2, 1.01},
      {"already there", 12.5, 2, 12.5},
      {"zero decimals", 2.5, 0, 3},
      {"tens", 1234, -1, 1230},
      {"hundreds half", 1250, -2, 1300},
      {"tiny to zero", 1e-20, 2, 0},
      {"many decimals", 1.0 / 3.0, 20, 0.333333333333333},
  };
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(round_to(c.value, c.decimals), c.expected) << c.name;
}

// NaN compares unequal even to itself, so it needs isnan instead of EXPECT_EQ.
TEST(Decimal, RoundKeepsNonFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(round_whole(inf), inf);
  EXPECT_EQ(round_whole(-inf), -inf);
  EXPECT_TRUE(std::isnan(round_whole(std::numeric_limits<double>::quiet_NaN())));
}

struct FixedCase {
  const char* name;
  double value;
  int decimals;
  const char* expected;
};

// The sign is dropped when the printed digits are all zero: -0.004 gives 0.00, but -0.05 keeps its
// minus. Digits past the fifteenth print as zeros, so 1234567890123456 ends in 460.
TEST(Decimal, FixedDecimal) {
  constexpr FixedCase kCases[] = {
      {"whole", 15, 0, "15"},
      {"cents", 1234.5, 2, "1234.50"},
      {"zero before the point", 0.5, 2, "0.50"},
      {"negative fraction", -0.05, 2, "-0.05"},
      {"rounds to zero loses the sign", -0.004, 2, "0.00"},
      {"zero", 0, 3, "0.000"},
      {"negative zero", -0.0, 2, "0.00"},
      {"zero without decimals", 0, 0, "0"},
      {"zero in hundreds", 0, -2, "0"},
      {"whole with decimals", 15, 2, "15.00"},
      {"negative whole", -1234, 1, "-1234.0"},
      {"the largest whole of 15 digits", 999999999999999.0, 2, "999999999999999.00"},
      {"a whole of 16 digits keeps 15", 1234567890123456.0, 0, "1234567890123460"},
      {"carry adds a digit", 999.995, 2, "1000.00"},
      {"half of the first digit", 0.5, 0, "1"},
      {"below half of the first digit", 0.04, 1, "0.0"},
      {"tens", 1234, -1, "1230"},
      {"tens to zero", 4, -1, "0"},
      {"beyond 15 digits pads zeros", 1e17, 0, "100000000000000000"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const auto& c : kCases) EXPECT_EQ(fixed_decimal(c.value, c.decimals), c.expected) << c.name;
}

struct PercentCase {
  const char* name;
  std::int64_t part, total;
  int expected;
};

// Cutting instead of rounding keeps 499 of 500 at 99. With a total of zero or less the answer is
// 100 if anything was counted and 0 if not. In the last row 100 * part would be 3e20, beyond the
// 64-bit limit of about 9.2e18, so that product cannot be formed in 64 bits.
TEST(Decimal, PercentWhole) {
  constexpr PercentCase kCases[] = {
      {"29 of 100", 29, 100, 29},
      {"1 of 3", 1, 3, 33},
      {"2 of 3", 2, 3, 66},
      {"all", 3, 3, 100},
      {"none", 0, 3, 0},
      {"row 4 of 500", 4, 500, 0},
      {"row 5 of 500", 5, 500, 1},
      {"row 499 of 500", 499, 500, 99},
      {"no total, rows counted", 1, 0, 100},
      {"no total, nothing counted", 0, 0, 0},
      {"negative total, rows counted", 5, -1, 100},
      {"negative total, nothing counted", 0, -1, 0},
      {"large exact", 3000000000000000000, 9000000000000000000, 33},
  };
  for (const auto& c : kCases) EXPECT_EQ(percent_whole(c.part, c.total), c.expected) << c.name;
}

struct LongCase {
  const char* name;
  double value;
  std::int32_t expected;
};

// C++ leaves the cast of an out-of-range double to an integer undefined, so the limits and NaN
// need handling of their own. 2147483647.9 is still in range, as its fraction is cut first.
TEST(Decimal, ToLong) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const LongCase kCases[] = {
      {"fraction cut", 2.9, 2},
      {"negative fraction cut towards zero", -2.9, -2},
      {"whole", 42, 42},
      {"largest", 2147483647.0, kMax},
      {"largest with fraction", 2147483647.9, kMax},
      {"above saturates", 1e12, kMax},
      {"smallest", -2147483648.0, kMin},
      {"smallest with fraction", -2147483648.9, kMin},
      {"below saturates", -1e12, kMin},
      {"infinity", std::numeric_limits<double>::infinity(), kMax},
      {"negative infinity", -std::numeric_limits<double>::infinity(), kMin},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(to_long(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace koru2
