// Plays the records of a placeable metafile onto cairo: the mapping from the window to the
// frame, the object table, text through pango, rectangles and lines, bitmaps. Records the
// player does not draw are stepped over; a record that does not fit its file, or whose
// parameters are shorter than its kind needs, refuses the whole file.

#include "platform/render/wmf_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/render/wmf_format.h"

namespace koru2::render {
namespace {

using namespace wmf;

constexpr std::size_t kMaxRecords = 1'000'000;
constexpr std::size_t kMaxObjects = 65535;
constexpr std::size_t kMaxSavedStates = 1024;
// Far more text than any page holds; a damaged file must not keep the player busy for minutes.
constexpr std::size_t kMaxTextBytes = 1u << 20;

struct Brush {
  bool null = false;
  std::uint32_t color = 0x00FFFFFF;
};
struct Pen {
  bool null = false;
  int width = 0;
  std::uint32_t color = 0;
};
struct Font {
  int height = 0, width = 0, escapement = 0, weight = 400;
  bool italic = false, underline = false, strike = false;
  std::string face = "Arial";  // Windows-1252
};
struct Object {
  enum class Kind { Free, Brush, Pen, Font, Other } kind = Kind::Free;
  Brush brush;
  Pen pen;
  Font font;
};

struct State {
  double org_x = 0, org_y = 0, ext_x = 1, ext_y = 1;
  Brush brush;
  Pen pen;
  Font font;
  std::uint32_t text_color = 0, bk_color = 0x00FFFFFF;
  std::uint16_t bk_mode = kBkOpaque, align = 0;
  double cur_x = 0, cur_y = 0;
};

void set_color(cairo_t* cr, std::uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

class Player {
 public:
  Player(cairo_t* cr, const WmfPicture& pic, double dpi, PlayResources& res)
      : cr_(cr), pic_(pic), dpi_(dpi), res_(res) {
    st_.org_x = pic.left;
    st_.org_y = pic.top;
    st_.ext_x = pic.right - pic.left;
    st_.ext_y = pic.bottom - pic.top;
    objects_.resize(std::min<std::size_t>(pic.objects, kMaxObjects));
    frame_w_ = pic.width_inches() * dpi;
    frame_h_ = pic.height_inches() * dpi;
  }

  bool run(std::string& why) {
    pango_cairo_update_context(cr_, res_.pango.context.get());
    std::string_view rest = pic_.bytes.substr(pic_.records);
    for (std::size_t n = 0;; ++n) {
      const std::size_t at = pic_.bytes.size() - rest.size();
      char where[96];
      if (rest.size() < 6) {
        why = "ends without an end record";
        return false;
      }
      ByteReader head(rest);
      const std::uint32_t words = head.u32();
      const std::uint16_t function = head.u16();
      if (words < 3 || words > rest.size() / 2) {
        std::snprintf(where, sizeof where, "record at byte %zu runs past the end of the file", at);
        why = where;
        return false;
      }
      if (function == kEof) return true;
      if (n >= kMaxRecords) {
        why = "too many records";
        return false;
      }
      std::string_view params = rest.substr(6, std::size_t{words} * 2 - 6);
      const bool ok = record(function, params);
      if (too_much_text_) {
        why = "too much text for a page";
        return false;
      }
      if (!ok) {
        std::snprintf(where, sizeof where, "record 0x%04X at byte %zu is malformed", function, at);
        why = where;
        return false;
      }
      rest.remove_prefix(std::size_t{words} * 2);
    }
  }

 private:
  double sx() const { return st_.ext_x != 0 ? frame_w_ / st_.ext_x : 0; }
  double sy() const { return st_.ext_y != 0 ? frame_h_ / st_.ext_y : 0; }
  double dev_x(double x) const { return (x - st_.org_x) * sx(); }
  double dev_y(double y) const { return (y - st_.org_y) * sy(); }

  // Adds the rectangle of two logical corners to the current path, in device units.
  void rectangle_path(double left, double top, double right, double bottom) {
    const double x0 = dev_x(left), y0 = dev_y(top), x1 = dev_x(right), y1 = dev_y(bottom);
    cairo_rectangle(cr_, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0),
                    std::abs(y1 - y0));
  }

  bool record(std::uint16_t function, std::string_view params) {
    ByteReader r(params);
    switch (function) {
      case kSetWindowOrg:
        st_.org_y = r.i16();
        st_.org_x = r.i16();
        return r.ok();
      case kSetWindowExt:
        st_.ext_y = r.i16();
        st_.ext_x = r.i16();
        return r.ok();
      case kSetBkMode:
        st_.bk_mode = r.u16();
        return r.ok();
      case kSetBkColor:
        st_.bk_color = r.u32();
        return r.ok();
      case kSetTextColor:
        st_.text_color = r.u32();
        return r.ok();
      case kSetTextAlign:
        st_.align = r.u16();
        return r.ok();
      case kSaveDc:
        if (saved_.size() < kMaxSavedStates) saved_.push_back(st_);
        return true;
      case kRestoreDc: {
        const int n = r.i16();
        if (!r.ok()) return false;
        // Negative: relative to the last saved state; positive: the n-th saved state.
        std::optional<std::size_t> at;
        if (n < 0 && static_cast<std::size_t>(-n) <= saved_.size())
          at = saved_.size() - static_cast<std::size_t>(-n);
        if (n > 0 && static_cast<std::size_t>(n) <= saved_.size()) at = n - 1;
        if (at) {
          st_ = saved_[*at];
          saved_.resize(*at);
        }
        return true;
      }
      case kCreateBrushIndirect: {
        Object o;
        o.kind = Object::Kind::Brush;
        const std::uint16_t style = r.u16();
        o.brush.color = r.u32();
        o.brush.null = style != kBrushSolid && style != kBrushHatched;
        return r.ok() && create(o);
      }
      case kCreatePenIndirect: {
        Object o;
        o.kind = Object::Kind::Pen;
        const std::uint16_t style = r.u16();
        o.pen.width = r.i16();
        r.i16();
        o.pen.color = r.u32();
        o.pen.null = (style & 0x0F) == kPenNull;
        return r.ok() && create(o);
      }
      case kCreateFontIndirect: {
        Object o;
        o.kind = Object::Kind::Font;
        Font& f = o.font;
        f.height = r.i16();
        f.width = r.i16();
        f.escapement = r.i16();
        r.i16();
        f.weight = r.i16();
        f.italic = r.u8() != 0;
        f.underline = r.u8() != 0;
        f.strike = r.u8() != 0;
        r.skip(5);
        if (!r.ok()) return false;
        std::string_view face = r.take(std::min<std::size_t>(r.left(), kFaceNameSize));
        f.face = std::string(face.substr(0, face.find('\0')));
        return create(o);
      }
      case kCreatePalette:
      case kCreatePatternBrush:
      case kDibCreatePatternBrush:
      case kCreateRegion: {
        Object o;
        o.kind = Object::Kind::Other;
        return create(o);
      }
      case kSelectObject: {
        const std::uint16_t i = r.u16();
        if (!r.ok()) return false;
        if (i < objects_.size()) {
          const Object& o = objects_[i];
          if (o.kind == Object::Kind::Brush)
            st_.brush = o.brush;
          else if (o.kind == Object::Kind::Pen)
            st_.pen = o.pen;
          else if (o.kind == Object::Kind::Font)
            st_.font = o.font;
        }
        return true;
      }
      case kDeleteObject: {
        const std::uint16_t i = r.u16();
        if (!r.ok()) return false;
        if (i < objects_.size()) objects_[i] = Object{};
        return true;
      }
      case kRectangle: {
        const double bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        if (!r.ok()) return false;
        cairo_new_path(cr_);
        rectangle_path(left, top, right, bottom);
        fill_and_stroke(true);
        return true;
      }
      case kMoveTo:
        st_.cur_y = r.i16();
        st_.cur_x = r.i16();
        return r.ok();
      case kLineTo: {
        const double y = r.i16(), x = r.i16();
        if (!r.ok()) return false;
        cairo_new_path(cr_);
        cairo_move_to(cr_, dev_x(st_.cur_x), dev_y(st_.cur_y));
        cairo_line_to(cr_, dev_x(x), dev_y(y));
        fill_and_stroke(false);
        st_.cur_x = x;
        st_.cur_y = y;
        return true;
      }
      case kPolygon:
      case kPolyline: {
        const int count = r.i16();
        if (!r.ok() || count < 0 || static_cast<std::size_t>(count) * 4 > r.left()) return false;
        cairo_new_path(cr_);
        for (int i = 0; i < count; ++i) {
          const double x = r.i16(), y = r.i16();
          cairo_line_to(cr_, dev_x(x), dev_y(y));
        }
        if (function == kPolygon) cairo_close_path(cr_);
        fill_and_stroke(function == kPolygon);
        return true;
      }
      case kTextOut: {
        const int count = r.i16();
        if (!r.ok() || count < 0) return false;
        std::string_view s = r.take(static_cast<std::size_t>(count));
        r.skip(count % 2);
        const double y = r.i16(), x = r.i16();
        if (!r.ok()) return false;
        text(x, y, s, {}, 0, nullptr);
        return true;
      }
      case kExtTextOut: {
        const double y = r.i16(), x = r.i16();
        const int count = r.i16();
        const std::uint16_t options = r.u16();
        if (!r.ok() || count < 0) return false;
        double rect[4] = {0, 0, 0, 0};
        const bool has_rect = (options & (kEtoOpaque | kEtoClipped)) != 0;
        if (has_rect)
          for (double& v : rect) v = r.i16();  // left, top, right, bottom
        std::string_view s = r.take(static_cast<std::size_t>(count));
        if (!r.ok()) return false;
        r.skip(count % 2);
        std::vector<int> dx;
        if (r.ok() && r.left() >= static_cast<std::size_t>(count) * 2) {
          dx.reserve(static_cast<std::size_t>(count));
          for (int i = 0; i < count; ++i) dx.push_back(r.i16());
        }
        text(x, y, s, dx, options, has_rect ? rect : nullptr);
        return true;
      }
      case kStretchDib: {
        const std::uint32_t rop = r.u32();
        const std::uint16_t usage = r.u16();
        return blit(r, rop, usage);
      }
      case kDibStretchBlt: {
        const std::uint32_t rop = r.u32();
        // The form without a bitmap copies from the device itself: nothing to draw.
        if (params.size() < 4 + 16 + 40) return r.ok();
        return blit(r, rop, kDibRgbColors);
      }
      default:
        return true;
    }
  }

  bool create(const Object& o) {
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [](const Object& x) { return x.kind == Object::Kind::Free; });
    if (it != objects_.end()) {
      *it = o;
      return true;
    }
    if (objects_.size() >= kMaxObjects) return false;
    objects_.push_back(o);
    return true;
  }

