// A page's texts as PDF text: characters placed where the page's advances put them (the
// advances carry the kerning the page was measured with), in the simple fonts of the
// Windows-1252 character set as the page files hold them; a character the text's face lacks
// in the face the renderer takes it from.

#include "platform/render/pdf_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/render/pdf_numbers.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render::pdf {
namespace {

using namespace wmf;

// A character is moved to its own position when the font's advances would put it further
// than this from where the page puts it (points): about the rounding of the page's advances
// (a thousandth of an inch), so that only kerning and true moves take a number.
constexpr double kPlaceTolerance = 0.1;

}  // namespace

// The metrics of the text's font; consecutive texts mostly share their font: the last one's
// size and metrics are kept. Notes a text that no font can show.
const TextMetricsAt* PdfPage::text_metrics(const WmfFont& f) {
  const double scale = std::abs(sy());
  if (!last_metrics_ || scale != last_scale_ || f.height != last_font_.height || f.weight != last_font_.weight ||
      f.italic != last_font_.italic || f.face != last_font_.face) {
    last_font_ = f;
    last_scale_ = scale;
    last_em_ = font_em_pixels(doc_.resources().pango, f, scale, 72.0);
    last_metrics_ = doc_.metrics(f, last_em_);
  }
  return last_metrics_;
}

// Where each character starts, from the start of the run (into edges_): the page's advances,
// or the font's own (each character's face's, when it takes from several) when the record
// gives none. The run's stretch along the text.
double PdfPage::char_edges(const WmfText& t, const PdfFont& font, const FallbackText* faces, double em) {
  const std::string_view s = t.bytes;
  edges_.assign(s.size() + 1, 0.0);
  const bool has_dx = t.dx && t.dx->size() >= s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = shown_byte(static_cast<unsigned char>(s[i]));
    const PdfFont& shown = faces ? *faces->fonts[i] : font;
    edges_[i + 1] = edges_[i] + (has_dx ? (*t.dx)[i] * std::abs(sx()) : shown.widths[b] * em / 1000.0);
  }
  return has_dx ? 1.0 : std::abs(sx()) / std::abs(sy());
}

// A filled band of the frame from v0 to v1, the run's length, into the page's text buffer.
void PdfPage::band(const Frame& frame, double ox, double run, double v0, double v1) {
  std::string& buf = runs_text_;
  const std::pair<double, double> corners[4] = {frame.at(ox, v0), frame.at(ox + run, v0), frame.at(ox + run, v1),
                                                frame.at(ox, v1)};
  for (int k = 0; k < 4; ++k) {
    put_number(buf, corners[k].first);
    buf += ' ';
    put_number(buf, corners[k].second);
    buf += k == 0 ? " m " : " l ";
  }
  buf += "h f\n";
}

// The run's box on the page.
void PdfPage::keep_box(TextRun& r, const Frame& frame, double ox, double oy, double run, double height) {
  const std::pair<double, double> corners[4] = {frame.at(ox, oy), frame.at(ox + run, oy),
                                                frame.at(ox + run, oy + height), frame.at(ox, oy + height)};
  r.x0 = r.x1 = corners[0].first;
  r.y0 = r.y1 = corners[0].second;
  for (const auto& [x, y] : corners) {
    r.x0 = std::min(r.x0, x);
    r.x1 = std::max(r.x1, x);
    r.y0 = std::min(r.y0, y);
    r.y1 = std::max(r.y1, y);
  }
}

// The text-showing operator. Characters go where the page puts them: where the font's
// advance would put one more than a hair from there, the array moves it (in thousandths of
// the em, leftwards).
void PdfPage::put_shown(TextRun& r, std::string_view s, PdfFont& font, double em) {
  std::string& buf = runs_text_;
  r.show_at = buf.size();
  buf += "[(";
  const double per_unit = em / 1000.0;
  double pen = 0;
  std::size_t at_char = buf.size();
  buf.resize(at_char + s.size() * 2 + 2);  // room for every character escaped
  char* w = buf.data() + at_char;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = shown_byte(static_cast<unsigned char>(s[i]));
    if (i > 0) {
      const double diff = edges_[i] - pen;
      if (std::abs(diff) > kPlaceTolerance) {
        const long long units = nearest(-diff / per_unit);
        if (units != 0) {
          // Room for the number and for every character left, escaped.
          const std::size_t used = static_cast<std::size_t>(w - buf.data());
          buf.resize(used + 24 + (s.size() - i) * 2 + 2);
          w = buf.data() + used;
          *w++ = ')';
          w = std::to_chars(w, w + 21, units).ptr;
          *w++ = '(';
          pen -= static_cast<double>(units) * per_unit;
        }
      }
    }
    font.used[b] = true;
    if (b == '(' || b == ')' || b == '\\') *w++ = '\\';
    *w++ = static_cast<char>(b);
    pen += font.widths[b] * per_unit;
  }
  buf.resize(static_cast<std::size_t>(w - buf.data()));
  buf += ")]TJ\n";
  r.show_len = buf.size() - r.show_at;
}

