// A page's shapes and bitmaps as PDF content, and the drawing state they keep.

#include "platform/render/pdf_page.h"

#include <algorithm>
#include <cmath>

#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {

using namespace wmf;

// The page works directly in the caller's scratch, which must outlive it. Clearing it here also
// empties the nodes of the page that used it before, so those have to be read before the next page
// is constructed.
PdfPage::PdfPage(const WmfPicture& pic, PageResources& doc, std::string& out, PageScratch& scratch,
                 bool in_order)
    : WmfWalker(pic, 72.0),
      picture_(pic),
      doc_(doc),
      out_(out),
      in_order_(in_order),
      scratch_(scratch),
      edges_(scratch.edges),
      runs_(scratch.runs),
      runs_text_(scratch.runs_text),
      drawn_(scratch.drawn),
      order_(scratch.order),
      lines_(scratch.lines),
      nodes_(scratch.nodes) {
  scratch.clear();
}

// Playing the records writes the shapes and bitmaps to out_ at once and keeps the texts in runs_.
// Only afterwards is it known whether something covers a text, and so whether the kept texts can
// simply follow or the page must be played again in the records' order.
bool PdfPage::play(std::string& why) {
  out_.clear();
  bool ok = run(why);
  if (ok && !font_problem_.empty()) {
    why = font_problem_;
    ok = false;
  }
  if (ok && !in_order_) {
    if (covered()) {
      // The second pass needs a scratch of its own, since constructing it on ours would clear the
      // lists this object still refers to. With in_order set it does not come here again. Its
      // nodes and count are taken over because callers ask this object for them.
      PageScratch other;
      PdfPage again(picture_, doc_, out_, other, true);
      const bool played = again.play(why);
      nodes_ = std::move(other.nodes);
      next_mcid_ = again.next_mcid_;
      return played;
    }
    emit_in_reading_order();
  }
  end_text();
  return ok;
}

void PdfPage::end_text() {
  if (in_text_) out_ += "ET\n";
  in_text_ = false;
}

void PdfPage::fill_color(std::uint32_t c) {
  // The starting value 0xFFFFFFFF equals no 0x00BBGGRR colour, so the first colour of a page is
  // written out.
  if (fill_ == c) return;
  put_color(out_, c, "rg");
  fill_ = c;
}

void PdfPage::stroke_color(std::uint32_t c) {
  if (stroke_ == c) return;
  put_color(out_, c, "RG");
  stroke_ = c;
}

void PdfPage::restore() {
  out_ += "Q\n";
  // Q brings back whatever was set before the matching q, which these fields do not follow. They
  // are reset to values that match nothing, so that the next colour, width and font are written
  // again.
  fill_ = stroke_ = 0xFFFFFFFFu;
  line_width_ = -1;
  font_ = nullptr;
}

void PdfPage::rect_path(std::string& out, double left, double top, double right, double bottom) {
  const double x0 = px(left), y0 = py(top), x1 = px(right), y1 = py(bottom);
  // "re" takes the lower left corner and a size, while py() turns the axis round and a mapping may
  // mirror x, so the corners are sorted.
  put_number(out, std::min(x0, x1));
  out += ' ';
  put_number(out, std::min(y0, y1));
  out += ' ';
  put_number(out, std::abs(x1 - x0));
  out += ' ';
  put_number(out, std::abs(y1 - y0));
  out += " re\n";
}

void PdfPage::drawn(double xa, double ya, double xb, double yb) {
  // The number of texts so far lets covered() test this box only against texts that came before
  // it.
  drawn_.push_back({std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), runs_.size()});
}

void PdfPage::drawn_rect(double left, double top, double right, double bottom) {
  drawn(px(left), py(top), px(right), py(bottom));
}

// Paints the path just built with the current brush and pen.
void PdfPage::paint(bool fill) {
  const WmfState& st = state();
  const bool do_fill = fill && !st.brush.null, do_stroke = !st.pen.null;
  if (do_fill) fill_color(st.brush.color);
  if (do_stroke) {
    stroke_color(st.pen.color);
    // A zero width is the thinnest line the device draws: here a 1/96 inch line.
    const double w = st.pen.width > 0 ? st.pen.width * std::abs(sx()) : 72.0 / 96.0;
    if (w != line_width_) {
      put_number(out_, w);
      out_ += " w\n";
      line_width_ = w;
    }
  }
  // With neither brush nor pen the path is still ended, by "n", so that it does not run on into
  // the next operators.
  out_ += do_fill && do_stroke ? "B\n" : do_fill ? "f\n" : do_stroke ? "S\n" : "n\n";
}

double PdfPage::pen_half() const {
  const WmfState& st = state();
  // Takes the same width as paint(): a zero-width pen is 0.75 points, so half is 0.375.
  return (st.pen.width > 0 ? st.pen.width * std::abs(sx()) : 72.0 / 96.0) / 2;
}

