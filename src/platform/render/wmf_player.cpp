// Draws the records of a placeable metafile onto cairo: text through pango, rectangles and
// lines, bitmaps. The records themselves are read by the walker.

#include "platform/render/wmf_player.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/render/wmf_format.h"
#include "platform/render/wmf_walker.h"
#include "platform/voice/voice.h"

namespace koru2::render {
namespace {

using namespace wmf;

void set_color(cairo_t* cr, std::uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

class Player final : public WmfWalker {
 public:
  Player(cairo_t* cr, const WmfPicture& pic, double dpi, PlayResources& res)
      : WmfWalker(pic, dpi), cr_(cr), res_(res) {}

  bool play(std::string& why) {
    pango_cairo_update_context(cr_, res_.pango.context.get());
    return run(why);
  }

 private:
  // Adds the rectangle of two logical corners to the current path, in device units.
  void rectangle_path(double left, double top, double right, double bottom) {
    const double x0 = dev_x(left), y0 = dev_y(top), x1 = dev_x(right), y1 = dev_y(bottom);
    cairo_rectangle(cr_, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0),
                    std::abs(y1 - y0));
  }

  void rectangle(double left, double top, double right, double bottom) override {
    cairo_new_path(cr_);
    rectangle_path(left, top, right, bottom);
    fill_and_stroke(true);
  }

  void line(double x0, double y0, double x1, double y1) override {
    cairo_new_path(cr_);
    cairo_move_to(cr_, dev_x(x0), dev_y(y0));
    cairo_line_to(cr_, dev_x(x1), dev_y(y1));
    fill_and_stroke(false);
  }

  void poly(const std::vector<std::pair<double, double>>& points, bool closed) override {
    cairo_new_path(cr_);
    for (const auto& [x, y] : points) cairo_line_to(cr_, dev_x(x), dev_y(y));
    if (closed) cairo_close_path(cr_);
    fill_and_stroke(closed);
  }

  void fill_and_stroke(bool fill) {
    const WmfState& st = state();
    if (fill && !st.brush.null) {
      set_color(cr_, st.brush.color);
      cairo_fill_preserve(cr_);
    }
    if (!st.pen.null) {
      set_color(cr_, st.pen.color);
      // A zero width is the thinnest line the device draws: here a 1/96 inch line.
      const double w = st.pen.width > 0 ? st.pen.width * std::abs(sx()) : device_per_inch() / 96.0;
      cairo_set_line_width(cr_, w);
      cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
  }

  // The em height of the font in device units.
  double em_pixels(const WmfFont& f) {
    return font_em_pixels(res_.pango, f, std::abs(sy()), device_per_inch());
  }

  // The text laid out in the font at `em` device units, from the resources when an earlier
  // record (of this page or another) showed it.
  const PlayResources::LaidOutText& lay_out(const WmfFont& f, double em, std::string_view s) {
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

  double text(const WmfText& t) override {
    const WmfState& st = state();
    const WmfFont& f = st.font;
    const double x = t.x, y = t.y;
    const std::string_view s = t.bytes;
    const std::vector<int>& dx = *t.dx;
    const std::uint16_t options = t.options;
    const double* rect = t.rect;
    if (rect && (options & kEtoOpaque)) {
      set_color(cr_, st.bk_color);
      rectangle_path(rect[0], rect[1], rect[2], rect[3]);
      cairo_fill(cr_);
    }
    if (s.empty()) return 0;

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
    align_offset(run, baseline, h, ox, oy);

    cairo_save(cr_);
    if (rect && (options & kEtoClipped)) {
      rectangle_path(rect[0], rect[1], rect[2], rect[3]);
      cairo_clip(cr_);
    }
    cairo_translate(cr_, dev_x(x), dev_y(y));
    if (f.escapement != 0) cairo_rotate(cr_, -f.escapement / 10.0 * M_PI / 180.0);
    cairo_translate(cr_, ox, oy);
    if (st.bk_mode == kBkOpaque) {
      set_color(cr_, st.bk_color);
      cairo_rectangle(cr_, 0, 0, run, h);
      cairo_fill(cr_);
    }
    cairo_scale(cr_, stretch, 1.0);
    set_color(cr_, st.text_color);
    pango_cairo_show_layout(cr_, laid.layout.get());
    cairo_restore(cr_);
    return run;
  }

  void blit(const WmfBlit& b) override {
    cairo_surface_t* bitmap = res_.bitmap(b.dib, b.usage);
    WmfPlacement at;
    if (!bitmap || !place(b, cairo_image_surface_get_width(bitmap),
                          cairo_image_surface_get_height(bitmap), at))
      return;
    const double x0 = at.x0, y0 = at.y0, x1 = at.x1, y1 = at.y1;
    const int top = at.top;
    cairo_save(cr_);
    cairo_translate(cr_, x0, y0);
    cairo_scale(cr_, (x1 - x0) / b.src_w, (y1 - y0) / b.src_h);
    cairo_rectangle(cr_, 0, 0, b.src_w, b.src_h);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, bitmap, -b.src_x, -top);
    // Smoothing near the edges reads the edge pixels continued outward. A PDF or PostScript
    // file interpolates inside the image itself, so there the bitmap goes as it is: padded,
    // cairo would embed a padded copy of it on every page instead of one image for the file.
    const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_target(cr_));
    const bool document = target == CAIRO_SURFACE_TYPE_PDF || target == CAIRO_SURFACE_TYPE_PS;
    cairo_pattern_set_extend(cairo_get_source(cr_), document ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);  // PDF: interpolated
    cairo_paint(cr_);
    cairo_restore(cr_);
  }


  cairo_t* cr_;
  PlayResources& res_;
};

}  // namespace

double font_em_pixels(PangoSetup& pango, const WmfFont& f, double scale, double device_per_inch) {
  if (f.height < 0) return -f.height * scale;
  if (f.height == 0) return device_per_inch * 12.0 / 72.0;
  // A positive height is the cell (ascent + descent): take the face's own proportion.
  FontDescriptionPtr d = describe_font(f.face, 1000, f.weight, f.italic);
  PangoFontMetrics* m = pango_context_get_metrics(pango.context.get(), d.get(), nullptr);
  const double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                      static_cast<double>(PANGO_SCALE);
  pango_font_metrics_unref(m);
  return f.height * scale * (cell > 0 ? 1000.0 / cell : 1.0);
}

bool parse_wmf(std::string_view bytes, WmfPicture& pic, std::string& why) {
  ByteReader r(bytes);
  if (bytes.size() < kPlaceableSize + kHeaderSize || r.u32() != kPlaceableKey) {
    why = _("not a placeable Windows metafile");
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
    why = _("the metafile header is damaged");
    return false;
  }
  if (pic.inch == 0 || pic.right <= pic.left || pic.bottom <= pic.top || pic.width_inches() > 200 ||
      pic.height_inches() > 200) {
    why = _("the metafile's frame is empty or too large");
    return false;
  }
  pic.bytes = bytes;
  pic.records = kPlaceableSize + kHeaderSize;
  return true;
}

bool play_wmf(cairo_t* cr, const WmfPicture& picture, double device_per_inch,
              PlayResources& resources, std::string& why) {
  return Player(cr, picture, device_per_inch, resources).play(why);
}

}  // namespace koru2::render
