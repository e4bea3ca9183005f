#pragma once
// The PDF's fonts: a font file as fontconfig chose it for a face, weight and slant (resolved
// as the rest of the renderer resolves fonts, through pango), with the advances of the
// Windows-1252 characters and the characters the document shows in it; embedded at the end as
// a simple font holding a subset of those characters. Private to this folder.

#include <hb.h>
#include <pango/pango.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/pdf_file.h"
#include "platform/render/pdf_font_program.h"
#include "platform/render/wmf_walker.h"

namespace koru2::render::pdf {

struct HbBlobFree {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceFree {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontFree {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobFree>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceFree>;
using HbFont = std::unique_ptr<hb_font_t, HbFontFree>;

struct PdfFont {
  std::string resource;  // "F1", …
  std::size_t index = 0;  // among the document's fonts, from 0
  int object = 0;
  HbFace face;
  HbFont font;  // at the face's own units
  unsigned upem = 1000;
  std::array<int, 256> widths{};  // thousandths of the em, as the Widths array says them
  std::array<bool, 256> used{};
  // The characters the face does not have, which the renderer takes from another face.
  std::array<bool, 256> lacks{};
  bool bold = false, italic = false;
};

// The faces of a text whose font lacks some of its characters, one a character (a byte of the
// page's text), as the renderer lays the text out, with the line's baseline and height as that
// layout has them.
struct FallbackText {
  std::vector<PdfFont*> fonts;
  double baseline = 0, height = 0;
};

// What text needs of a font at one size: the line's ascent and height as the renderer lays a
// line out, and where underline and strike-out go.
struct TextMetricsAt {
  PdfFont* font = nullptr;
  double baseline = 0, height = 0;
  double underline_pos = 0, underline_thick = 0, strike_pos = 0, strike_thick = 0;
};

// Whether two fonts are the same face of the same file (by its bytes, whichever font map
// loaded it).
bool same_face(const PdfFont& a, const PdfFont& b);

class PdfFonts {
 public:
  explicit PdfFonts(PdfFile& file) : file_(file) {}

  // The font for a page font at `em` points on `context`, loaded on first use (its object
  // number taken then).
  const TextMetricsAt* metrics(PangoContext* context, const WmfFont& f, double em);

  // The faces of the text `s` of a page font at `em` points whose face `face` lacks some of
  // its characters (pdf_fallback.cpp). Each face is a font of the document, loaded on first
  // use.
  const FallbackText& fallback(PangoContext* context, const WmfFont& f, double em, std::string_view s, PdfFont* face);

  // Another document's font (the same file) as this document's next font, its object number
  // taken now, with no character used yet.
  PdfFont* adopt(const PdfFont& other);

  // Every font's objects; false with one line in `why` when a font cannot be embedded.
  bool write(std::string& why);

  const std::vector<std::unique_ptr<PdfFont>>& all() const { return fonts_; }

 private:
  PdfFont* font_for(PangoFont* pf, const WmfFont& wanted);
  bool write_font(PdfFont& f, std::string& why);
  int write_to_unicode(const PdfFont& f, int first, int last);
  int write_descriptor(const PdfFont& f, const std::string& font_name, const FontProgram& program);

  PdfFile& file_;
  std::vector<std::unique_ptr<PdfFont>> fonts_;
  std::unordered_map<std::string, TextMetricsAt> sizes_;
  std::unordered_map<std::string, FallbackText> fallbacks_;
};

}  // namespace koru2::render::pdf
