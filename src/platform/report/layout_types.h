#pragma once
// A report design as data: page, detail area, bands and their controls. Positions and sizes in
// thousandths of an inch; a control's x and y are measured from its band's top-left corner.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/report/display_list.h"

namespace koru2 {

inline constexpr std::int32_t kNotGiven = -1;  // a dash in the design: not given

enum class ControlKind { Text, Field, Image };
enum class Align { Left, Right, Center };

struct ControlDef {
  int number = 0;               // 1..70; 0 for an unnumbered control
  std::string_view label;       // "?LOC:EMPRESA"; empty when unlabelled
  ControlKind kind = ControlKind::Text;
  std::string_view text;        // fixed text (Windows-1252) of a text control
  int field = -1;               // index of the bound field, 0-based, for a field control
  std::string_view picture;     // picture code of a field control
  std::int32_t x = 0, y = 0;
  std::int32_t width = kNotGiven, height = kNotGiven;
  Align align = Align::Left;
  std::int32_t offset = 0;      // left offset for Left, right offset for Right
  bool bold = false;
  bool hidden = false;
};

struct BandDef {
  int number = 0;               // the number the run prints the band by (1, 5, -1, 53)
  std::string_view label;       // "?CABECERA"; empty for the concept line band
  std::int32_t x = 0, y = 0;    // shifts; 0 when not given
  std::int32_t width = kNotGiven;   // not given: as wide as the detail area
  std::int32_t height = 0;
  std::optional<FontSpec> font; // none: the report font
  std::vector<ControlDef> controls;
  bool starts_page = false;     // the band always begins a new page (never an empty first one)
};

struct Rect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ReportLayout {
  std::string_view name;        // "P1$REPORT"
  std::int32_t paper_width = 8500, paper_height = 11000;
  int paper_code = 256;
  Rect detail;                  // the detail area on the page
  Rect footer;                  // the page footer (holds nothing)
  FontSpec font;                // the report font
  std::vector<BandDef> bands;   // in declaration order
};

// The kinds of variable a field control can be bound to.
enum class BindKind { CString, String, Long, Short, Byte, Real, Date };

struct Binding {
  BindKind kind = BindKind::Long;
  const void* ptr = nullptr;    // the variable
  std::size_t size = 0;         // bytes, for the text kinds
};

}  // namespace koru2
