#pragma once
// The records of a placeable metafile, read in order with the state they set up (the mapping
// from the window to the frame, the object table, colours, alignment, saved states), handed
// to a drawing back end as shapes, texts and bitmaps. Records no back end draws are stepped
// over; a record that does not fit its file, or whose parameters are shorter than its kind
// needs, refuses the whole file. Private to this folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/render/wmf_format.h"
#include "platform/render/wmf_player.h"

namespace koru2::render {

struct WmfBrush {
  bool null = false;
  std::uint32_t color = 0x00FFFFFF;  // 0x00BBGGRR
};
struct WmfPen {
  bool null = false;
  int width = 0;  // logical units; 0 is the thinnest line the device draws
  std::uint32_t color = 0;
};
struct WmfFont {
  int height = 0, width = 0, escapement = 0, weight = 400;
  bool italic = false, underline = false, strike = false;
  std::string face = "Arial";  // Windows-1252
};

struct WmfState {
  double org_x = 0, org_y = 0, ext_x = 1, ext_y = 1;
  WmfBrush brush;
  WmfPen pen;
  WmfFont font;
  std::uint32_t text_color = 0, bk_color = 0x00FFFFFF;
  std::uint16_t bk_mode = wmf::kBkOpaque, align = 0;
  double cur_x = 0, cur_y = 0;
};

// A text record: where, what, the advances it gives (logical units, empty when none), its
// options and its rectangle (left, top, right, bottom; null when it has none).
struct WmfText {
  double x = 0, y = 0;
  std::string_view bytes;  // Windows-1252
  const std::vector<int>* dx = nullptr;
  std::uint16_t options = 0;
  const double* rect = nullptr;
};

// A bitmap record: the source rectangle of the bitmap (its rows counted from the top) and the
// destination in logical units.
struct WmfBlit {
  int src_x = 0, src_y = 0, src_w = 0, src_h = 0;
  int dst_x = 0, dst_y = 0, dst_w = 0, dst_h = 0;
  std::string_view dib;
  std::uint16_t usage = 0;
  bool bottom_up = false;
};

// Where a bitmap record's source rectangle lands: the first row of the source in a decoded,
// top-down bitmap, and the destination's corners in device units.
struct WmfPlacement {
  int top = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class WmfWalker {
 public:
  WmfWalker(const WmfPicture& picture, double device_per_inch);
  virtual ~WmfWalker() = default;
  WmfWalker(const WmfWalker&) = delete;
  WmfWalker& operator=(const WmfWalker&) = delete;

  // Reads every record up to the end record; false with the cause in `why`.
  bool run(std::string& why);

 protected:
  // Fill with the current brush and outline with the current pen. Coordinates are logical.
  virtual void rectangle(double left, double top, double right, double bottom) = 0;
  virtual void line(double x0, double y0, double x1, double y1) = 0;
  // `points` in logical units; a polygon is closed and filled, a polyline only stroked.
  virtual void poly(const std::vector<std::pair<double, double>>& points, bool closed) = 0;
  // Draws a text; answers the run's advance in device units (for the current position).
  virtual double text(const WmfText& t) = 0;
  virtual void blit(const WmfBlit& b) = 0;

  // The placement of `b` for a decoded bitmap of `width` × `height` pixels; false when the
  // record draws nothing.
  bool place(const WmfBlit& b, int width, int height, WmfPlacement& at) const;

  // How far a text's line box moves from the record's point under the current alignment, in
  // device units: `run` long, its baseline `baseline` below its top, `height` high.
  void align_offset(double run, double baseline, double height, double& ox, double& oy) const;

  double sx() const { return st_.ext_x != 0 ? frame_w_ / st_.ext_x : 0; }
  double sy() const { return st_.ext_y != 0 ? frame_h_ / st_.ext_y : 0; }
  double dev_x(double x) const { return (x - st_.org_x) * sx(); }
  double dev_y(double y) const { return (y - st_.org_y) * sy(); }
  const WmfState& state() const { return st_; }
  double device_per_inch() const { return dpi_; }
  double frame_height() const { return frame_h_; }

 private:
  struct Object {
    enum class Kind { Free, Brush, Pen, Font, Other } kind = Kind::Free;
    WmfBrush brush;
    WmfPen pen;
    WmfFont font;
  };

  // A record's parameters read into the state or handed to the back end; false when they are
  // malformed. Each record kind has a handler of its own (the table in handler_of()); records
  // without one are stepped over.
  bool record(std::uint16_t function, std::string_view params);
  using Handler = bool (WmfWalker::*)(wmf::ByteReader& params);
  static Handler handler_of(std::uint16_t function);

  // The drawing state.
  bool read_window_org(wmf::ByteReader& r);
  bool read_window_ext(wmf::ByteReader& r);
  bool read_bk_mode(wmf::ByteReader& r);
  bool read_bk_color(wmf::ByteReader& r);
  bool read_text_color(wmf::ByteReader& r);
  bool read_text_align(wmf::ByteReader& r);
  bool read_save_dc(wmf::ByteReader& r);
  bool read_restore_dc(wmf::ByteReader& r);
  // The object table.
  bool read_brush(wmf::ByteReader& r);
  bool read_pen(wmf::ByteReader& r);
  bool read_font(wmf::ByteReader& r);
  bool read_other_object(wmf::ByteReader& r);
  bool read_select_object(wmf::ByteReader& r);
  bool read_delete_object(wmf::ByteReader& r);
  // Drawing.
  bool read_rectangle(wmf::ByteReader& r);
  bool read_move_to(wmf::ByteReader& r);
  bool read_line_to(wmf::ByteReader& r);
  bool read_polygon(wmf::ByteReader& r);
  bool read_polyline(wmf::ByteReader& r);
  bool read_points(wmf::ByteReader& r, bool closed);
  bool read_text_out(wmf::ByteReader& r);
  bool read_ext_text_out(wmf::ByteReader& r);
  bool read_stretch_dib(wmf::ByteReader& r);
  bool read_dib_stretch_blt(wmf::ByteReader& r);

  bool create(const Object& o);
  void show_text(double x, double y, std::string_view s, const std::vector<int>& dx,
                 std::uint16_t options, const double* rect);
  bool read_blit(wmf::ByteReader& r, std::uint16_t usage);

  const WmfPicture& pic_;
  double dpi_;
  double frame_w_ = 0, frame_h_ = 0;
  WmfState st_;
  std::vector<WmfState> saved_;
  std::vector<Object> objects_;
  std::vector<std::pair<double, double>> points_;
  std::vector<int> dx_;
  std::size_t text_bytes_ = 0;
  bool too_much_text_ = false;
};

// The em height of the font in device units, `scale` device units to the logical unit: a
// negative height is the em, a positive one the cell (ascent + descent) of the face.
double font_em_pixels(PangoSetup& pango, const WmfFont& f, double scale, double device_per_inch);

}  // namespace koru2::render