  void fill_and_stroke(bool fill) {
    if (fill && !st_.brush.null) {
      set_color(cr_, st_.brush.color);
      cairo_fill_preserve(cr_);
    }
    if (!st_.pen.null) {
      set_color(cr_, st_.pen.color);
      // A zero width is the thinnest line the device draws: here a 1/96 inch line.
      const double w = st_.pen.width > 0 ? st_.pen.width * std::abs(sx()) : dpi_ / 96.0;
      cairo_set_line_width(cr_, w);
      cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
  }

  // The em height of the font in device units.
  double em_pixels(const Font& f) {
    const double scale = std::abs(sy());
    if (f.height < 0) return -f.height * scale;
    if (f.height == 0) return dpi_ * 12.0 / 72.0;
    // A positive height is the cell (ascent + descent): take the face's own proportion.
    FontDescriptionPtr d = describe_font(f.face, 1000, f.weight, f.italic);
    PangoFontMetrics* m = pango_context_get_metrics(res_.pango.context.get(), d.get(), nullptr);
    const double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                        static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return f.height * scale * (cell > 0 ? 1000.0 / cell : 1.0);
  }

  // The text laid out in the font at `em` device units, from the resources when an earlier
  // record (of this page or another) showed it.
  const PlayResources::LaidOutText& lay_out(const Font& f, double em, std::string_view s) {
    std::string key;
    key.reserve(f.face.size() + s.size() + 24);
    key.append(reinterpret_cast<const char*>(&em), sizeof em);
    key += static_cast<char>(f.weight & 0xFF);
    key += static_cast<char>((f.weight >> 8) & 0xFF);
    key += static_cast<char>((f.italic ? 1 : 0) | (f.underline ? 2 : 0) | (f.strike ? 4 : 0));
    key += f.face;
    key += '\0';
    key += s;
    if (const PlayResources::LaidOutText* known = res_.find_text(key)) return *known;
    PlayResources::LaidOutText laid;
    laid.layout.reset(pango_layout_new(res_.pango.context.get()));
    PangoLayout* layout = laid.layout.get();
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    FontDescriptionPtr d = describe_font(f.face, em, f.weight, f.italic);
    pango_layout_set_font_description(layout, d.get());
    AttrListPtr attrs = decorations(f.underline, f.strike);
    pango_layout_set_attributes(layout, attrs.get());
    const std::string utf8 = pango_text(s);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    laid.width = static_cast<double>(logical.width) / PANGO_SCALE;
    laid.height = static_cast<double>(logical.height) / PANGO_SCALE;
    laid.baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    return res_.keep_text(std::move(key), std::move(laid));
  }

  void text(double x, double y, std::string_view s, const std::vector<int>& dx,
            std::uint16_t options, const double* rect) {
    if (sx() == 0 || sy() == 0) return;
    const Font& f = st_.font;
    if (st_.align & kTaUpdateCp) {
      x = st_.cur_x;
      y = st_.cur_y;
    }
    if (rect && (options & kEtoOpaque)) {
      set_color(cr_, st_.bk_color);
      rectangle_path(rect[0], rect[1], rect[2], rect[3]);
      cairo_fill(cr_);
    }
    if (s.empty()) return;
    if (s.size() > kMaxTextBytes - std::min(text_bytes_, kMaxTextBytes)) {
      too_much_text_ = true;
      return;
    }
    text_bytes_ += s.size();

    const PlayResources::LaidOutText& laid = lay_out(f, em_pixels(f), s);
    const double w = laid.width;
    const double h = laid.height;
    const double baseline = laid.baseline;

    // The run is laid out whole (kerning, extractable text); when the record gives advances,
    // the run is fitted to end where they say. Text measured by this renderer fits as it is.
    double stretch = std::abs(sx()) / std::abs(sy());
    if (!dx.empty() && w > 0) {
      double sum = 0;
      for (int a : dx) sum += a;
      const double fit = sum * std::abs(sx()) / w;
      if (fit > 0.5 && fit < 2.0) stretch = fit;
    }
    const double run = w * stretch;
    double ox = 0, oy = 0;
    if ((st_.align & kTaCenter) == kTaCenter)
      ox = -run / 2;
    else if (st_.align & kTaRight)
      ox = -run;
    if ((st_.align & kTaBaseline) == kTaBaseline)
      oy = -baseline;
    else if (st_.align & kTaBottom)
      oy = -h;

    cairo_save(cr_);
    if (rect && (options & kEtoClipped)) {
      rectangle_path(rect[0], rect[1], rect[2], rect[3]);
      cairo_clip(cr_);
    }
    cairo_translate(cr_, dev_x(x), dev_y(y));
    if (f.escapement != 0) cairo_rotate(cr_, -f.escapement / 10.0 * M_PI / 180.0);
    cairo_translate(cr_, ox, oy);
    if (st_.bk_mode == kBkOpaque) {
      set_color(cr_, st_.bk_color);
      cairo_rectangle(cr_, 0, 0, run, h);
      cairo_fill(cr_);
    }
    cairo_scale(cr_, stretch, 1.0);
    set_color(cr_, st_.text_color);
    pango_cairo_show_layout(cr_, laid.layout.get());
    cairo_restore(cr_);
    if (st_.align & kTaUpdateCp) st_.cur_x = x + run / sx();
  }

  bool blit(ByteReader& r, std::uint32_t rop, std::uint16_t usage) {
    const int src_h = r.i16(), src_w = r.i16(), src_y = r.i16(), src_x = r.i16();
    const int dst_h = r.i16(), dst_w = r.i16(), dst_y = r.i16(), dst_x = r.i16();
    if (!r.ok()) return false;
    std::string_view dib = r.take(r.left());
    (void)rop;  // every raster operation is drawn as a copy
    cairo_surface_t* bitmap = res_.bitmap(dib, usage);
    if (!bitmap || src_w <= 0 || src_h <= 0) return true;
    const int bw = cairo_image_surface_get_width(bitmap),
              bh = cairo_image_surface_get_height(bitmap);
    // A bottom-up bitmap counts its source rows from the bottom; the decoded one is top-down.
    const bool bottom_up = dib.size() >= 12 && [&] {
      ByteReader h(dib);
      const std::uint32_t size = h.u32();
      if (size == 12) return true;
      h.i32();
      return h.i32() > 0;
    }();
    const int top = bottom_up ? bh - src_y - src_h : src_y;
    const double x0 = dev_x(dst_x), y0 = dev_y(dst_y);
    const double x1 = dev_x(dst_x + dst_w), y1 = dev_y(dst_y + dst_h);
    if (x0 == x1 || y0 == y1 || bw <= 0) return true;
    cairo_save(cr_);
    cairo_translate(cr_, x0, y0);
    cairo_scale(cr_, (x1 - x0) / src_w, (y1 - y0) / src_h);
    cairo_rectangle(cr_, 0, 0, src_w, src_h);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, bitmap, -src_x, -top);
    // Smoothing near the edges reads the edge pixels continued outward. A PDF or PostScript
    // file interpolates inside the image itself, so there the bitmap goes as it is: padded,
    // cairo would embed a padded copy of it on every page instead of one image for the file.
    const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_target(cr_));
    const bool document = target == CAIRO_SURFACE_TYPE_PDF || target == CAIRO_SURFACE_TYPE_PS;
    cairo_pattern_set_extend(cairo_get_source(cr_), document ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);  // PDF: interpolated
    cairo_paint(cr_);
    cairo_restore(cr_);
    return true;
  }

