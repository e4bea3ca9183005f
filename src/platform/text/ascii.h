#pragma once
// Letter case and blanks of ASCII alone, the same under every locale. The C library's
// tolower/isspace follow the locale the program or its host has set: under Turkish, "I" has no
// small letter of one byte and "POSTSCRIPT" would no longer match "postscript"; under a Latin-1
// locale, bytes above 127 would change too. Option words, file extensions, setting types and
// column names are ASCII, so they are compared with these.

#include <string>
#include <string_view>

namespace koru2 {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Blank, tab, line feed, vertical tab, form feed, carriage return: what isspace gives in "C".
constexpr bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Equal when the same once ASCII letters are put in one case; other bytes must match exactly.
constexpr bool same_ascii_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace koru2