// Opens a marked content of `role` as the next element of `into` (null: an artifact).
// `in_text`: the marked content lies inside the text object (its texts need no pieces of
// their own outside it), which then goes on from the text before.
void PdfPage::begin_marked(const char* role, int parent, bool in_text) {
  // BT/ET and BDC/EMC have to nest, so the text object is opened or closed before the mark begins.
  // end_marked() must get the same `in_text`.
  if (in_text)
    begin_text();
  else
    end_text();
  // An artifact gets no number and no node, so the numbers of the real elements stay without gaps.
  if (!role) {
    out_ += "/Artifact BMC\n";
    return;
  }
  TagNode n;
  n.role = role;
  n.mcid = next_mcid_++;
  n.parent = parent;
  nodes_.push_back(n);
  out_ += '/';
  out_ += role;
  out_ += "<</MCID ";
  put_int(out_, n.mcid);
  out_ += ">>BDC\n";
}

void PdfPage::end_marked(bool in_text) {
  if (!in_text) end_text();
  out_ += "EMC\n";
}

void PdfPage::rectangle(double left, double top, double right, double bottom) {
  // Path operators are not allowed between BT and ET.
  end_text();
  out_ += "/Artifact BMC\n";
  rect_path(out_, left, top, right, bottom);
  paint(true);
  out_ += "EMC\n";
  drawn_rect(left, top, right, bottom);
}

void PdfPage::line(double x0, double y0, double x1, double y1) {
  end_text();
  out_ += "/Artifact BMC\n";
  put_number(out_, px(x0));
  out_ += ' ';
  put_number(out_, py(y0));
  out_ += " m ";
  put_number(out_, px(x1));
  out_ += ' ';
  put_number(out_, py(y1));
  out_ += " l\n";
  paint(false);
  out_ += "EMC\n";
  const double h = pen_half();
  // Half the pen is added on each side, so that the box is what the stroke paints: a 3 point pen
  // along y = 100 reaches from 98.5 to 101.5.
  drawn(std::min(px(x0), px(x1)) - h, std::min(py(y0), py(y1)) - h, std::max(px(x0), px(x1)) + h,
        std::max(py(y0), py(y1)) + h);
}

void PdfPage::poly(const std::vector<std::pair<double, double>>& points, bool closed) {
  end_text();
  if (points.empty()) return;
  out_ += "/Artifact BMC\n";
  // The limits start inside out, so the first point sets all four.
  double xa = 1e300, ya = 1e300, xb = -1e300, yb = -1e300;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = px(points[i].first), y = py(points[i].second);
    put_number(out_, x);
    out_ += ' ';
    put_number(out_, y);
    out_ += i == 0 ? " m\n" : " l\n";
    xa = std::min(xa, x);
    ya = std::min(ya, y);
    xb = std::max(xb, x);
    yb = std::max(yb, y);
  }
  if (closed) out_ += "h\n";
  paint(closed);
  out_ += "EMC\n";
  const double h = pen_half();
  drawn(xa - h, ya - h, xb + h, yb + h);
}

void PdfPage::blit(const WmfBlit& b) {
  cairo_surface_t* bitmap = doc_.resources().bitmap(b.dib, b.usage);
  WmfPlacement at;
  if (!bitmap) return;
  const int bw = cairo_image_surface_get_width(bitmap), bh = cairo_image_surface_get_height(bitmap);
  // Both ways out come before anything is written, so no marked content is left open, and a bitmap
  // with no place on the page is not registered as an image.
  if (!place(b, bw, bh, at)) return;
  const double x0 = at.x0, y0 = at.y0, x1 = at.x1, y1 = at.y1;
  const int top = at.top;
  const PdfImage* img = doc_.image(bitmap, b.dib, b.usage);
  begin_marked("Figure");
  // The bitmap's unit square onto the page: the source rectangle fills the destination.
  const double kx = (x1 - x0) / b.src_w, ky = (y1 - y0) / b.src_h;
  const double h = frame_height();
  out_ += "q\n";
  put_number(out_, std::min(x0, x1));
  out_ += ' ';
  put_number(out_, h - std::max(y0, y1));
  out_ += ' ';
  put_number(out_, std::abs(x1 - x0));
  out_ += ' ';
  put_number(out_, std::abs(y1 - y0));
  out_ += " re W n\n";
  const double a = bw * kx, d = bh * ky;
  // The whole bitmap is placed so that its source part lands on the clip. With h = 792, y0 = 100,
  // ky = 0.5, bh = 200 and top = 40, fy is 692 - 80 = 612. The bitmap then reaches up to 712, and
  // row 40, 20 points lower, lies at 692, which is h - y0.
  const double e = x0 - b.src_x * kx, fy = h - y0 - (bh - top) * ky;
  put_fixed(out_, a, 6);
  out_ += " 0 0 ";
  put_fixed(out_, d, 6);
  out_ += ' ';
  put_fixed(out_, e, 4);
  out_ += ' ';
  put_fixed(out_, fy, 4);
  out_ += " cm\n/";
  out_ += img->resource;
  out_ += " Do\n";
  // Ends the clip and the matrix set since "q"; without it both would apply to everything drawn
  // later.
  restore();
  end_marked();
  drawn(std::min(x0, x1), h - std::max(y0, y1), std::max(x0, x1), h - std::min(y0, y1));
}

}  // namespace koru2::render::pdf