// The same for a text whose characters come from several faces: a font change wherever the
// face changes, and each character where the page puts it.
void PdfPage::put_shown_in_faces(TextRun& r, std::string_view s, const FallbackText& faces, double em) {
  std::string& buf = runs_text_;
  r.show_at = buf.size();
  const double per_unit = em / 1000.0;
  const PdfFont* current = faces.fonts.front();
  double pen = 0;
  buf += "[(";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = shown_byte(static_cast<unsigned char>(s[i]));
    PdfFont& face = *faces.fonts[i];
    if (&face != current) {
      buf += ")]TJ\n/";
      buf += face.resource;
      buf += ' ';
      put_number(buf, em);
      buf += " Tf\n[(";
      current = &face;
    }
    if (i > 0) {
      const double diff = edges_[i] - pen;
      const long long units = std::abs(diff) > kPlaceTolerance ? nearest(-diff / per_unit) : 0;
      if (units != 0) {
        buf += ')';
        put_int(buf, units);
        buf += '(';
        pen -= static_cast<double>(units) * per_unit;
      }
    }
    face.used[b] = true;
    if (b == '(' || b == ')' || b == '\\') buf += '\\';
    buf += static_cast<char>(b);
    pen += face.widths[b] * per_unit;
  }
  buf += ")]TJ\n";
  r.show_len = buf.size() - r.show_at;
  r.end_font = current;
}

