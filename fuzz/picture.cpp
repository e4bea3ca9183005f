// Picture codes and the formatting behind them. The input is a code, a line feed and a value:
// the value is formatted as text as it is, and read as a number (decimal text, or "x" and the
// eight bytes of a double when it starts with "x"). Properties:
//   - a number picture pads to its width; a rounded value that needs more room keeps all its
//     digits and is exactly as wide as it needs, never "#";
//   - a text picture keeps the value's first characters, never more than its width;
//   - a zero prints blank exactly when the picture asks for it; a negative number keeps its
//     minus sign;
//   - for finite values within +-1e12, reading the formatted number back gives the value
//     within half a unit of its last decimal (and what taking it to 15 significant digits
//     moves it by).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/decimal/decimal.h"
#include "platform/picture/picture.h"

namespace {

using koru2::fuzz::escaped;

double number_of(std::string_view value) {
  double v = 0;
  if (value.size() >= 9 && value[0] == 'x') {
    std::memcpy(&v, value.data() + 1, sizeof v);
    return v;
  }
  std::from_chars(value.data(), value.data() + value.size(), v);
  return v;
}

bool all_of(std::string_view s, char c) { return !s.empty() && s.find_first_not_of(c) == std::string_view::npos; }

std::string describe(std::string_view code, double v, std::string_view out) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return "code \"" + escaped(code) + "\" value " + buf + " gave \"" + escaped(out) + "\"";
}

// The decimals the formatted text actually carries (the rounding position has a limit).
int decimals_written(const koru2::Picture& p) {
  const std::string probe = koru2::fixed_decimal(0.0, p.decimals);
  const std::size_t point = probe.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(probe.size() - point - 1);
}

void check_number(std::string_view code, const koru2::Picture& p, double v) {
  const std::string out = koru2::format_number(p, v);
  const auto width = static_cast<std::size_t>(p.width);
  const std::string detail = describe(code, v, out);
  KORU2_FUZZ_CHECK(out.size() >= width, detail);
  KORU2_FUZZ_CHECK(out.find('#') == std::string::npos, detail);
  if (!std::isfinite(v)) return;

  const int decimals = decimals_written(p);
  const std::string fixed = koru2::fixed_decimal(v, p.decimals);
  const bool blank = all_of(out, ' ');
  const bool zero = fixed.find_first_not_of("-0.") == std::string::npos;
  KORU2_FUZZ_CHECK(blank == (zero && p.blank_zero), detail);
  if (blank) return;
  // The width the rounded value needs: its sign, its whole digits with their grouping commas,
  // its point and decimals. The text is that wide when the picture is narrower.
  const bool negative = fixed[0] == '-';
  const std::size_t whole = fixed.find('.') == std::string::npos ? fixed.size() - negative
                                                                  : fixed.find('.') - negative;
  const std::size_t needed = negative + whole + (p.grouping ? (whole - 1) / 3 : 0) +
                             (decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0);
  KORU2_FUZZ_CHECK(out.size() == std::max(width, needed), detail + ", needs " + std::to_string(needed));
  if (fixed[0] == '-') KORU2_FUZZ_CHECK(out.find('-') != std::string::npos, detail);
  if (std::fabs(v) > 1e12) return;
  const double back = koru2::deformat_number(out);
  const double half_unit = 0.5 * std::pow(10.0, -decimals);
  const double significant = v != 0 ? 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 14) : 0;
  const double tolerance = half_unit + significant + std::fabs(v) * 1e-15 + 1e-300;
  KORU2_FUZZ_CHECK(std::fabs(back - v) <= tolerance, detail + " read back as " + std::to_string(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view code = input.substr(0, cut);
  const std::string_view value = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const double v = number_of(value);

  if (const auto p = koru2::parse_picture(code)) {
    KORU2_FUZZ_CHECK(p->width > 0, describe(code, v, ""));
    switch (p->kind) {
      case koru2::PictureKind::Text: {
        const std::string out = koru2::format_text(*p, value);
        KORU2_FUZZ_CHECK(out.size() <= static_cast<std::size_t>(p->width) && value.substr(0, out.size()) == out,
                         describe(code, v, out));
        break;
      }
      case koru2::PictureKind::Date: {
        const std::int32_t day = koru2::to_long(v);
        const std::string out = koru2::format_date(*p, day);
        KORU2_FUZZ_CHECK(day != 0 || out.empty(), describe(code, v, out));
        break;
      }
      case koru2::PictureKind::Number:
        check_number(code, *p, v);
        break;
    }
  }

  // The convenience forms take any code.
  (void)koru2::format_picture(code, v);
  (void)koru2::format_picture(code, value);
  (void)koru2::deformat_number(value);
  (void)koru2::plain_number(v);
  return 0;
}
