// Numbers and strings as the PDF file spells them.

#include "platform/render/pdf_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/render/pango_fonts.h"
#include "platform/text/cp1252.h"

namespace koru2::render::pdf {

// The last character in the set is the no-break space of Windows-1252. An empty text has no ink
// either, since the search then finds nothing.
bool has_ink(std::string_view cp1252) {
  return cp1252.find_first_not_of(" \t\r\n\xA0") != std::string_view::npos;
}

// Works in whole thousandths, so rounding happens once, before any digit is written. For -0.05,
// milli is -50: a minus, "0", then frac 50 gives ".0" and "5", and the last test drops the third
// digit, leaving "-0.05". A value such as -0.0004 rounds to 0 first and so gets no minus sign.
void put_number(std::string& out, double v) {
  // Infinities, NaN and huge values become 0. The bound keeps v * 1000 within 1e15, which the cast
  // in nearest() can hold.
  if (!std::isfinite(v) || std::abs(v) > 1e12) v = 0;
  long long milli = nearest(v * 1000.0);
  char buf[40];
  char* p = buf;
  if (milli < 0) {
    *p++ = '-';
    milli = -milli;
  }
  p = std::to_chars(p, buf + 32, milli / 1000).ptr;
  if (const long long frac = milli % 1000; frac != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + frac / 100);
    if (frac % 100 != 0) {
      *p++ = static_cast<char>('0' + frac / 10 % 10);
      if (frac % 10 != 0) *p++ = static_cast<char>('0' + frac % 10);
    }
  }
  out.append(buf, p);
}

void put_fixed(std::string& out, double v, int decimals) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, decimals);
  out.append(buf, ec == std::errc() ? end : buf);
}

void put_int(std::string& out, long long v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void put_ref(std::string& out, int object) {
  put_int(out, object);
  out += " 0 R";
}

// Red is the low byte, so 0x000080FF with "rg" gives "1 0.502 0 rg".
void put_color(std::string& out, std::uint32_t c, const char* op) {
  put_number(out, (c & 0xFF) / 255.0);
  out += ' ';
  put_number(out, ((c >> 8) & 0xFF) / 255.0);
  out += ' ';
  put_number(out, ((c >> 16) & 0xFF) / 255.0);
  out += ' ';
  out += op;
  out += '\n';
}

namespace {

// The next character of UTF-8 text at `i` (moved past it).
std::uint32_t next_utf8(const std::string& utf8, std::size_t& i) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  std::uint32_t u = b;
  int len = 1;
  // Tested from the longest form down, because a lead byte of 0xF0 also passes the tests below it.
  // E2 82 AC keeps 2 from its lead byte and ends as 0x20AC.
  if (b >= 0xF0) {
    u = b & 0x07;
    len = 4;
  } else if (b >= 0xE0) {
    u = b & 0x0F;
    len = 3;
  } else if (b >= 0xC0) {
    u = b & 0x1F;
    len = 2;
  }
  // A sequence cut off by the end of the text stops here. `i` may then pass the end, which the
  // caller's `<` test allows for.
  for (int k = 1; k < len && i + k < utf8.size(); ++k)
    u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
  i += len;
  return u;
}

}  // namespace

void put_text_string(std::string& out, std::string_view cp1252) {
  // An empty text counts as plain and is written as "()".
  const bool plain = std::all_of(cp1252.begin(), cp1252.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
  });
  if (plain) {
    out += '(';
    for (char c : cp1252) {
      // A bare parenthesis or backslash would be read as part of the string's syntax.
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex16 = [&](std::uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  out += "<FEFF";
  const std::string utf8 = cp1252_to_utf8(cp1252);
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t u = next_utf8(utf8, i);
    if (u < 0x20) u = 0x20;
    if (u >= 0x10000) {
      u -= 0x10000;
      hex16(0xD800 + (u >> 10));
      hex16(0xDC00 + (u & 0x3FF));
    } else {
      hex16(u);
    }
  }
  out += '>';
}

std::uint32_t unicode_of(unsigned char b) {
  const char c[1] = {static_cast<char>(b)};
  const std::string utf8 = pango_text(std::string_view(c, 1));
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1) return u[0];
  if (utf8.size() == 2) return (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
  if (utf8.size() == 3) return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  // Any other length, an empty result included, is shown as a blank.
  return 0x20;
}

}  // namespace koru2::render::pdf
