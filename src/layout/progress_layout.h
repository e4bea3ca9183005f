#pragma once
// The progress window's design: a bar, two centred text lines and a Cancel button. Positions
// and sizes are dialog units of the system's dialog font (a quarter of its average character
// width across, an eighth of its height down), measured from the client area's top-left corner.

#include <cstdint>
#include <span>
#include <string_view>

namespace koru2 {

enum class WindowControlKind { ProgressBar, Text, Button };

struct WindowControlDef {
  int number = 0;              // 1-based, in declaration order
  std::string_view label;      // "?PROGRESS:THERMOMETER"
  WindowControlKind kind = WindowControlKind::Text;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::string_view text;       // caption of a button, initial text of a text line
  bool centered = false;       // text lines only
  int range_low = 0, range_high = 0;  // progress bars only
};

struct WindowLayout {
  std::string_view name;       // "P1$PROGRESSWINDOW"
  std::string_view title;      // the title in the design; the run replaces it
  std::int32_t width = 0, height = 0;
  bool centered = true;        // no position given: centred on the screen
  std::span<const WindowControlDef> controls;
};

const WindowLayout& progress_layout();

// Numbers of the controls the run uses.
inline constexpr int kProgressBar = 1;
inline constexpr int kProgressUserText = 2;
inline constexpr int kProgressPercentText = 3;
inline constexpr int kProgressCancel = 4;

}  // namespace koru2
