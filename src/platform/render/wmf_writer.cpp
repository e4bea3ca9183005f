// The page as a placeable Windows metafile. The records are the plainest that every reader
// knows: anisotropic mapping of a 1000-units-to-the-inch window, a white rectangle over the
// whole page (readers that scale the drawn content rather than the frame then scale alike),
// one font object per change of font, ExtTextOut with Windows-1252 bytes and per-character
// advances, and StretchDIB with the bitmap: a palette, run-length encoded where that is
// smaller, when its colours allow, else 24 bits a pixel.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/render/pango_metrics.h"
#include "platform/render/page_pictures.h"
#include "platform/render/wmf_format.h"

namespace koru2 {
namespace {

using namespace wmf;

// Logos are stored at no more than this many dots per inch of their box; a camera picture
// named as a logo would otherwise put megabytes into every page.
constexpr double kImageDpi = 300.0;

std::int16_t coord(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, SHRT_MIN, SHRT_MAX));
}

std::uint32_t colorref(std::int32_t color) {
  // 0x00BBGGRR; anything with the high byte set is not a plain colour: the default, black.
  auto c = static_cast<std::uint32_t>(color);
  return (c & 0xFF000000u) ? 0u : c;
}

// The object table as readers keep it: a new object takes the lowest free slot.
class ObjectTable {
 public:
  std::uint16_t create() {
    auto it = std::find(used_.begin(), used_.end(), false);
    std::size_t slot = static_cast<std::size_t>(it - used_.begin());
    if (it == used_.end())
      used_.push_back(true);
    else
      *it = true;
    return static_cast<std::uint16_t>(slot);
  }
  void remove(std::uint16_t slot) {
    if (slot < used_.size()) used_[slot] = false;
  }
  std::uint16_t size() const { return static_cast<std::uint16_t>(used_.size()); }

 private:
  std::vector<bool> used_;
};

class Writer {
 public:
  // With `inserts`, bytes given to external() are left out of `out` and listed there instead,
  // at the offset of `out` where they belong.
  Writer(std::string& out, std::vector<WmfInsert>* inserts) : w_(out), inserts_(inserts) {}

  // Starts a record; its size is filled in by end().
  void begin(std::uint16_t function) {
    start_ = w_.size();
    start_external_ = external_;
    w_.u32(0);
    w_.u16(function);
  }
  void end() {
    std::size_t bytes = w_.size() + external_ - start_ - start_external_;
    if (bytes % 2) {
      w_.u8(0);
      ++bytes;
    }
    auto words = static_cast<std::uint32_t>(bytes / 2);
    w_.patch_u32(start_, words);
    max_record_ = std::max(max_record_, words);
  }
  // Room for a whole record of `bytes` (even, none elsewhere), its size and function written.
  char* record(std::uint16_t function, std::size_t bytes) {
    const auto words = static_cast<std::uint32_t>(bytes / 2);
    max_record_ = std::max(max_record_, words);
    return put_u16(put_u32(w_.extend(bytes), words), function);
  }
  // Bytes of the record being written that live elsewhere (a kept bitmap).
  void external(std::string_view bytes) {
    if (!inserts_) {
      w_.bytes(bytes);
      return;
    }
    inserts_->push_back({w_.size(), bytes});
    external_ += bytes.size();
  }
  ByteWriter& w() { return w_; }
  std::uint32_t max_record() const { return max_record_; }
  // Bytes written so far, those left out included.
  std::size_t size() const { return w_.size() + external_; }

 private:
  ByteWriter w_;
  std::vector<WmfInsert>* inserts_;
  std::size_t start_ = 0, start_external_ = 0;
  std::size_t external_ = 0;
  std::uint32_t max_record_ = 0;
};

// The bitmap as a bottom-up DIB of `cols` x `rows`, composited over white.
struct Dib {
  int cols = 0, rows = 0;
  std::string bits;  // BITMAPINFOHEADER and pixels
};

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1;

void info_header(ByteWriter& w, int cols, int rows, int bits, std::uint32_t compression,
                 std::size_t image_bytes, std::uint32_t colours) {
  w.u32(40);  // BITMAPINFOHEADER
  w.i32(cols);
  w.i32(rows);  // positive: bottom-up
  w.u16(1);     // planes
  w.u16(static_cast<std::uint16_t>(bits));
  w.u32(compression);
  w.u32(static_cast<std::uint32_t>(image_bytes));
  w.i32(0);
  w.i32(0);
  w.u32(colours);
  w.u32(0);
}

