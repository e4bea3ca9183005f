// Fonts: loaded at a text's first use, embedded at the end as subsets of the characters used.

#include "platform/render/pdf_fonts.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/render/pango_fonts.h"
#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {
namespace {

// The characters used, as the first and last code (both 32 when none is).
void used_range(const PdfFont& f, int& first, int& last) {
  // The bounds start beyond both ends, so the first used code sets both; codes 65 and 90 give 65
  // to 90. With none used, the font still gets a range of one code, the space.
  first = 256;
  last = -1;
  for (int c = 0; c < 256; ++c)
    if (f.used[static_cast<std::size_t>(c)]) {
      first = std::min(first, c);
      last = std::max(last, c);
    }
  if (last < 0) first = last = 32;
}

// The face's PostScript name with only the characters a name may hold.
std::string base_name(const PdfFont& f) {
  char name[128];
  unsigned name_len = sizeof name;
  // Harfbuzz gives 0 when the face has no such name; the resource name then stands in, as in
  // "FontF3". A name longer than the buffer is cut to it.
  if (hb_ot_name_get_utf8(f.face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                          &name_len, name) == 0)
    std::snprintf(name, sizeof name, "Font%s", f.resource.c_str());
  std::string base;
  for (const char* p = name; *p; ++p) {
    const auto u = static_cast<unsigned char>(*p);
    // Spaces, delimiters and bytes outside ASCII are dropped, not escaped: "My Font#1" becomes
    // "MyFont1".
    if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", *p)) base += *p;
  }
  return base;
}

// The subset's six-letter tag, a digest of the characters used and the name.
std::string subset_tag(const PdfFont& f, int first, int last, const std::string& base) {
  // The same characters and name always give the same tag, so a repeated run names its fonts
  // alike.
  std::uint64_t tag_hash = 1469598103934665603ull;
  for (int c = first; c <= last; ++c)
    if (f.used[static_cast<std::size_t>(c)]) tag_hash = (tag_hash ^ static_cast<unsigned>(c)) * 1099511628211ull;
  for (char c : base) tag_hash = (tag_hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  std::string tag;
  // The letters are base-26 digits, lowest first: a hash of 28 would give C, then B, then four
  // A's.
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + tag_hash % 26);
    tag_hash /= 26;
  }
  return tag;
}

// The glyph names WinAnsiEncoding gives the codes 32 to 255 (".notdef" where it gives none).
constexpr const char* kWinAnsiNames[224] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three",
    "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
    "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    ".notdef", "Euro", ".notdef", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", ".notdef", "Zcaron", ".notdef",
    ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", ".notdef", "zcaron", "Ydieresis", "space",
    "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright",
    "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus",
    "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior",
    "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave",
    "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute",
    "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve",
    "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis",
    "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute",
    "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
    "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// Whether a glyph name can be written as a PDF name as it is.
bool plain_name(const char* name) {
  // An empty name, or one with a character that needs an escape, counts as unusable; the caller
  // then skips that code.
  if (!*name) return false;
  for (const char* p = name; *p; ++p) {
    const auto u = static_cast<unsigned char>(*p);
    if (u <= 0x20 || u >= 0x7F || std::strchr("()<>[]{}/%#", *p)) return false;
  }
  return true;
}

// A font of CFF outlines is read through glyph names: a code's glyph is the one WinAnsiEncoding
// names. Where the face's own glyph for the code's character is another (a face of symbols
// puts Greek letters at the Latin ones), the encoding names it: the differences from
// WinAnsiEncoding, "" when there are none.
std::string cff_differences(const PdfFont& f, int first, int last) {
  std::string out;
  int next = -1;
  // The name table begins at code 32, so lower codes have no entry to compare with.
  for (int c = std::max(first, 32); c <= last; ++c) {
    if (!f.used[static_cast<std::size_t>(c)]) continue;
    hb_codepoint_t glyph = 0, named = 0;
    if (!hb_font_get_nominal_glyph(f.font.get(), unicode_of(static_cast<unsigned char>(c)), &glyph)) continue;
    const char* standard = kWinAnsiNames[c - 32];
    // The standard name already leads to this glyph, so WinAnsiEncoding serves the code.
    if (hb_font_get_glyph_from_name(f.font.get(), standard, -1, &named) && named == glyph) continue;
    char name[64];
    // The name comes from the whole face, and font_program() keeps glyph names in a CFF subset, so
    // it still finds the glyph there.
    if (!hb_font_get_glyph_name(f.font.get(), glyph, name, sizeof name) || !plain_name(name)) continue;
    // A number starts a run and the codes after it follow by name alone: 97, 98 and 100 give
    // "97/alpha/beta 100/delta".
    if (c != next) {
      if (!out.empty()) out += ' ';
      put_int(out, c);
    }
    out += '/';
    out += name;
    next = c + 1;
  }
  return out;
}

