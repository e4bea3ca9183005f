/*
 * Builds the pango objects that text measurement and drawing both depend on: a font map with its
 * context, font descriptions, converted text and decoration attributes. PangoSetup is made first
 * and holds the state; the functions keep none and return objects the caller owns. Sizes are in
 * device units at 72 dots per inch.
 */
#include "platform/render/pango_fonts.h"

#include <algorithm>

#include "platform/text/cp1252.h"

namespace koru2::render {

PangoSetup::PangoSetup() {
  // FreeType is asked for by name; the call gives null where cairo lacks that backend, and the
  // default font map steps in.
  PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!m) m = pango_cairo_font_map_new();
  map.reset(m);
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72.0);
  context.reset(pango_font_map_create_context(m));
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics scale linearly: a text is as wide at 96 dots per inch as in a PDF.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context.get(), options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context.get(), 72.0);
  // Rounded positions would shift each glyph to a whole unit and undo the linear scaling.
  pango_context_set_round_glyph_positions(context.get(), FALSE);
}

std::string pango_text(std::string_view cp1252) {
  std::string blanked(cp1252);
  for (char& c : blanked) {
    unsigned char u = static_cast<unsigned char>(c);
    // Besides the control characters, these are the five bytes Windows-1252 leaves undefined. One
    // byte is swapped for one blank, so character positions still match the input.
    if (u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
      c = ' ';
  }
  return cp1252_to_utf8(blanked);
}

FontDescriptionPtr describe_font(std::string_view face_cp1252, double pixels, int weight,
                                 bool italic) {
  FontDescriptionPtr d(pango_font_description_new());
  std::string face = pango_text(face_cp1252);
  // A comma would make pango read a list of families.
  std::replace(face.begin(), face.end(), ',', ' ');
  if (face.find_first_not_of(' ') == std::string::npos) face = "Arial";
  pango_font_description_set_family(d.get(), face.c_str());
  // Pango counts in 1/1024 of a unit: 12 pixels become 12288.
  pango_font_description_set_absolute_size(d.get(),
                                           std::clamp(pixels, 0.01, 100000.0) * PANGO_SCALE);
  if (weight <= 0) weight = 400;  // "don't care" is regular
  pango_font_description_set_weight(d.get(),
                                    static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
  pango_font_description_set_style(d.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

AttrListPtr decorations(bool underline, bool strike) {
  if (!underline && !strike) return nullptr;
  // The list takes ownership of each attribute inserted.
  AttrListPtr list(pango_attr_list_new());
  if (underline)
    pango_attr_list_insert(list.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (strike) pango_attr_list_insert(list.get(), pango_attr_strikethrough_new(TRUE));
  return list;
}

}  // namespace koru2::render