// One row of palette indices in run-length form: runs of one index as (count, index), other
// stretches of three or more as an absolute run (0, count, indices, padded to a word), then
// the end of the line, except after the last row, which the end of the bitmap closes (some
// readers refuse a line ended past the bitmap's last row).
void rle8_row(const std::uint8_t* row, int cols, bool last, std::string& out) {
  auto put = [&out](int v) { out.push_back(static_cast<char>(v)); };
  auto run_at = [&](int i) {
    int n = 1;
    while (i + n < cols && n < 255 && row[i + n] == row[i]) ++n;
    return n;
  };
  int i = 0;
  while (i < cols) {
    const int run = run_at(i);
    if (run >= 3 || cols - i < 3) {
      const int n = run >= 3 ? run : 1;
      put(n);
      put(row[i]);
      i += n;
      continue;
    }
    // A stretch without runs of three, up to 255 indices.
    int end = i;
    while (end < cols && end - i < 255 && run_at(end) < 3) end += run_at(end);
    end = std::min(end, i + 255);
    const int n = end - i;
    if (n < 3) {
      for (; i < end; ++i) {
        put(1);
        put(row[i]);
      }
      continue;
    }
    put(0);
    put(n);
    out.append(reinterpret_cast<const char*>(row + i), static_cast<std::size_t>(n));
    if (n % 2) put(0);
    i = end;
  }
  if (!last) {
    put(0);
    put(0);
  }
}

// A picture of more than 256 colours whose other colours each lie within kNearColour (in
// every channel, out of 255) of one in the palette, on no more than one pixel in
// kMovedShare, looks the same with the palette: a logo's smoothed edges, a few pixels a
// shade off. Anything else (a photograph, a gradient) stays 24-bit.
constexpr int kNearColour = 12;
constexpr std::size_t kMovedShare = 100;