// The face's bounding box in its own units, from its head table.
std::array<int, 4> font_bbox(const PdfFont& f, const hb_font_extents_t& extents) {
  // Used when the head table is missing or short: one em wide, from the descender to the ascender.
  std::array<int, 4> bbox = {0, static_cast<int>(extents.descender), static_cast<int>(f.upem),
                             static_cast<int>(extents.ascender)};
  HbBlob head(hb_face_reference_table(f.face.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned head_length = 0;
  const auto* h = reinterpret_cast<const unsigned char*>(hb_blob_get_data(head.get(), &head_length));
  // The four values are at bytes 36 to 43, so the table needs at least 44 bytes. They are signed,
  // high byte first: FF 38 is -200.
  if (h && head_length >= 44)
    for (std::size_t i = 0; i < 4; ++i)
      bbox[i] = static_cast<std::int16_t>(h[36 + 2 * i] << 8 | h[37 + 2 * i]);
  return bbox;
}

}  // namespace

const TextMetricsAt* PdfFonts::metrics(PangoContext* context, const WmfFont& f, double em) {
  // The key holds all that chooses a font: the exact bytes of the size, the weight, the slant and
  // the face. The face has no fixed length and goes last, so it cannot run into another field.
  std::string key;
  key.append(reinterpret_cast<const char*>(&em), sizeof em);
  key += static_cast<char>(f.weight & 0xFF);
  key += static_cast<char>((f.weight >> 8) & 0xFF);
  key += static_cast<char>(f.italic ? 1 : 0);
  key += f.face;
  if (auto it = sizes_.find(key); it != sizes_.end()) return &it->second;
  TextMetricsAt m;
  FontDescriptionPtr d = describe_font(f.face, em, f.weight, f.italic);
  GPtr<PangoFont> pf(pango_context_load_font(context, d.get()));
  // When pango loads no font, m.font is not set here, yet the entry is kept and the load is not
  // tried again while it stays.
  if (pf) m.font = font_for(pf.get(), f);
  // The line as the renderer lays it out: its logical height and baseline.
  GPtr<PangoLayout> layout(pango_layout_new(context));
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_font_description(layout.get(), d.get());
  // One letter is enough, as the logical height and baseline come from the font and not from the
  // ink.
  pango_layout_set_text(layout.get(), "x", 1);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  m.height = static_cast<double>(logical.height) / PANGO_SCALE;
  m.baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  if (PangoFontMetrics* fm = pango_context_get_metrics(context, d.get(), nullptr)) {
    m.underline_pos = pango_font_metrics_get_underline_position(fm) / double{PANGO_SCALE};
    m.underline_thick = pango_font_metrics_get_underline_thickness(fm) / double{PANGO_SCALE};
    m.strike_pos = pango_font_metrics_get_strikethrough_position(fm) / double{PANGO_SCALE};
    m.strike_thick = pango_font_metrics_get_strikethrough_thickness(fm) / double{PANGO_SCALE};
    pango_font_metrics_unref(fm);
  }
  return &sizes_.emplace(std::move(key), m).first->second;
}

PdfFont* PdfFonts::font_for(PangoFont* pf, const WmfFont& wanted) {
  hb_font_t* hb = pango_font_get_hb_font(pf);
  if (!hb) return nullptr;
  hb_face_t* face = hb_font_get_face(hb);
  HbBlob blob(hb_face_reference_blob(face));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  const unsigned index = hb_face_get_index(face);
  // One loaded file gives one PdfFont whatever the size asked for. Faces match by the address and
  // length of their data and the index in the file; contents are not compared.
  for (auto& f : fonts_) {
    HbBlob other(hb_face_reference_blob(f->face.get()));
    unsigned other_length = 0;
    const char* other_data = hb_blob_get_data(other.get(), &other_length);
    if (other_data == data && other_length == length && hb_face_get_index(f->face.get()) == index)
      return f.get();
  }
  // Without the file's bytes there is nothing to embed, so no font is made.
  if (!data || length == 0) return nullptr;
  auto f = std::make_unique<PdfFont>();
  f->face.reset(hb_face_reference(face));
  // A new harfbuzz font measures in the face's own units, while pango's is scaled to a size; the
  // widths below rely on this.
  f->font.reset(hb_font_create(face));
  f->upem = std::max(1u, hb_face_get_upem(face));
  f->resource = "F" + std::to_string(fonts_.size() + 1);
  f->index = fonts_.size();
  f->object = file_.reserve();
  // The first request settles these two, as later ones for the same file get this entry unchanged.
  f->bold = wanted.weight >= 600;
  f->italic = wanted.italic;
  for (int c = 0; c < 256; ++c) {
    hb_codepoint_t glyph = 0;
    // A character without a glyph takes the width of glyph 0, the face's missing-glyph shape.
    if (!hb_font_get_nominal_glyph(f->font.get(), unicode_of(static_cast<unsigned char>(c)), &glyph))
      glyph = 0;
    const hb_position_t adv = hb_font_get_glyph_h_advance(f->font.get(), glyph);
    // PDF widths are thousandths of an em: an advance of 1229 in a face of 2048 units gives 600.
    f->widths[static_cast<std::size_t>(c)] =
        static_cast<int>(std::lround(adv * 1000.0 / static_cast<double>(f->upem)));
    // The renderer looks for another face only for a character that shows something, with
    // the same question put to each face.
    const gunichar u = unicode_of(static_cast<unsigned char>(c));
    // Spaces and controls never count as lacking, so they do not call for another face by
    // themselves.
    f->lacks[static_cast<std::size_t>(c)] = g_unichar_isgraph(u) && !pango_font_has_char(pf, u);
  }
  fonts_.push_back(std::move(f));
  // The font lives behind its own pointer, so the address returned holds while more are added.
  return fonts_.back().get();
}

bool same_face(const PdfFont& a, const PdfFont& b) {
  // Unlike font_for(), this compares contents, so the same file loaded at two addresses matches.
  // The cheap tests come first: index, length, then address before bytes.
  if (hb_face_get_index(a.face.get()) != hb_face_get_index(b.face.get())) return false;
  HbBlob one(hb_face_reference_blob(a.face.get())), other(hb_face_reference_blob(b.face.get()));
  unsigned one_length = 0, other_length = 0;
  const char* one_data = hb_blob_get_data(one.get(), &one_length);
  const char* other_data = hb_blob_get_data(other.get(), &other_length);
  return one_length == other_length && (one_data == other_data || std::memcmp(one_data, other_data, one_length) == 0);
}

PdfFont* PdfFonts::adopt(const PdfFont& other) {
  // Adds an entry without looking for an equal one, with this document's own name and number. The
  // marks in used are not carried over, so the characters shown have to be marked on the new font
  // before write().
  auto f = std::make_unique<PdfFont>();
  f->face.reset(hb_face_reference(other.face.get()));
  f->font.reset(hb_font_create(other.face.get()));
  f->upem = other.upem;
  f->resource = "F" + std::to_string(fonts_.size() + 1);
  f->index = fonts_.size();
  f->object = file_.reserve();
  f->bold = other.bold;
  f->italic = other.italic;
  f->widths = other.widths;
  f->lacks = other.lacks;
  fonts_.push_back(std::move(f));
  return fonts_.back().get();
}

bool PdfFonts::write(std::string& why) {
  for (auto& f : fonts_)
    if (!write_font(*f, why)) return false;
  return true;
}

// The characters' Unicode values, for readers that copy text by this map only.
int PdfFonts::write_to_unicode(const PdfFont& f, int first, int last) {
  const int to_unicode = file_.reserve();
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00><FF>\nendcodespacerange\n";
  std::vector<int> codes;
  for (int c = first; c <= last; ++c)
    if (f.used[static_cast<std::size_t>(c)]) codes.push_back(c);
  // A CMap block holds at most 100 entries: 230 codes make blocks of 100, 100 and 30. With no code
  // used there is no block.
  for (std::size_t at = 0; at < codes.size(); at += 100) {
    const std::size_t n = std::min<std::size_t>(100, codes.size() - at);
    put_int(cmap, static_cast<long long>(n));
    cmap += " beginbfchar\n";
    for (std::size_t k = at; k < at + n; ++k) {
      char line[24];
      // Two hex digits for the code and four for the character: code 65 mapped to U+0041 is
      // written as 41 and 0041. The mask keeps the value within four digits.
      std::snprintf(line, sizeof line, "<%02X><%04X>\n", codes[k],
                    unicode_of(static_cast<unsigned char>(codes[k])) & 0xFFFF);
      cmap += line;
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  file_.stream(to_unicode, "", cmap, kOnceLevel);
  return to_unicode;
}

int PdfFonts::write_descriptor(const PdfFont& f, const std::string& font_name, const FontProgram& program) {
  const int file_object = file_.reserve();
  const int descriptor = file_.reserve();
  // The file stream is written whole before the descriptor begins, as both go through the same
  // buffer.
  file_.stream(file_object, program.file_entries, program.bytes, kOnceLevel);
  // Turns face units into thousandths of an em: 1854 of 2048 becomes 905.
  const double scale = 1000.0 / static_cast<double>(f.upem);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(f.font.get(), &extents);
  hb_position_t cap = 0;
  if (!hb_ot_metrics_get_position(f.font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)) cap = extents.ascender;
  const float slant = hb_style_get_value(f.font.get(), HB_STYLE_TAG_SLANT_ANGLE);
  const std::array<int, 4> bbox = font_bbox(f, extents);
  std::string& d = file_.begin(descriptor);
  d += "<</Type/FontDescriptor/FontName/";
  d += font_name;
  d += "/Flags ";
  // 32 marks a nonsymbolic font and 64 an italic one; either the request or the face's own angle
  // sets the second.
  put_int(d, 32 + (f.italic || slant != 0 ? 64 : 0));
  d += "/FontBBox[";
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) d += ' ';
    put_int(d, std::lround(bbox[i] * scale));
  }
  d += "]/ItalicAngle ";
  put_number(d, slant);
  d += "/Ascent ";
  put_int(d, std::lround(extents.ascender * scale));
  d += "/Descent ";
  put_int(d, std::lround(extents.descender * scale));
  d += "/CapHeight ";
  put_int(d, std::lround(cap * scale));
  d += "/StemV ";
  // The stem width is an estimate from the weight, not measured.
  put_int(d, f.bold ? 120 : 80);
  d += program.file_key;
  put_ref(d, file_object);
  d += ">>";
  file_.end();
  return descriptor;
}

bool PdfFonts::write_font(PdfFont& f, std::string& why) {
  int first = 0, last = 0;
  used_range(f, first, last);
  // The subset: the characters used, from the face's own character map.
  std::vector<hb_codepoint_t> unicodes;
  for (int c = first; c <= last; ++c)
    if (f.used[static_cast<std::size_t>(c)]) unicodes.push_back(unicode_of(static_cast<unsigned char>(c)));
  const std::string base = base_name(f);
  const std::string font_name = subset_tag(f, first, last, base) + "+" + base;
  FontProgram program;
  // Comes before anything of this font is written, so a refusal leaves no half-made objects.
  if (!font_program(f.face.get(), unicodes, base, program, why)) return false;

  // Both calls write objects of their own, so they must end before this font's dictionary begins.
  const int to_unicode = write_to_unicode(f, first, last);
  const int descriptor = write_descriptor(f, font_name, program);
  std::string& o = file_.begin(f.object);
  o += "<</Type/Font/Subtype";
  o += program.font_subtype;
  o += "/BaseFont/";
  o += font_name;
  o += "/FirstChar ";
  put_int(o, first);
  o += "/LastChar ";
  put_int(o, last);
  o += "/Widths[";
  // Unused codes inside the range get a width too, because readers find one by its distance from
  // /FirstChar: codes 65 to 67 take three entries.
  for (int c = first; c <= last; ++c) {
    if (c != first) o += ' ';
    put_int(o, f.widths[static_cast<std::size_t>(c)]);
  }
  // Only CFF outlines are found by glyph name, so TrueType keeps plain WinAnsiEncoding, as does a
  // CFF face with no differences.
  const std::string differences =
      program.outlines == Outlines::Cff ? cff_differences(f, first, last) : std::string();
  if (differences.empty()) {
    o += "]/Encoding/WinAnsiEncoding/ToUnicode ";
  } else {
    o += "]/Encoding<</Type/Encoding/BaseEncoding/WinAnsiEncoding/Differences[";
    o += differences;
    o += "]>>/ToUnicode ";
  }
  put_ref(o, to_unicode);
  o += "/FontDescriptor ";
  put_ref(o, descriptor);
  o += ">>";
  file_.end();
  return true;
}

}  // namespace koru2::render::pdf