  cairo_t* cr_;
  const WmfPicture& pic_;
  double dpi_;
  PlayResources& res_;
  double frame_w_ = 0, frame_h_ = 0;
  State st_;
  std::vector<State> saved_;
  std::vector<Object> objects_;
  std::size_t text_bytes_ = 0;
  bool too_much_text_ = false;
};

}  // namespace

bool parse_wmf(std::string_view bytes, WmfPicture& pic, std::string& why) {
  ByteReader r(bytes);
  if (bytes.size() < kPlaceableSize + kHeaderSize || r.u32() != kPlaceableKey) {
    why = "not a placeable Windows metafile";
    return false;
  }
  r.u16();
  pic.left = r.i16();
  pic.top = r.i16();
  pic.right = r.i16();
  pic.bottom = r.i16();
  pic.inch = r.u16();
  r.skip(6);
  const std::uint16_t type = r.u16();
  const std::uint16_t header_words = r.u16();
  r.u16();  // version
  r.u32();  // size
  pic.objects = r.u16();
  if (!r.ok() || (type != 1 && type != 2) || header_words != 9) {
    why = "the metafile header is damaged";
    return false;
  }
  if (pic.inch == 0 || pic.right <= pic.left || pic.bottom <= pic.top || pic.width_inches() > 200 ||
      pic.height_inches() > 200) {
    why = "the metafile's frame is empty or too large";
    return false;
  }
  pic.bytes = bytes;
  pic.records = kPlaceableSize + kHeaderSize;
  return true;
}

bool play_wmf(cairo_t* cr, const WmfPicture& picture, double device_per_inch,
              PlayResources& resources, std::string& why) {
  return Player(cr, picture, device_per_inch, resources).run(why);
}

}  // namespace koru2::render