// The bitmap with a palette of its colours, the most frequent first, and run-length encoded
// indices where that is smaller than one byte a pixel (and `form` allows it): a flat-coloured
// logo takes a small part of its 24-bit size.
std::optional<std::string> indexed_dib(const std::vector<std::uint32_t>& pixels, int cols,
                                       int rows, BitmapForm form) {
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  for (std::uint32_t px : pixels) {
    ++counts[px];
    if (counts.size() > 4096) return std::nullopt;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_count(counts.begin(), counts.end());
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  const std::size_t colours = std::min<std::size_t>(by_count.size(), 256);
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (std::size_t i = 0; i < colours; ++i) index[by_count[i].first] = static_cast<std::uint8_t>(i);
  auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  std::size_t moved = 0;
  for (std::size_t k = colours; k < by_count.size(); ++k) {
    const std::uint32_t c = by_count[k].first;
    int best = INT_MAX;
    std::size_t best_i = 0;
    for (std::size_t i = 0; i < colours; ++i) {
      const std::uint32_t p = by_count[i].first;
      const int d = std::max({std::abs(channel(c, 16) - channel(p, 16)),
                              std::abs(channel(c, 8) - channel(p, 8)), std::abs(channel(c, 0) - channel(p, 0))});
      if (d < best) {
        best = d;
        best_i = i;
      }
    }
    if (best > kNearColour) return std::nullopt;
    index[c] = static_cast<std::uint8_t>(best_i);
    moved += by_count[k].second;
  }
  if (moved * kMovedShare > pixels.size()) return std::nullopt;

  const std::size_t row_bytes = (static_cast<std::size_t>(cols) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> indices(row_bytes * rows, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      indices[static_cast<std::size_t>(y) * row_bytes + x] =
          index.at(pixels[static_cast<std::size_t>(y) * cols + x]);
  std::string rle;
  if (form == BitmapForm::Compact) {
    for (int y = 0; y < rows; ++y)
      rle8_row(indices.data() + static_cast<std::size_t>(y) * row_bytes, cols, y == rows - 1, rle);
    rle.push_back(0);  // the end of the bitmap
    rle.push_back(1);
  }
  const bool compressed = form == BitmapForm::Compact && rle.size() < indices.size();

  std::string bits;
  ByteWriter w(bits);
  info_header(w, cols, rows, 8, compressed ? kBiRle8 : kBiRgb, compressed ? rle.size() : indices.size(),
              static_cast<std::uint32_t>(colours));
  for (std::size_t i = 0; i < colours; ++i) {
    const std::uint32_t c = by_count[i].first;
    w.u8(static_cast<std::uint8_t>(c & 0xFF));  // blue, green, red, reserved
    w.u8(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    w.u8(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    w.u8(0);
  }
  if (compressed)
    bits += rle;
  else
    bits.append(reinterpret_cast<const char*>(indices.data()), indices.size());
  return bits;
}

std::optional<Dib> make_dib(const Bitmap& bm, int cols, int rows, BitmapForm form) {
  if (bm.width <= 0 || bm.height <= 0 ||
      bm.rgba.size() < static_cast<std::size_t>(bm.width) * bm.height * 4)
    return std::nullopt;
  render::SurfacePtr src(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bm.width, bm.height));
  render::SurfacePtr dst(cairo_image_surface_create(CAIRO_FORMAT_RGB24, cols, rows));
  if (cairo_surface_status(src.get()) || cairo_surface_status(dst.get())) return std::nullopt;
  {
    cairo_surface_flush(src.get());
    unsigned char* data = cairo_image_surface_get_data(src.get());
    int stride = cairo_image_surface_get_stride(src.get());
    const std::uint8_t* p = bm.rgba.data();
    for (int y = 0; y < bm.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < bm.width; ++x, p += 4) {
        std::uint32_t a = p[3];
        auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
      }
    }
    cairo_surface_mark_dirty(src.get());
  }
  render::CairoPtr cr(cairo_create(dst.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), static_cast<double>(cols) / bm.width,
              static_cast<double>(rows) / bm.height);
  cairo_set_source_surface(cr.get(), src.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  cairo_paint(cr.get());
  cr.reset();
  cairo_surface_flush(dst.get());
  if (cairo_surface_status(dst.get())) return std::nullopt;

  const unsigned char* data = cairo_image_surface_get_data(dst.get());
  const int stride = cairo_image_surface_get_stride(dst.get());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(cols) * rows);  // bottom-up
  for (int y = 0; y < rows; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        data + static_cast<std::ptrdiff_t>(rows - 1 - y) * stride);
    for (int x = 0; x < cols; ++x)
      pixels[static_cast<std::size_t>(y) * cols + x] = row[x] & 0xFFFFFFu;
  }
  Dib dib;
  dib.cols = cols;
  dib.rows = rows;
  if (auto indexed = indexed_dib(pixels, cols, rows, form)) {
    dib.bits = std::move(*indexed);
    return dib;
  }
  const std::size_t row_bytes = (static_cast<std::size_t>(cols) * 3 + 3) & ~std::size_t{3};
  ByteWriter w(dib.bits);
  info_header(w, cols, rows, 24, kBiRgb, row_bytes * rows, 0);
  dib.bits.reserve(dib.bits.size() + row_bytes * rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const std::uint32_t px = pixels[static_cast<std::size_t>(y) * cols + x];
      w.u8(static_cast<std::uint8_t>(px & 0xFF));          // blue
      w.u8(static_cast<std::uint8_t>((px >> 8) & 0xFF));   // green
      w.u8(static_cast<std::uint8_t>((px >> 16) & 0xFF));  // red
    }
    w.zeros(row_bytes - static_cast<std::size_t>(cols) * 3);
  }
  return dib;
}

// The same few logos (one per company) go onto every page: keep the latest conversions, the
// most recently used first.
const Dib* dib_for(const ImageItem& item, BitmapForm form) {
  struct Converted {
    std::weak_ptr<const Bitmap> bitmap;
    int cols = 0, rows = 0;
    BitmapForm form = BitmapForm::Compact;
    std::optional<Dib> dib;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::vector<Converted> kept;
  const Bitmap& bm = *item.bitmap;
  auto limit = [](std::int32_t box, int pixels) {
    int most = static_cast<int>(std::ceil(std::max<std::int32_t>(box, 1) * kImageDpi / 1000.0));
    return std::clamp(std::min(pixels, most), 1, static_cast<int>(SHRT_MAX));
  };
  int cols = limit(std::abs(item.width), bm.width);
  int rows = limit(std::abs(item.height), bm.height);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Converted& c = kept[i];
    auto held = c.bitmap.lock();
    if (held && held == item.bitmap && c.cols == cols && c.rows == rows && c.form == form) {
      if (i > 0) std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                             kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front().dib ? &*kept.front().dib : nullptr;
    }
  }
  // A bitmap that is gone frees its slot first; otherwise the least recently used goes.
  auto gone = std::find_if(kept.begin(), kept.end(),
                           [](const Converted& c) { return c.bitmap.expired(); });
  if (gone != kept.end()) {
    kept.erase(gone);
  } else if (kept.size() >= kKept) {
    kept.pop_back();
  }
  kept.insert(kept.begin(), Converted{item.bitmap, cols, rows, form, make_dib(bm, cols, rows, form)});
  return kept.front().dib ? &*kept.front().dib : nullptr;
}

void put_face(ByteWriter& w, std::string_view face) {
  std::string name(face.substr(0, kFaceNameSize - 1));
  name.resize(kFaceNameSize, '\0');
  w.bytes(name);
}

class PageWriter {
 public:
  PageWriter(const Page& page, TextMetrics& metrics, std::string& out, std::vector<WmfInsert>* inserts,
             BitmapForm form)
      : page_(page),
        form_(form),
        metrics_(metrics),
        pango_(dynamic_cast<render::PangoMetrics*>(&metrics)),
        rec_(out, inserts),
        out_(out),
        inserts_(inserts) {}

  void write() {
    const auto width = std::max<std::int16_t>(coord(page_.width), 1);
    const auto height = std::max<std::int16_t>(coord(page_.height), 1);
    reserve();
    ByteWriter& w = rec_.w();
    // Placeable header.
    w.u32(kPlaceableKey);
    w.u16(0);
    w.i16(0);
    w.i16(0);
    w.i16(width);
    w.i16(height);
    w.u16(1000);
    w.u32(0);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
      sum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(out_[i]) |
                                        static_cast<std::uint8_t>(out_[i + 1]) << 8);
    w.u16(sum);
    // Standard header; size, object count and largest record are filled in at the end.
    const std::size_t header = w.size();
    w.u16(1);  // memory metafile
    w.u16(9);
    w.u16(0x0300);
    w.u32(0);
    w.u16(0);
    w.u32(0);
    w.u16(0);

    simple(kSetMapMode, {kMapAnisotropic});
    simple(kSetWindowOrg, {0, 0});  // y, x
    simple(kSetWindowExt, {static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(width)});

    // The white page.
    const std::uint16_t brush = objects_.create();
    rec_.begin(kCreateBrushIndirect);
    w.u16(kBrushSolid);
    w.u32(0x00FFFFFF);
    w.u16(0);
    rec_.end();
    const std::uint16_t pen = objects_.create();
    rec_.begin(kCreatePenIndirect);
    w.u16(kPenNull);
    w.i16(0);
    w.i16(0);
    w.u32(0);
    rec_.end();
    simple(kSelectObject, {brush});
    simple(kSelectObject, {pen});
    rec_.begin(kRectangle);
    w.i16(height);  // bottom, right, top, left
    w.i16(width);
    w.i16(0);
    w.i16(0);
    rec_.end();

    simple(kSetBkMode, {kBkTransparent});
    simple(kSetTextAlign, {0});  // TA_TOP | TA_LEFT | TA_NOUPDATECP

    for (const PageItem& item : page_.items) {
      if (const auto* t = std::get_if<TextItem>(&item))
        text(*t);
      else if (const auto* i = std::get_if<ImageItem>(&item))
        image(*i);
    }

    rec_.begin(kEof);
    rec_.end();

    const std::size_t words = (rec_.size() - header) / 2;
    w.patch_u32(header + 6, static_cast<std::uint32_t>(words));
    out_[header + 10] = static_cast<char>(objects_.size() & 0xFF);
    out_[header + 11] = static_cast<char>(objects_.size() >> 8);
    w.patch_u32(header + 12, rec_.max_record());
  }

 private:
  // Room for the whole page at once: a logo's bitmap alone is most of it, and growing the
  // bytes record by record would copy it over and over.
  void reserve() {
    std::size_t bytes = 512;
    for (const PageItem& item : page_.items) {
      if (const auto* t = std::get_if<TextItem>(&item)) {
        bytes += 160 + 3 * t->text.size();  // a font change and the text with its advances
      } else if (const auto* i = std::get_if<ImageItem>(&item)) {
        const Dib* dib = i->bitmap && i->width != 0 && i->height != 0 ? dib_for(*i, form_) : nullptr;
        if (dib) bytes += 32 + (inserts_ ? 0 : dib->bits.size());
      }
    }
    out_.reserve(out_.size() + bytes);
  }

  void simple(std::uint16_t function, std::initializer_list<std::uint16_t> params) {
    rec_.begin(function);
    for (std::uint16_t p : params) rec_.w().u16(p);
    rec_.end();
  }

  void select_font(const FontSpec& font) {
    if (font_ && *font_ == font) return;
    ByteWriter& w = rec_.w();
    const std::uint16_t slot = objects_.create();
    rec_.begin(kCreateFontIndirect);
    const double units = std::clamp(font.size_pt, 1, 1000) * 1000.0 / 72.0;
    w.i16(static_cast<std::int16_t>(-std::lround(units)));  // character height
    w.i16(0);                                               // width: the face's own
    w.i16(0);                                               // escapement
    w.i16(0);                                               // orientation
    w.i16(static_cast<std::int16_t>(font.weight()));
    w.u8(font.italic() ? 1 : 0);
    w.u8(font.underline() ? 1 : 0);
    w.u8(font.strike() ? 1 : 0);
    w.u8(0);  // ANSI_CHARSET
    w.u8(0);  // OUT_DEFAULT_PRECIS
    w.u8(0);  // CLIP_DEFAULT_PRECIS
    w.u8(0);  // DEFAULT_QUALITY
    w.u8(0);  // DEFAULT_PITCH | FF_DONTCARE
    put_face(w, font.face);
    rec_.end();
    simple(kSelectObject, {slot});
    // The previous font is no longer selected: delete it, so that its slot is free again.
    if (font_slot_) {
      simple(kDeleteObject, {*font_slot_});
      objects_.remove(*font_slot_);
    }
    font_slot_ = slot;
    font_ = font;
    const std::uint32_t color = colorref(font.color);
    if (color != text_color_) {
      rec_.begin(kSetTextColor);
      w.u32(color);
      rec_.end();
      text_color_ = color;
    }
  }

  // The reference holds until the next call.
  const std::vector<std::int32_t>& edges(const FontSpec& font, std::string_view text) {
    if (pango_) return pango_->edges(font, text);
    std::vector<std::int32_t>& e = other_edges_;
    e.assign(text.size() + 1, 0);
    for (std::size_t i = 1; i <= text.size(); ++i)
      e[i] = std::max(e[i - 1], metrics_.width(font, text.substr(0, i)));
    return e;
  }

  void text(const TextItem& t) {
    std::string_view s(t.text);
    s = s.substr(0, std::min<std::size_t>(s.size(), 8192));
    if (s.empty()) return;
    select_font(t.font);
    const std::vector<std::int32_t>& e = edges(t.font, s);
    // The record at once, most of a page's bytes: y, x, the length, no clipping or opaque
    // rectangle, the text padded to a word, and the advance of each character.
    const std::size_t n = s.size();
    char* p = rec_.record(kExtTextOut, 6 + 8 + n + n % 2 + 2 * n);
    p = put_u16(p, static_cast<std::uint16_t>(coord(t.y)));
    p = put_u16(p, static_cast<std::uint16_t>(coord(t.x)));
    p = put_u16(p, static_cast<std::uint16_t>(n));
    p = put_u16(p, 0);
    std::memcpy(p, s.data(), n);
    p += n;
    if (n % 2) *p++ = 0;
    for (std::size_t i = 0; i < n; ++i) p = put_u16(p, static_cast<std::uint16_t>(coord(e[i + 1] - e[i])));
  }

  void image(const ImageItem& item) {
    if (!item.bitmap || item.width == 0 || item.height == 0) return;
    const Dib* dib = dib_for(item, form_);
    if (!dib) return;
    ByteWriter& w = rec_.w();
    rec_.begin(kStretchDib);
    w.u32(kSrcCopy);
    w.u16(kDibRgbColors);
    w.i16(static_cast<std::int16_t>(dib->rows));  // source height, width, y, x
    w.i16(static_cast<std::int16_t>(dib->cols));
    w.i16(0);
    w.i16(0);
    w.i16(coord(item.height));  // destination height, width, y, x
    w.i16(coord(item.width));
    w.i16(coord(item.y));
    w.i16(coord(item.x));
    rec_.external(dib->bits);
    rec_.end();
  }

  const Page& page_;
  BitmapForm form_;
  TextMetrics& metrics_;
  render::PangoMetrics* pango_;
  Writer rec_;
  std::string& out_;
  std::vector<WmfInsert>* inserts_;
  ObjectTable objects_;
  std::optional<FontSpec> font_;
  std::optional<std::uint16_t> font_slot_;
  std::uint32_t text_color_ = 0xFFFFFFFFu;  // none set yet
  std::vector<std::int32_t> other_edges_;
};

}  // namespace

std::string write_wmf(const Page& page, TextMetrics& metrics, BitmapForm form) {
  std::string out;
  PageWriter(page, metrics, out, nullptr, form).write();
  return out;
}

WmfPieces write_wmf_pieces(const Page& page, TextMetrics& metrics, BitmapForm form) {
  WmfPieces pieces;
  PageWriter(page, metrics, pieces.bytes, &pieces.inserts, form).write();
  return pieces;
}

}  // namespace koru2
