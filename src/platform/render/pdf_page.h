#pragma once
// One page's records as PDF content, in points with the origin at the bottom left. Shapes and
// bitmaps go out as they come; texts go after them, line by line from the top and from left
// to right within a line, so that readers that copy text in the order of the content stream
// copy what a reader of the page reads. A page where something drawn later covers a text
// keeps the records' order instead, so that it looks the same.
//
// The content is tagged: each line of text is a paragraph, a block of three or more lines of
// three or more texts each is a table (its first lines without figures its header rows, each
// text a cell), a bitmap is a figure; shapes, and lines drawn with blanks and underscores
// (signature rules), are artifacts. Private to this folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/render/pdf_fonts.h"
#include "platform/render/pdf_images.h"
#include "platform/render/pdf_structure.h"
#include "platform/render/wmf_player.h"
#include "platform/render/wmf_walker.h"

namespace koru2::render::pdf {

// What a page takes from the document it goes into: the fonts, the images and the decoded
// bitmaps.
class PageResources {
 public:
  virtual PlayResources& resources() = 0;
  // The font for a page font at `em` points, loaded on first use.
  virtual const TextMetricsAt* metrics(const WmfFont& f, double em) = 0;
  // The faces of a text whose font `face` lacks some of its characters.
  virtual const FallbackText& fallback(const WmfFont& f, double em, std::string_view s, PdfFont* face) = 0;
  // The image of a decoded bitmap (of `dib`, read with `usage`).
  virtual const PdfImage* image(cairo_surface_t* bitmap, std::string_view dib, std::uint16_t usage) = 0;

 protected:
  ~PageResources() = default;
};

// A text of the page kept until the page's end, so that the texts go out in reading order:
// its pieces (offsets into the page's text buffer), how it is drawn, and its box.
struct TextRun {
  std::size_t pre_at = 0, pre_len = 0;    // drawn first, outside the text object
  std::size_t show_at = 0, show_len = 0;  // the text-showing operator
  std::size_t post_at = 0, post_len = 0;  // drawn after, outside the text object
  std::uint32_t color = 0;
  PdfFont* font = nullptr;
  const PdfFont* end_font = nullptr;  // the font it ends in, when it takes from several
  double em = 0;
  bool plain = true;      // placed by a translation alone
  bool isolated = false;  // has pieces of its own around it
  bool clipped = false;   // the pieces save and restore the graphics state
  bool rule = false;      // only blanks and underscores: a rule drawn with text
  bool figures = false;   // holds a digit
  double matrix[4] = {1, 0, 0, 1};
  double origin_x = 0, origin_y = 0;
  double baseline = 0, height = 0;         // the line it sits on, for the order
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // its box on the page (points, y up)
};

// Something drawn that is not text, with the number of texts that came before it.
struct DrawnBox {
  double x0, y0, x1, y1;
  std::size_t texts_before;
};

// What playing a page keeps until the page's end, kept from page to page for its room.
struct PageScratch {
  std::vector<double> edges;
  std::vector<TextRun> runs;
  std::string runs_text;
  std::vector<DrawnBox> drawn;
  std::vector<std::size_t> order;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::vector<TagNode> nodes;
  void clear() {
    runs.clear();
    runs_text.clear();
    drawn.clear();
    order.clear();
    lines.clear();
    nodes.clear();
  }
};

class PdfPage final : public WmfWalker {
 public:
  PdfPage(const WmfPicture& pic, PageResources& doc, std::string& out, PageScratch& scratch,
          bool in_order = false);

  // The page's content into `out`; false with the cause in `why`.
  bool play(std::string& why);

  // The page's part of the structure tree, and how many marked contents it numbered.
  const std::vector<TagNode>& nodes() const { return nodes_; }
  int marked_contents() const { return next_mcid_; }

 private:
  // The text's frame on the page: where its origin is, which way it runs.
  struct Frame {
    double c = 1, sn = 0, ax = 0, ay = 0;
    std::pair<double, double> at(double u, double v) const {  // a point of the frame on the page
      return {ax + c * u + sn * v, ay + sn * u - c * v};
    }
  };

  double px(double x) const { return dev_x(x); }
  double py(double y) const { return frame_height() - dev_y(y); }

  // Drawing state (pdf_page.cpp).
  void end_text();
  void fill_color(std::uint32_t c);
  void stroke_color(std::uint32_t c);
  void restore();
  void rect_path(std::string& out, double left, double top, double right, double bottom);
  void drawn(double xa, double ya, double xb, double yb);
  void drawn_rect(double left, double top, double right, double bottom);
  void paint(bool fill);
  double pen_half() const;
  void begin_marked(const char* role, int parent = -1, bool in_text = false);
  void end_marked(bool in_text = false);

  void rectangle(double left, double top, double right, double bottom) override;
  void line(double x0, double y0, double x1, double y1) override;
  void poly(const std::vector<std::pair<double, double>>& points, bool closed) override;
  void blit(const WmfBlit& b) override;

  // Texts (pdf_text.cpp).
  double text(const WmfText& t) override;
  const TextMetricsAt* text_metrics(const WmfFont& f);
  double char_edges(const WmfText& t, const PdfFont& font, const FallbackText* faces, double em);
  void keep_box(TextRun& r, const Frame& frame, double ox, double oy, double run, double height);
  void put_shown(TextRun& r, std::string_view s, PdfFont& font, double em);
  void put_shown_in_faces(TextRun& r, std::string_view s, const FallbackText& faces, double em);
  void band(const Frame& frame, double ox, double run, double v0, double v1);
  void begin_text();
  void emit(const TextRun& r, bool same_line = false);
  void move_to(const TextRun& r, bool same_line);

  // Reading order (pdf_reading_order.cpp).
  bool covered() const;
  void group_lines();
  bool rule_line(std::size_t l) const;
  void emit_line(std::size_t l);
  void emit_table(std::size_t l, std::size_t rows);
  void emit_in_reading_order();

  const WmfPicture& picture_;
  PageResources& doc_;
  std::string& out_;
  bool in_order_;
  PageScratch& scratch_;
  std::vector<double>& edges_;
  std::vector<TextRun>& runs_;
  std::string& runs_text_;
  std::vector<DrawnBox>& drawn_;
  std::vector<std::size_t>& order_;
  std::vector<std::pair<std::size_t, std::size_t>>& lines_;  // ranges of order_
  std::vector<TagNode>& nodes_;
  int next_mcid_ = 0;
  WmfFont last_font_;
  double last_scale_ = 0, last_em_ = 0;
  // The text line matrix inside BT: a plain translation to (line_x_, line_y_) when plain.
  bool line_matrix_plain_ = true;
  double line_x_ = 0, line_y_ = 0;
  const TextMetricsAt* last_metrics_ = nullptr;
  bool in_text_ = false;
  const PdfFont* font_ = nullptr;
  double font_size_ = 0;
  std::string font_problem_;  // a text that no font could show: the page fails with it
  std::uint32_t fill_ = 0xFFFFFFFFu, stroke_ = 0xFFFFFFFFu;
  double line_width_ = -1;
};

}  // namespace koru2::render::pdf
