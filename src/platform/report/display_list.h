#pragma once
// A finished page as a list of drawing items, in thousandths of an inch from the page's
// top-left corner. The report engine builds it; the page writer turns it into a Windows
// metafile; the dump gives a stable text form for golden tests.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace koru2 {

struct FontSpec {
  std::string face = "Arial";   // typeface name, Windows-1252
  int size_pt = 8;              // points
  bool bold = false;            // weight 700 when set, 400 otherwise
  std::int32_t color = 0;       // 0x00BBGGRR; 0 is the default colour (black)
  std::int32_t style = 0;       // host font style: weight in the low bits (0 = regular,
                                // 700 = bold), 0x1000 italic, 0x2000 underline, 0x4000 strike
  bool italic() const { return (style & 0x1000) != 0; }
  bool underline() const { return (style & 0x2000) != 0; }
  bool strike() const { return (style & 0x4000) != 0; }
  int weight() const { return bold ? 700 : ((style & 0xFFF) >= 100 ? (style & 0xFFF) : 400); }
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// A decoded image: 8-bit RGBA rows, top row first.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

struct TextItem {
  std::int32_t x = 0;  // left edge of the text, alignment already applied
  std::int32_t y = 0;  // top of the text cell
  std::int32_t width = 0;  // measured advance of the text
  FontSpec font;
  std::string text;  // Windows-1252
};

struct ImageItem {
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // the box the image is stretched into
  std::string path;                                   // for the dump only
  std::shared_ptr<const Bitmap> bitmap;               // never null in a page
};

using PageItem = std::variant<TextItem, ImageItem>;

struct Page {
  int number = 0;  // 1-based within the run
  std::int32_t width = 8500;
  std::int32_t height = 11000;
  std::vector<PageItem> items;
};

// One item a line, fixed format, so that page goldens diff as text.
std::string dump(const Page& page);

}  // namespace koru2
