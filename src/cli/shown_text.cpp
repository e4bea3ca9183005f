/*
 * Decodes UTF-8 strictly and, on top of that, tests text and escapes what a terminal would act on.
 * The loops of is_utf8, has_control and shown all advance through next_code_point, which moves at
 * least one byte on even when it fails, so they end on any input. They differ in what a malformed
 * byte means: is_utf8 stops, has_control judges the byte by its value, and shown writes it in hex.
 */
#include "cli/shown_text.h"

#include <fmt/format.h>

namespace koru2::cli {

bool next_code_point(std::string_view text, std::size_t& at, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t more = 0;
  if (b < 0x80) more = 0, cp = b;
  else if ((b & 0xE0) == 0xC0) more = 1, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) more = 2, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) more = 3, cp = b & 0x07;
  else return ++at, false;
  // A sequence cut off by the end of the text fails on its first byte only; the bytes after it are
  // tried again on their own.
  if (at + more >= text.size()) return ++at, false;
  for (std::size_t k = 1; k <= more; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return ++at, false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it is refused.
  if (cp < kLeast[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return ++at, false;
  at += more + 1;
  return true;
}

bool is_utf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!next_code_point(text, at, cp)) return false;
  }
  return true;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool has_control(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    // A lone byte 9B is malformed but still counts as a control, since its value lies between 7F
    // and 9F.
    if (!next_code_point(text, at, cp)) cp = static_cast<unsigned char>(text[start]);
    if (is_control(cp)) return true;
  }
  return false;
}

std::string shown(std::string_view text) {
  std::string out;
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (!next_code_point(text, at, cp)) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == 0x1B) {
      out += "\\e";
    } else if (is_control(cp)) {
      out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(cp));
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

}  // namespace koru2::cli
