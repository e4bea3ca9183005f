#include "platform/picture/picture.h"

#include <charconv>
#include <cstddef>
#include <string>

#include "platform/date/day_number.h"
#include "platform/decimal/decimal.h"

namespace koru2 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits as a small positive count; false when there is none or it is absurd.
bool read_count(std::string_view s, std::size_t& pos, int& out) {
  const std::size_t start = pos;
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  // At most three digits are accepted, so a count ends at 999 and the conversion below cannot
  // overflow an int.
  if (pos == start || pos - start > 3) return false;
  std::from_chars(s.data() + start, s.data() + pos, out);
  return true;
}

std::optional<Picture> parse_number(std::string_view code) {
  // [nN] [-] [0] width [. decimals] [b]
  Picture p;
  p.kind = PictureKind::Number;
  std::size_t pos = 1;
  if (pos < code.size() && code[pos] == '-') {
    p.minus = true;
    ++pos;
  }
  // A zero means filling only when another digit follows: "n03" is width 3 with zeros, while in
  // "n0" the zero is read as the width and refused.
  if (pos + 1 < code.size() && code[pos] == '0' && is_digit(code[pos + 1])) {
    p.zero_fill = true;
    p.grouping = false;
    ++pos;
  }
  if (!read_count(code, pos, p.width) || p.width == 0) return std::nullopt;
  if (pos < code.size() && code[pos] == '.') {
    ++pos;
    if (!read_count(code, pos, p.decimals)) return std::nullopt;
  }
  if (pos < code.size() && (code[pos] == 'b' || code[pos] == 'B')) {
    p.blank_zero = true;
    ++pos;
  }
  // Leftover characters make the whole code unknown, so "n5x" is refused rather than read as "n5".
  if (pos != code.size()) return std::nullopt;
  // The point and the decimals must leave room for at least one digit before the point.
  if (p.decimals > 0 && p.decimals + 2 > p.width) return std::nullopt;
  return p;
}

std::string with_grouping(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: "1234567" gets
    // one before the 2 and one before the 5, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::optional<Picture> parse_picture(std::string_view code) {
  if (code.empty()) return std::nullopt;
  switch (code[0]) {
    case 's':
    case 'S': {
      Picture p;
      p.kind = PictureKind::Text;
      std::size_t pos = 1;
      if (!read_count(code, pos, p.width) || p.width == 0 || pos != code.size()) return std::nullopt;
      return p;
    }
    case 'd':
    case 'D':
      if (code.substr(1) != "6.") return std::nullopt;
      return Picture{PictureKind::Date, 10, 0, false, false, false, false};
    case 'n':
    case 'N':
      return parse_number(code);
    default:
      return std::nullopt;
  }
}

std::string format_text(const Picture& p, std::string_view value) {
  return std::string(value.substr(0, static_cast<std::size_t>(p.width)));
}

std::string format_date(const Picture&, std::int32_t day_number) { return format_d6(day_number); }

std::string format_number(const Picture& p, double value) {
  const auto width = static_cast<std::size_t>(p.width);
  const std::string fixed = fixed_decimal(value, p.decimals);
  if (fixed == "nan" || fixed == "inf" || fixed == "-inf") {
    // No digits to show: the value says what it is rather than print as a number.
    return fixed.size() < width ? std::string(width - fixed.size(), ' ') + fixed : fixed;
  }

  const bool negative = fixed[0] == '-';
  const std::string_view body = std::string_view(fixed).substr(negative ? 1 : 0);
  const std::size_t point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : body.substr(point);
  const bool zero = body.find_first_not_of("0.") == std::string_view::npos;
  if (zero && p.blank_zero) return std::string(width, ' ');

  std::string out = negative ? "-" : "";
  // The width is a minimum: a longer number keeps all its digits (and its grouping), and the
  // box it is printed in lets the text grow into its free side.
  if (p.zero_fill) {
    const std::size_t used = out.size() + whole.size() + fraction.size();
    if (used < width) out.append(width - used, '0');
    out.append(whole);
    out.append(fraction);
    return out;
  }
  out += p.grouping ? with_grouping(whole) : std::string(whole);
  out.append(fraction);
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

std::string format_picture(std::string_view code, double value) {
  const auto p = parse_picture(code);
  if (!p) return plain_number(value);
  switch (p->kind) {
    case PictureKind::Text: return format_text(*p, plain_number(value));
    case PictureKind::Date: return format_date(*p, to_long(value));
    case PictureKind::Number: return format_number(*p, value);
  }
  return plain_number(value);
}

std::string format_picture(std::string_view code, std::string_view value) {
  const auto p = parse_picture(code);
  if (!p) return std::string(value);
  switch (p->kind) {
    case PictureKind::Text: return format_text(*p, value);
    case PictureKind::Date: return format_date(*p, to_long(deformat_number(value)));
    case PictureKind::Number: return format_number(*p, deformat_number(value));
  }
  return std::string(value);
}

double deformat_number(std::string_view text) {
  std::string clean;
  bool digits = false, point = false;
  for (const char c : text) {
    if (c == ' ' || c == ',') continue;
    if ((c == '-' || c == '+') && clean.empty() && !digits) {
      if (c == '-') clean += c;
      else clean += '0';  // a plus sign keeps the place of a sign
      continue;
    }
    if (is_digit(c)) {
      digits = true;
      clean += c;
    } else if (c == '.' && !point) {
      point = true;
      clean += c;
    } else {
      // What was read so far still counts: "12 pages" gives 12 and "1.2.3" gives 1.2.
      break;
    }
  }
  if (!digits) return 0;
  double out = 0;
  std::from_chars(clean.data(), clean.data() + clean.size(), out);
  // "-0" parses to negative zero, which compares equal to 0 and is returned here as plain zero,
  // without the sign.
  return out == 0 ? 0.0 : out;
}

std::string plain_number(double value) {
  // At most 15 decimals as well as 15 significant digits: a value this close to zero is noise
  // of binary arithmetic on whole or cent amounts, and prints as 0.
  std::string out = fixed_decimal(value, 15);
  // Zeros are trimmed only behind a point, so "100" keeps its own. "2.500" becomes "2.5", and
  // "15.000" becomes "15." and then loses the point.
  if (out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace koru2
