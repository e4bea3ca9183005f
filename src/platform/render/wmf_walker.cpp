// The record loop shared by the metafile's drawing back ends (cairo for the screen, PNG and
// PostScript; the PDF writer): decoding, bounds checks and the drawing state.

#include "platform/render/wmf_walker.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "platform/voice/voice.h"

namespace koru2::render {
namespace {

using namespace wmf;

// Steps through a metafile's records by their word counts and sends each one through a table to
// its handler, which either changes the shared drawing state and object table or calls a virtual
// drawing method of the back end. Text and bitmap records pass through common helpers first, so
// limits, current position and row order are settled before a back end sees them. Back ends map
// logical to device units from the state at the moment of the call, so record order matters. A
// handler that returns false ends the run.
constexpr std::size_t kMaxRecords = 1'000'000;
// Object indices in records are 16 bits wide, so a much larger table could not be addressed.
constexpr std::size_t kMaxObjects = 65535;
constexpr std::size_t kMaxSavedStates = 1024;
// Far more text than any page holds; a damaged file must not keep the player busy for minutes.
constexpr std::size_t kMaxTextBytes = 1u << 20;

}  // namespace

// The window starts as the picture's bounding box, so a file that sets no window still fills the
// frame. The picture is held by reference and must outlive the walker. The table gets the header's
// size with free slots, and create() can grow it.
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
    // Offset from the start of the whole file, for the messages.
    const std::size_t at = pic_.bytes.size() - rest.size();
    if (rest.size() < 6) {
      why = _("ends without an end record");
      return false;
    }
    ByteReader head(rest);
    const std::uint32_t words = head.u32();
    const std::uint16_t function = head.u16();
    // The size counts 16-bit words and includes the 6-byte header, hence at least 3; this also
    // makes the loop advance. Halving the remaining bytes instead of doubling the count avoids
    // overflow: with 20 bytes left, a record may claim at most 10 words.
    if (words < 3 || words > rest.size() / 2) {
      why = _f("record at byte {} runs past the end of the file", at);
      return false;
    }
    if (function == kEof) return true;
    // Tested after the end record, so a file with exactly kMaxRecords records before its end
    // record still passes.
    if (n >= kMaxRecords) {
      why = _("too many records");
      return false;
    }
    std::string_view params = rest.substr(6, std::size_t{words} * 2 - 6);
    const bool ok = record(function, params);
    // show_text() returns nothing and its handlers still answer true, so this flag is what stops
    // the run once the text limit is hit.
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
  const Handler handler = handler_of(function);
  if (handler == nullptr) return true;  // a record no back end draws: stepped over
  ByteReader r(params);
  return (this->*handler)(r);
}

WmfWalker::Handler WmfWalker::handler_of(std::uint16_t function) {
  struct Handled {
    Record function;
    Handler handler;
  };
  static constexpr Handled kHandlers[] = {
      {kSetWindowOrg, &WmfWalker::read_window_org},
      {kSetWindowExt, &WmfWalker::read_window_ext},
      {kSetBkMode, &WmfWalker::read_bk_mode},
      {kSetBkColor, &WmfWalker::read_bk_color},
      {kSetTextColor, &WmfWalker::read_text_color},
      {kSetTextAlign, &WmfWalker::read_text_align},
      {kSaveDc, &WmfWalker::read_save_dc},
      {kRestoreDc, &WmfWalker::read_restore_dc},
      {kCreateBrushIndirect, &WmfWalker::read_brush},
      {kCreatePenIndirect, &WmfWalker::read_pen},
      {kCreateFontIndirect, &WmfWalker::read_font},
      {kCreatePalette, &WmfWalker::read_other_object},
      {kCreatePatternBrush, &WmfWalker::read_other_object},
      {kDibCreatePatternBrush, &WmfWalker::read_other_object},
      {kCreateRegion, &WmfWalker::read_other_object},
      {kSelectObject, &WmfWalker::read_select_object},
      {kDeleteObject, &WmfWalker::read_delete_object},
      {kRectangle, &WmfWalker::read_rectangle},
      {kMoveTo, &WmfWalker::read_move_to},
      {kLineTo, &WmfWalker::read_line_to},
      {kPolygon, &WmfWalker::read_polygon},
      {kPolyline, &WmfWalker::read_polyline},
      {kTextOut, &WmfWalker::read_text_out},
      {kExtTextOut, &WmfWalker::read_ext_text_out},
      {kStretchDib, &WmfWalker::read_stretch_dib},
      {kDibStretchBlt, &WmfWalker::read_dib_stretch_blt},
  };
  // The records' low bytes tell them apart: one look-up a record.
  static constexpr auto kByLowByte = [] {
    std::array<Handled, 256> by_low_byte{};
    for (const Handled& h : kHandlers) {
      Handled& slot = by_low_byte[h.function & 0xFF];
      // The table is built during constant evaluation, where reaching a throw is an error: a new
      // handler whose low byte is already used stops the build.
      if (slot.handler != nullptr) throw std::logic_error("two records share a low byte");
      slot = h;
    }
    return by_low_byte;
  }();
  const Handled& h = kByLowByte[function & 0xFF];
  // The low byte only picks the slot. An unhandled record can share it, so the whole function
  // number must match; an unused slot yields null either way.
  return h.function == function ? h.handler : nullptr;
}

