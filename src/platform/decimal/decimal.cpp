#include "platform/decimal/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace koru2 {
namespace {

constexpr int kSignificant = 15;
// Beyond these a rounding position lies outside anything a double can hold.
constexpr int kMaxDecimals = 400;

__extension__ typedef __int128 Wide;  // holds part * 100 for any 64-bit part

}  // namespace

std::string fixed_decimal(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  decimals = std::clamp(decimals, -kMaxDecimals, kMaxDecimals);
  // Zero, the most frequent amount, and whole numbers of up to 15 digits (which those digits
  // hold exactly, so nothing is rounded), as the digits below would write them.
  if (value == 0) return decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
  if (decimals >= 0 && std::fabs(value) < 1e15 && std::trunc(value) == value) {
    char whole[24];
    const auto end = std::to_chars(whole, whole + sizeof whole, static_cast<std::int64_t>(std::fabs(value))).ptr;
    std::string out = value < 0 ? "-" : "";
    out.append(whole, end);
    if (decimals > 0) {
      out += '.';
      out.append(static_cast<std::size_t>(decimals), '0');
    }
    return out;
  }

  // The 15 significant digits d0.d1...d14 x 10^exp, correctly rounded from the binary value.
  std::string digits;
  int exp = 0;
  if (value != 0) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, kSignificant - 1);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (text[i] != '.') digits += text[i];
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
  }

  // Digit i has the place value 10^(exp - i); keep those down to 10^-decimals and round half
  // away from zero on the first one dropped. `units` counts multiples of 10^-decimals.
  std::string units;
  const long keep = static_cast<long>(exp) + decimals + 1;
  if (digits.empty() || keep < 0) {
    units.assign(1, '0');
  } else if (keep == 0) {
    units.assign(1, digits[0] >= '5' ? '1' : '0');
  } else if (keep >= static_cast<long>(digits.size())) {
    units = digits;
    units.append(static_cast<std::size_t>(keep) - digits.size(), '0');
  } else {
    units = digits.substr(0, static_cast<std::size_t>(keep));
    if (digits[static_cast<std::size_t>(keep)] >= '5') {
      std::size_t i = units.size();
      while (i > 0 && units[i - 1] == '9') units[--i] = '0';
      if (i == 0) units.insert(units.begin(), '1');
      else ++units[i - 1];
    }
  }
  const bool zero = units.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (value < 0 && !zero) out += '-';
  if (decimals <= 0) {
    const std::size_t lead = std::min(units.find_first_not_of('0'), units.size() - 1);
    out.append(units, lead);
    if (!zero) out.append(static_cast<std::size_t>(-decimals), '0');
    return out;
  }
  const auto d = static_cast<std::size_t>(decimals);
  if (units.size() <= d) units.insert(0, d + 1 - units.size(), '0');
  std::size_t lead = units.find_first_not_of('0');
  lead = std::min(lead, units.size() - d - 1);  // keep one digit before the point
  out.append(units, lead, units.size() - d - lead);
  out += '.';
  out.append(units, units.size() - d, d);
  return out;
}

double round_to(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const std::string text = fixed_decimal(value, decimals);
  double out = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  if (res.ec == std::errc::result_out_of_range) return value;
  return out == 0 ? 0.0 : out;  // no negative zero
}

double round_whole(double value) { return round_to(value, 0); }

int percent_whole(std::int64_t part, std::int64_t total) {
  if (total <= 0) return part > 0 ? 100 : 0;
  const Wide q = static_cast<Wide>(part) * 100 / total;  // cut towards zero
  if (q > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (q < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(q);
}

std::int32_t to_long(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // cuts towards zero
}

}  // namespace koru2
