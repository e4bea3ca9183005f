#pragma once
// Fixed-width text (String<N>, Cstring<N>: the public koru2/text.h) and the module's own
// helpers around it: letter case of Windows-1252 text, a CSTRING read from a raw buffer.

#include <koru2/text.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace koru2 {

// Upper case of one Windows-1252 character, accented letters included.
constexpr char upper1252(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);  // à..þ except ÷
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);   // š œ ž
  if (u == 0xFF) return static_cast<char>(0x9F);                               // ÿ
  return c;
}

// Equal when both are the same letters, whatever their case (a server's column names come in
// small letters).
constexpr bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper1252(a[i]) != upper1252(b[i])) return false;
  }
  return true;
}

inline std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper1252(c);
  return out;
}

// Text of a CSTRING field of unknown host width that sits in a raw buffer: read up to the
// terminating zero, never past `max`.
inline std::string_view cstring_at(const char* p, std::size_t max) { return {p, ::strnlen(p, max)}; }

}  // namespace koru2