bool WmfWalker::read_window_org(ByteReader& r) {
  // Coordinate pairs in record parameters come y first, here and in most handlers below; the order
  // of the reads is the file format.
  st_.org_y = r.i16();
  st_.org_x = r.i16();
  return r.ok();
}

bool WmfWalker::read_window_ext(ByteReader& r) {
  st_.ext_y = r.i16();
  st_.ext_x = r.i16();
  return r.ok();
}

bool WmfWalker::read_bk_mode(ByteReader& r) {
  st_.bk_mode = r.u16();
  return r.ok();
}

bool WmfWalker::read_bk_color(ByteReader& r) {
  st_.bk_color = r.u32();
  return r.ok();
}

bool WmfWalker::read_text_color(ByteReader& r) {
  st_.text_color = r.u32();
  return r.ok();
}

bool WmfWalker::read_text_align(ByteReader& r) {
  st_.align = r.u16();
  return r.ok();
}

bool WmfWalker::read_save_dc(ByteReader&) {
  // Saves beyond the limit are ignored rather than refused, which bounds the memory a file can
  // claim.
  if (saved_.size() < kMaxSavedStates) saved_.push_back(st_);
  return true;
}

bool WmfWalker::read_restore_dc(ByteReader& r) {
  const int n = r.i16();
  if (!r.ok()) return false;
  // Negative: relative to the last saved state; positive: the n-th saved state.
  std::optional<std::size_t> at;
  // With three states saved, -1 gives index 2, the latest, and 1 gives index 0, the oldest. Zero
  // or a number out of range leaves the state alone.
  if (n < 0 && static_cast<std::size_t>(-n) <= saved_.size())
    at = saved_.size() - static_cast<std::size_t>(-n);
  if (n > 0 && static_cast<std::size_t>(n) <= saved_.size()) at = n - 1;
  if (at) {
    st_ = saved_[*at];
    // The restored state and those saved after it are dropped, so this must follow the copy.
    saved_.resize(*at);
  }
  return true;
}

bool WmfWalker::read_brush(ByteReader& r) {
  Object o;
  o.kind = Object::Kind::Brush;
  const std::uint16_t style = r.u16();
  o.brush.color = r.u32();
  // Hatched brushes keep only their colour; styles other than these two fill nothing.
  o.brush.null = style != kBrushSolid && style != kBrushHatched;
  return r.ok() && create(o);
}

bool WmfWalker::read_pen(ByteReader& r) {
  Object o;
  o.kind = Object::Kind::Pen;
  const std::uint16_t style = r.u16();
  o.pen.width = r.i16();
  // The width is stored as a point, and its y is not used.
  r.i16();
  o.pen.color = r.u32();
  // The line style sits in the low four bits; higher bits carry caps and joins and must not hide a
  // null pen.
  o.pen.null = (style & 0x0F) == kPenNull;
  return r.ok() && create(o);
}

bool WmfWalker::read_font(ByteReader& r) {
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
  // The name may be cut short by the end of the record, and ends at the first zero byte or,
  // without one, at the last byte taken.
  std::string_view face = r.take(std::min<std::size_t>(r.left(), kFaceNameSize));
  f.face = std::string(face.substr(0, face.find('\0')));
  return create(o);
}

// An object nothing draws with still takes its slot of the table.
bool WmfWalker::read_other_object(ByteReader&) {
  Object o;
  o.kind = Object::Kind::Other;
  return create(o);
}

