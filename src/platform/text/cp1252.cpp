#include "platform/text/cp1252.h"

#include <cstdint>

namespace koru2 {
namespace {

// Code points of the bytes 0x80..0x9F; the five undefined bytes stand for the C1 control of
// the same value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char to_byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string cp1252_to_utf8(std::string_view cp1252) {
  // ASCII is the same bytes: the text up to its first other byte is taken at once.
  std::size_t ascii = 0;
  while (ascii < cp1252.size() && static_cast<unsigned char>(cp1252[ascii]) < 0x80) ++ascii;
  std::string out;
  out.reserve(cp1252.size() + (cp1252.size() - ascii) / 2);
  out.append(cp1252.substr(0, ascii));
  for (const char c : cp1252.substr(ascii)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else if (b < 0xA0) put_utf8(out, kHigh[b - 0x80]);
    else put_utf8(out, b);
  }
  return out;
}

std::string utf8_to_cp1252(std::string_view utf8) {
  // Well-formed sequences as the Unicode standard lists them (no overlong forms, no
  // surrogates, nothing above U+10FFFF). A sequence that breaks off becomes one "?" for its
  // longest valid beginning, and decoding resumes at the byte that broke it.
  std::string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += '?';  // a stray continuation byte or a byte that never starts a sequence
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    bool ok = true;
    for (int j = 1; j < len; ++j, ++k) {
      const bool in_range = k < n && at(k) >= (j == 1 ? lo : 0x80) && at(k) <= (j == 1 ? hi : 0xBF);
      if (!in_range) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (at(k) & 0x3F);
    }
    out += ok ? to_byte(cp) : '?';
    i = k;
  }
  return out;
}

}  // namespace koru2
