/*
 * Translates packed style and colour integers into separate values a form can edit, and back
 * again, by masks and shifts, with no state kept between calls.
 */
#include "gui/device_form.h"

#include <cmath>

namespace koru2::gui {

FontStyleParts split_style(std::int32_t style) {
  FontStyleParts p;
  p.weight = style & kStyleWeightMask;
  p.italic = (style & kStyleItalic) != 0;
  p.underline = (style & kStyleUnderline) != 0;
  p.strike = (style & kStyleStrike) != 0;
  return p;
}

std::int32_t join_style(const FontStyleParts& parts, std::int32_t original) {
  // Clears the four editable parts first, so a switch turned off really disappears: 0x12BC joined
  // with weight 400 and no switches gives 0x190.
  std::int32_t style = original & ~(kStyleWeightMask | kStyleItalic | kStyleUnderline | kStyleStrike);
  style |= parts.weight & kStyleWeightMask;
  if (parts.italic) style |= kStyleItalic;
  if (parts.underline) style |= kStyleUnderline;
  if (parts.strike) style |= kStyleStrike;
  return style;
}

Rgb color_to_rgb(std::int32_t color) {
  const auto c = static_cast<std::uint32_t>(color);
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

std::int32_t rgb_to_color(const Rgb& rgb) {
  auto byte = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return static_cast<std::int32_t>(byte(rgb.red) | (byte(rgb.green) << 8) | (byte(rgb.blue) << 16));
}

int channel_byte(double value) {
  // Written as a negation so that NaN, which fails every comparison, gives 0 and never reaches
  // lround.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<int>(std::lround(value * 255.0));
}

}  // namespace koru2::gui
