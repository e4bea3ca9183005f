#include "platform/report/display_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// The dump: a header line for the page, then one line an item, in drawing order.
//   page 1 w=8500 h=11000
//   text x=521 y=1073 w=612 font=Arial/8 "Se\xF1or(a) :"
//   image x=688 y=198 w=1000 h=900 "logo.png"
// A font shows its face and size, then "/b" when bold (or a weight other than regular as
// "/w600"), "/i", "/u", "/s" for italic, underline and strike, and "/c=BBGGRR" for a colour
// other than the default. Bytes outside printable ASCII, the quote and the backslash are
// written as \xNN, so a dump is plain ASCII whatever the text holds.

namespace koru2 {
namespace {

void quoted(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u >= 0x7F || ch == '"' || ch == '\\') {
      out += fmt::format("\\x{:02X}", u);
    } else {
      out += ch;
    }
  }
  out += '"';
}

void font_spec(std::string& out, const FontSpec& f) {
  // The face is quoted only when it holds more than letters and digits ("Times New Roman").
  out += "font=";
  const bool plain = !f.face.empty() && std::all_of(f.face.begin(), f.face.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (plain) {
    out += f.face;
  } else {
    quoted(out, f.face);
  }
  out += fmt::format("/{}", f.size_pt);
  const int w = f.weight();
  if (w == 700) {
    out += "/b";
  } else if (w != 400) {
    out += fmt::format("/w{}", w);
  }
  if (f.italic()) out += "/i";
  if (f.underline()) out += "/u";
  if (f.strike()) out += "/s";
  if (f.color != 0) out += fmt::format("/c={:06X}", static_cast<std::uint32_t>(f.color) & 0xFFFFFFu);
}

}  // namespace

std::string dump(const Page& page) {
  std::string out = fmt::format("page {} w={} h={}\n", page.number, page.width, page.height);
  for (const PageItem& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      out += fmt::format("text x={} y={} w={} ", t->x, t->y, t->width);
      font_spec(out, t->font);
      out += ' ';
      quoted(out, t->text);
    } else {
      const auto& i = std::get<ImageItem>(item);
      out += fmt::format("image x={} y={} w={} h={} ", i.x, i.y, i.width, i.height);
      quoted(out, i.path);
    }
    out += '\n';
  }
  return out;
}

}  // namespace koru2