bool WmfWalker::read_select_object(ByteReader& r) {
  const std::uint16_t i = r.u16();
  if (!r.ok()) return false;
  if (i < objects_.size()) {
    // The object is copied into the state, so deleting or replacing its slot later does not change
    // what is selected. Free and other slots select nothing.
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

bool WmfWalker::read_delete_object(ByteReader& r) {
  const std::uint16_t i = r.u16();
  if (!r.ok()) return false;
  if (i < objects_.size()) objects_[i] = Object{};
  return true;
}

bool WmfWalker::read_rectangle(ByteReader& r) {
  // Each declarator is read in turn, left to right. Reading inside the call's argument list would
  // leave the order unspecified.
  const double bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
  if (!r.ok()) return false;
  rectangle(left, top, right, bottom);
  return true;
}

bool WmfWalker::read_move_to(ByteReader& r) {
  st_.cur_y = r.i16();
  st_.cur_x = r.i16();
  return r.ok();
}

bool WmfWalker::read_line_to(ByteReader& r) {
  const double y = r.i16(), x = r.i16();
  if (!r.ok()) return false;
  line(st_.cur_x, st_.cur_y, x, y);
  st_.cur_x = x;
  st_.cur_y = y;
  return true;
}

bool WmfWalker::read_polygon(ByteReader& r) { return read_points(r, true); }

bool WmfWalker::read_polyline(ByteReader& r) { return read_points(r, false); }

bool WmfWalker::read_points(ByteReader& r, bool closed) {
  const int count = r.i16();
  // A point takes 4 bytes, so this one check covers every read in the loop: 10 points need 40
  // bytes.
  if (!r.ok() || count < 0 || static_cast<std::size_t>(count) * 4 > r.left()) return false;
  points_.clear();
  for (int i = 0; i < count; ++i) {
    // Points are stored x first, unlike the single coordinates of other records.
    const double x = r.i16(), y = r.i16();
    points_.emplace_back(x, y);
  }
  poly(points_, closed);
  return true;
}

bool WmfWalker::read_text_out(ByteReader& r) {
  const int count = r.i16();
  if (!r.ok() || count < 0) return false;
  std::string_view s = r.take(static_cast<std::size_t>(count));
  // Text is padded to a whole word: 5 characters take 6 bytes, and the position follows them.
  r.skip(count % 2);
  const double y = r.i16(), x = r.i16();
  if (!r.ok()) return false;
  dx_.clear();
  show_text(x, y, s, dx_, 0, nullptr);
  return true;
}

bool WmfWalker::read_ext_text_out(ByteReader& r) {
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
  // Advances are optional, one 16-bit value per character: 5 characters need 10 bytes. With fewer
  // left, the list stays empty and the text keeps its natural width.
  if (r.ok() && r.left() >= static_cast<std::size_t>(count) * 2) {
    dx_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) dx_.push_back(r.i16());
  }
  show_text(x, y, s, dx_, options, has_rect ? rect : nullptr);
  return true;
}

bool WmfWalker::read_stretch_dib(ByteReader& r) {
  r.u32();  // every raster operation is drawn as a copy
  const std::uint16_t usage = r.u16();
  return read_blit(r, usage);
}

bool WmfWalker::read_dib_stretch_blt(ByteReader& r) {
  const std::size_t size = r.left();
  r.u32();
  // The form without a bitmap copies from the device itself: nothing to draw.
  if (size < 4 + 16 + 40) return r.ok();
  return read_blit(r, kDibRgbColors);
}

bool WmfWalker::create(const Object& o) {
  // The lowest free slot is reused, because later records name objects by the index this rule
  // gives them. Deleting slot 1 of three makes the next object number 1, not 3.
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
  // A zero window extent gives a zero scale, which would be a divisor below and in the back end's
  // text drawing.
  if (sx() == 0 || sy() == 0) return;
  if (st_.align & kTaUpdateCp) {
    x = st_.cur_x;
    y = st_.cur_y;
  }
  // Compared with the room left, so the sum cannot overflow: after 1,048,000 bytes only 576 more
  // fit.
  if (s.size() > kMaxTextBytes - std::min(text_bytes_, kMaxTextBytes)) {
    too_much_text_ = true;
    return;
  }
  text_bytes_ += s.size();
  WmfText t;
  t.x = x;
  t.y = y;
  t.bytes = s;
  // The advances and the rectangle are borrowed for this call only; a back end must not keep the
  // pointers.
  t.dx = &dx;
  t.options = options;
  t.rect = rect;
  const double run = text(t);
  // The run comes back in device units, so it is divided by the scale: 50 units at a scale of 0.5
  // move the position by 100.
  if ((st_.align & kTaUpdateCp) && !s.empty()) st_.cur_x = x + run / sx();
}

void WmfWalker::align_offset(double run, double baseline, double height, double& ox,
                             double& oy) const {
  ox = oy = 0;
  // The centre and baseline values share bits with right and bottom, so they are compared whole
  // and tested first.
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
  // In a 100-row bottom-up bitmap, 20 rows from source row 10 start at row 70 of the top-down
  // image.
  at.top = b.bottom_up ? height - b.src_y - b.src_h : b.src_y;
  at.x0 = dev_x(b.dst_x);
  at.y0 = dev_y(b.dst_y);
  at.x1 = dev_x(b.dst_x + b.dst_w);
  at.y1 = dev_y(b.dst_y + b.dst_h);
  // Corners may come out reversed, which mirrors the bitmap; only an empty destination is refused.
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
    // The 12-byte core header has no signed height and is bottom-up by definition. In the longer
    // headers a positive height means bottom-up and a negative one top-down.
    if (size == 12) return true;
    h.i32();
    return h.i32() > 0;
  }();
  blit(b);
  return true;
}

}  // namespace koru2::render
