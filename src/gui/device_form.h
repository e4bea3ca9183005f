#pragma once
// What the device dialog's fields mean in the device values: the host's font style split into
// the weight and the three switches a person sets, and its colours (0x00BBGGRR) as the red,
// green and blue a colour chooser shows.

#include <cstdint>

namespace koru2::gui {

struct FontStyleParts {
  int weight = 0;  // 0 regular, 700 bold, or any other weight the style names
  bool italic = false, underline = false, strike = false;
  friend bool operator==(const FontStyleParts&, const FontStyleParts&) = default;
};

inline constexpr std::int32_t kStyleItalic = 0x1000;
inline constexpr std::int32_t kStyleUnderline = 0x2000;
inline constexpr std::int32_t kStyleStrike = 0x4000;
inline constexpr std::int32_t kStyleWeightMask = 0xFFF;

// Bits beyond the weight and the three switches are not the dialog's to show; they are kept
// by join_style when it is given the style they came from.
FontStyleParts split_style(std::int32_t style);
std::int32_t join_style(const FontStyleParts& parts, std::int32_t original = 0);

struct Rgb {
  int red = 0, green = 0, blue = 0;  // 0 to 255
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb color_to_rgb(std::int32_t color);
std::int32_t rgb_to_color(const Rgb& rgb);
// A chooser's channel, 0.0 to 1.0, as a byte.
int channel_byte(double value);

}  // namespace koru2::gui