double PdfPage::text(const WmfText& t) {
  const WmfState& st = state();
  const WmfFont& f = st.font;
  if (t.rect && (t.options & kEtoOpaque)) {
    end_text();
    out_ += "/Artifact BMC\n";
    fill_color(st.bk_color);
    rect_path(out_, t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
    out_ += "f\nEMC\n";
    drawn_rect(t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
  }
  if (t.bytes.empty()) return 0;
  const TextMetricsAt* m = text_metrics(f);
  const double em = last_em_;
  PdfFont* font = m ? m->font : nullptr;
  if (!font && em > 0 && font_problem_.empty() && has_ink(t.bytes))
    // TRANSLATORS: the face the page asks for
    font_problem_ = _f("no font that can be embedded for the face \"{}\": the system has it only in a form that "
                       "cannot be read or embedded (a Type 1 or bitmap font); install it as OpenType or TrueType, "
                       "or choose another face", cp1252_to_utf8(f.face));
  if (!font || em <= 0) return 0;

  const std::string_view s = t.bytes;
  // Characters the face lacks come from the faces the renderer takes them from, and the line
  // sits as the renderer's layout of them puts it.
  const FallbackText* faces =
      std::any_of(s.begin(), s.end(), [font](char ch) { return font->lacks[shown_byte(static_cast<unsigned char>(ch))]; })
          ? &doc_.fallback(f, em, s, font)
          : nullptr;
  const double baseline = faces ? faces->baseline : m->baseline;
  const double height = faces ? faces->height : m->height;
  const double stretch = char_edges(t, *font, faces, em);
  const double run = edges_.back() * stretch;
  double ox = 0, oy = 0;
  align_offset(run, baseline, height, ox, oy);

  // The run's frame: its origin at the top left of the line, x along the text, y down.
  const double angle = f.escapement / 10.0 * M_PI / 180.0;
  const Frame frame{std::cos(angle), std::sin(angle), px(t.x), py(t.y)};

  TextRun r;
  r.rule = std::all_of(s.begin(), s.end(), [](char ch) { return ch == ' ' || ch == '_'; });
  r.figures = std::any_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  r.clipped = t.rect && (t.options & kEtoClipped);
  const bool opaque = st.bk_mode == kBkOpaque;
  const bool lines = f.underline || f.strike;
  r.isolated = r.clipped || opaque || lines;
  std::string& buf = runs_text_;
  r.pre_at = buf.size();
  if (r.clipped) {
    buf += "q\n";
    rect_path(buf, t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
    buf += "W n\n";
  }
  if (opaque) {
    put_color(buf, st.bk_color, "rg");
    band(frame, ox, run, oy, oy + height);
  }
  r.pre_len = buf.size() - r.pre_at;

  r.color = st.text_color;
  r.font = faces ? faces->fonts.front() : font;
  r.em = em;
  const auto origin = frame.at(ox, oy + baseline);
  r.origin_x = origin.first;
  r.origin_y = origin.second;
  r.plain = angle == 0 && stretch == 1.0;
  r.matrix[0] = frame.c * stretch;
  r.matrix[1] = frame.sn * stretch;
  r.matrix[2] = -frame.sn;
  r.matrix[3] = frame.c;
  r.baseline = origin.second;
  r.height = height;
  keep_box(r, frame, ox, oy, run, height);
  if (faces)
    put_shown_in_faces(r, s, *faces, em);
  else
    put_shown(r, s, *font, em);

  r.post_at = buf.size();
  if (lines) {
    put_color(buf, st.text_color, "rg");
    const double base = oy + baseline;
    if (f.underline) band(frame, ox, run, base - m->underline_pos, base - m->underline_pos + m->underline_thick);
    if (f.strike) band(frame, ox, run, base - m->strike_pos, base - m->strike_pos + m->strike_thick);
  }
  r.post_len = buf.size() - r.post_at;
  runs_.push_back(r);
  if (in_order_) {
    const TextRun& kept = runs_.back();
    begin_marked(kept.rule ? nullptr : "P");
    emit(kept);
    end_marked();
    runs_.clear();
    buf.clear();
  }
  return run;
}

void PdfPage::begin_text() {
  if (in_text_) return;
  out_ += "BT\n";
  in_text_ = true;
  font_ = nullptr;
  line_matrix_plain_ = true;  // BT starts at the identity: Td from the origin
  line_x_ = line_y_ = 0;
}

// Plain texts move from the last one's origin; turned or stretched ones get a matrix.
void PdfPage::move_to(const TextRun& r, bool same_line) {
  if (r.plain && line_matrix_plain_) {
    // Along a line whose texts sit a little apart in height, the move goes across first
    // and then up or down, so that readers that take a move across for a blank and a move
    // of a line's height for a new line see neither a line break nor words run together.
    const double dx = r.origin_x - line_x_, dy = r.origin_y - line_y_;
    if (same_line && std::abs(dy) > r.em / 5) {
      put_number(out_, dx);
      out_ += " 0 Td 0 ";
      put_number(out_, dy);
      out_ += " Td\n";
    } else {
      put_number(out_, dx);
      out_ += ' ';
      put_number(out_, dy);
      out_ += " Td\n";
    }
  } else {
    for (double v : r.matrix) {
      put_number(out_, v);
      out_ += ' ';
    }
    put_number(out_, r.origin_x);
    out_ += ' ';
    put_number(out_, r.origin_y);
    out_ += " Tm\n";
  }
  // Td moves by what was written, so the next text starts from the rounded origin.
  line_x_ = std::round(r.origin_x * 1000.0) / 1000.0;
  line_y_ = std::round(r.origin_y * 1000.0) / 1000.0;
  line_matrix_plain_ = r.plain;
}

// Draws a kept text where it is, continuing the text object of the text before it.
void PdfPage::emit(const TextRun& r, bool same_line) {
  const std::string_view buf = runs_text_;
  if (r.isolated) {
    end_text();
    out_ += buf.substr(r.pre_at, r.pre_len);
    fill_ = 0xFFFFFFFFu;
  }
  begin_text();
  fill_color(r.color);
  if (font_ != r.font || font_size_ != r.em) {
    out_ += '/';
    out_ += r.font->resource;
    out_ += ' ';
    put_number(out_, r.em);
    out_ += " Tf\n";
    font_ = r.font;
    font_size_ = r.em;
  }
  move_to(r, same_line);
  out_ += buf.substr(r.show_at, r.show_len);
  if (r.end_font) font_ = r.end_font;
  if (r.isolated) {
    end_text();
    out_ += buf.substr(r.post_at, r.post_len);
    fill_ = 0xFFFFFFFFu;
    if (r.clipped) restore();
  }
}

}  // namespace koru2::render::pdf
