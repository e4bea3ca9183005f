#pragma once
// Picture codes: short format codes that turn a value into text.
//   sN       text, its first N characters
//   d6.      a day number as dd.mm.yyyy; day 0 prints blank
//   nW nW.D  a number, digits grouped in threes by commas, W characters at least, D decimals
//            (default 0); "N" is the same as "n"
//   n0W      (a zero before the width) leading zeros instead of blanks, no grouping: "n03"
//   ...b     blank when the value is zero
//   n-...    a leading minus sign for a negative value
// The result is padded to the picture's width for numbers (right-justified) and cut, never
// padded, for text. Rules the codes leave open, chosen so that nothing is ever hidden:
//   - a negative number keeps its minus sign under every number picture;
//   - the width is a minimum: a number too wide for its picture keeps all its digits and
//     grows past the width (never "#", which would hide an amount); infinity and NaN print as
//     "inf", "-inf" and "nan";
//   - halves round away from zero, after the value is taken to 15 significant digits;
//   - a zero before the decimal point prints ("0.50").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koru2 {

enum class PictureKind { Text, Date, Number };

struct Picture {
  PictureKind kind = PictureKind::Text;
  int width = 0;        // characters
  int decimals = 0;     // numbers only
  bool blank_zero = false;
  bool minus = false;   // "n-": the code asks for the sign (it is kept in any case)
  bool zero_fill = false;
  bool grouping = true;
};

// Parses a code; nullopt for a code this module does not know.
std::optional<Picture> parse_picture(std::string_view code);

std::string format_text(const Picture& p, std::string_view value);
std::string format_date(const Picture& p, std::int32_t day_number);
std::string format_number(const Picture& p, double value);

// Convenience: parse and format; an unknown code formats the value as plain text.
std::string format_picture(std::string_view code, double value);
std::string format_picture(std::string_view code, std::string_view value);

// Reads a formatted number back ("1,234.50" -> 1234.5, "  -3" -> -3, blank -> 0). Grouping
// commas and blanks are ignored; reading stops at the first character that is not part of a
// number.
double deformat_number(std::string_view text);

// A real as plain decimal text, for the trace: no grouping, no padding, a leading minus sign
// when negative, decimals only as far as the value has them at 15 significant digits, a zero
// before the point ("0.5", "15", "-2.25").
std::string plain_number(double value);

}  // namespace koru2
