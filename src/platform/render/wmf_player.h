#pragma once
// Reading and drawing a placeable Windows metafile onto cairo. Every record is bounds-checked
// against the file; a file that breaks the format is refused with the cause, never read past.
// Private to this folder.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/render/pango_fonts.h"
#include "platform/render/pango_metrics.h"

namespace koru2::render {

// The largest page file the player reads.
inline constexpr std::size_t kMaxPageFile = 128u << 20;

struct WmfPicture {
  std::string_view bytes;                        // the whole file
  int left = 0, top = 0, right = 0, bottom = 0;  // bounding box, logical units
  int inch = 1000;                               // logical units to the inch
  std::size_t records = 0;                       // offset of the first record
  std::uint16_t objects = 0;                     // object table size the header asks for
  double width_inches() const { return static_cast<double>(right - left) / inch; }
  double height_inches() const { return static_cast<double>(bottom - top) / inch; }
};

// Reads the placeable and the standard header.
bool parse_wmf(std::string_view bytes, WmfPicture& picture, std::string& why);

// What the decoded bitmaps of one output (the DIBs and their pixels) may take before they are
// let go.
inline constexpr std::size_t kBitmapCacheBytes = 256u << 20;

// What one output keeps from page to page: the fonts, the bitmaps already decoded, so that
// the logo of every page is decoded once and a PDF embeds it once, and the texts already laid
// out, so that the captions every letter repeats are shaped once.
class PlayResources {
 public:
  PangoSetup pango;
  // The bitmap of a DIB (header, colours and pixels), or null when it cannot be read.
  cairo_surface_t* bitmap(std::string_view dib, std::uint16_t usage);

  // What the kept bitmaps take (their DIBs and pixels), and whether they were ever let go to
  // make room (a bitmap seen again after that is decoded again, as another image).
  std::size_t kept_bitmap_bytes() const { return cached_bytes_; }
  bool bitmaps_let_go() const { return let_go_; }

  // A text laid out in one font on `pango`'s context, with its logical size and baseline in
  // device units.
  struct LaidOutText {
    GPtr<PangoLayout> layout;
    double width = 0, height = 0, baseline = 0;
  };
  // Keyed by the font and the text (see the player); the pointer and the reference hold until
  // the next keep_text().
  const LaidOutText* find_text(const std::string& key) { return texts_.find(key); }
  const LaidOutText& keep_text(std::string key, LaidOutText text) {
    return texts_.insert(std::move(key), std::move(text));
  }

 private:
  // By a hash of samples of the DIB's bytes; an entry holds the whole DIB to compare with.
  struct KeptBitmap {
    std::string dib;
    std::uint16_t usage = 0;
    SurfacePtr surface;
  };
  std::unordered_multimap<std::uint64_t, KeptBitmap> bitmaps_;
  std::size_t cached_bytes_ = 0;
  bool let_go_ = false;
  std::uint64_t serial_ = 0;  // bitmaps decoded so far
  TextCache<LaidOutText> texts_{1024};
};

// Draws the picture with its frame at the origin of `cr`, `device_per_inch` device units to
// the inch.
bool play_wmf(cairo_t* cr, const WmfPicture& picture, double device_per_inch,
              PlayResources& resources, std::string& why);

}  // namespace koru2::render
