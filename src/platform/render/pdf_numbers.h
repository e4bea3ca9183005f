#pragma once
// The PDF writer's smallest pieces: numbers, references, colours and text strings as the file
// spells them, and the characters of the page files' Windows-1252 texts as the fonts show
// them. Private to this folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace koru2::render::pdf {

// Whether a text shows anything but blanks.
bool has_ink(std::string_view cp1252);

// A whole number nearest to v (halves away from zero), without the rounding-mode handling of
// llround: the numbers of a page are far inside the range of a long long.
inline long long nearest(double v) { return static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5); }

// A number as PDF writes it: at most three decimals, no exponent, no trailing zeros.
void put_number(std::string& out, double v);

// A number with exactly `decimals` decimals, as printf's "%.*f" gives it in the C locale
// whatever locale the program runs under.
void put_fixed(std::string& out, double v, int decimals);

void put_int(std::string& out, long long v);

// "n 0 R".
void put_ref(std::string& out, int object);

// A colour of a page (0x00BBGGRR) and the operator that sets it ("rg", "RG").
void put_color(std::string& out, std::uint32_t c, const char* op);

// A text string of the document (outline, information): plain when it is printable ASCII,
// otherwise UTF-16 with its byte order mark, in hex.
void put_text_string(std::string& out, std::string_view cp1252);

// The Unicode character of a Windows-1252 byte as the renderer shows it (control characters
// and the five unassigned bytes as blanks).
std::uint32_t unicode_of(unsigned char b);

// The byte a page's text byte is shown as: the blank for what the renderer blanks.
inline unsigned char shown_byte(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D
             ? 0x20
             : b;
}

}  // namespace koru2::render::pdf
