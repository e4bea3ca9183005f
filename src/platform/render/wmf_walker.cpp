// The record loop shared by the metafile's drawing back ends (cairo for the screen, PNG and
// PostScript; the PDF writer): decoding, bounds checks and the drawing state.

#include "platform/render/wmf_walker.h"

#include <algorithm>
#include <optional>

#include "platform/voice/voice.h"

namespace koru2::render {
namespace {

using namespace wmf;

constexpr std::size_t kMaxRecords = 1'000'000;
constexpr std::size_t kMaxObjects = 65535;
constexpr std::size_t kMaxSavedStates = 1024;
// Far more text than any page holds; a damaged file must not keep the player busy for minutes.
constexpr std::size_t kMaxTextBytes = 1u << 20;

}  // namespace

WmfWalker::WmfWalker(const WmfPicture& pic, double dpi) : pic_(pic), dpi_(dpi) {
  st_.org_x = pic.left;
  st_.org_y = pic.top;
  st_.ext_x = pic.right - pic.left;
  st_.ext_y = pic.bottom - pic.top;
  objects_.resize(std::min<std::size_t>(pic.objects, kMaxObjects));
  frame_w_ = pic.width_inches() * dpi;
  frame_h_ = pic.height_inches() * dpi;
}

bool WmfWalker::run(std::string& why) {
  std::string_view rest = pic_.bytes.substr(pic_.records);
  for (std::size_t n = 0;; ++n) {
    const std::size_t at = pic_.bytes.size() - rest.size();
    if (rest.size() < 6) {
      why = _("ends without an end record");
      return false;
    }
    ByteReader head(rest);
    const std::uint32_t words = head.u32();
    const std::uint16_t function = head.u16();
    if (words < 3 || words > rest.size() / 2) {
      why = _f("record at byte {} runs past the end of the file", at);
      return false;
    }
    if (function == kEof) return true;
    if (n >= kMaxRecords) {
      why = _("too many records");
      return false;
    }
    std::string_view params = rest.substr(6, std::size_t{words} * 2 - 6);
    const bool ok = record(function, params);
    if (too_much_text_) {
      why = _("too much text for a page");
      return false;
    }
    if (!ok) {
      why = _f("record 0x{:04X} at byte {} is malformed", function, at);
      return false;
    }
    rest.remove_prefix(std::size_t{words} * 2);
  }
}

bool WmfWalker::record(std::uint16_t function, std::string_view params) {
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
      WmfFont& f = o.font;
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
      rectangle(left, top, right, bottom);
      return true;
    }
    case kMoveTo:
      st_.cur_y = r.i16();
      st_.cur_x = r.i16();
      return r.ok();
    case kLineTo: {
      const double y = r.i16(), x = r.i16();
      if (!r.ok()) return false;
      line(st_.cur_x, st_.cur_y, x, y);
      st_.cur_x = x;
      st_.cur_y = y;
      return true;
    }
    case kPolygon:
    case kPolyline: {
      const int count = r.i16();
      if (!r.ok() || count < 0 || static_cast<std::size_t>(count) * 4 > r.left()) return false;
      points_.clear();
      for (int i = 0; i < count; ++i) {
        const double x = r.i16(), y = r.i16();
        points_.emplace_back(x, y);
      }
      poly(points_, function == kPolygon);
      return true;
    }
    case kTextOut: {
      const int count = r.i16();
      if (!r.ok() || count < 0) return false;
      std::string_view s = r.take(static_cast<std::size_t>(count));
      r.skip(count % 2);
      const double y = r.i16(), x = r.i16();
      if (!r.ok()) return false;
      dx_.clear();
      show_text(x, y, s, dx_, 0, nullptr);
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
      dx_.clear();
      if (r.ok() && r.left() >= static_cast<std::size_t>(count) * 2) {
        dx_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) dx_.push_back(r.i16());
      }
      show_text(x, y, s, dx_, options, has_rect ? rect : nullptr);
      return true;
    }
    case kStretchDib: {
      r.u32();  // every raster operation is drawn as a copy
      const std::uint16_t usage = r.u16();
      return read_blit(r, usage);
    }
    case kDibStretchBlt: {
      r.u32();
      // The form without a bitmap copies from the device itself: nothing to draw.
      if (params.size() < 4 + 16 + 40) return r.ok();
      return read_blit(r, kDibRgbColors);
    }
    default:
      return true;
  }
}

bool WmfWalker::create(const Object& o) {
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

void WmfWalker::show_text(double x, double y, std::string_view s, const std::vector<int>& dx,
                          std::uint16_t options, const double* rect) {
  if (sx() == 0 || sy() == 0) return;
  if (st_.align & kTaUpdateCp) {
    x = st_.cur_x;
    y = st_.cur_y;
  }
  if (s.size() > kMaxTextBytes - std::min(text_bytes_, kMaxTextBytes)) {
    too_much_text_ = true;
    return;
  }
  text_bytes_ += s.size();
  WmfText t;
  t.x = x;
  t.y = y;
  t.bytes = s;
  t.dx = &dx;
  t.options = options;
  t.rect = rect;
  const double run = text(t);
  if ((st_.align & kTaUpdateCp) && !s.empty()) st_.cur_x = x + run / sx();
}

void WmfWalker::align_offset(double run, double baseline, double height, double& ox,
                             double& oy) const {
  ox = oy = 0;
  if ((st_.align & kTaCenter) == kTaCenter)
    ox = -run / 2;
  else if (st_.align & kTaRight)
    ox = -run;
  if ((st_.align & kTaBaseline) == kTaBaseline)
    oy = -baseline;
  else if (st_.align & kTaBottom)
    oy = -height;
}

bool WmfWalker::place(const WmfBlit& b, int width, int height, WmfPlacement& at) const {
  if (b.src_w <= 0 || b.src_h <= 0 || width <= 0) return false;
  at.top = b.bottom_up ? height - b.src_y - b.src_h : b.src_y;
  at.x0 = dev_x(b.dst_x);
  at.y0 = dev_y(b.dst_y);
  at.x1 = dev_x(b.dst_x + b.dst_w);
  at.y1 = dev_y(b.dst_y + b.dst_h);
  return at.x0 != at.x1 && at.y0 != at.y1;
}

bool WmfWalker::read_blit(ByteReader& r, std::uint16_t usage) {
  WmfBlit b;
  b.src_h = r.i16();
  b.src_w = r.i16();
  b.src_y = r.i16();
  b.src_x = r.i16();
  b.dst_h = r.i16();
  b.dst_w = r.i16();
  b.dst_y = r.i16();
  b.dst_x = r.i16();
  if (!r.ok()) return false;
  b.dib = r.take(r.left());
  b.usage = usage;
  // A bottom-up bitmap counts its source rows from the bottom.
  b.bottom_up = b.dib.size() >= 12 && [&] {
    ByteReader h(b.dib);
    const std::uint32_t size = h.u32();
    if (size == 12) return true;
    h.i32();
    return h.i32() > 0;
  }();
  blit(b);
  return true;
}

}  // namespace koru2::render
