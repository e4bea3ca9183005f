// Characters a face lacks: the renderer lays a text out with pango, which takes each character
// from the first face of fontconfig's list for the font that has it. A text whose face lacks
// one of its characters is laid out the same way here, and each character is shown in the
// face the layout took it from, embedded as a font of its own.

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/render/pango_fonts.h"
#include "platform/render/pdf_fonts.h"

namespace koru2::render::pdf {
namespace {

// Texts laid out are kept for the next page that shows them (a letter's name, the company's),
// up to this many; then the store starts again.
constexpr std::size_t kFallbacksKept = 4096;

}  // namespace

const FallbackText& PdfFonts::fallback(PangoContext* context, const WmfFont& f, double em, std::string_view s,
                                       PdfFont* face) {
  std::string key;
  key.append(reinterpret_cast<const char*>(&em), sizeof em);
  key += static_cast<char>(f.weight & 0xFF);
  key += static_cast<char>((f.weight >> 8) & 0xFF);
  key += static_cast<char>(f.italic ? 1 : 0);
  key += f.face;
  key += '\0';
  key += s;
  if (auto it = fallbacks_.find(key); it != fallbacks_.end()) return it->second;
  if (fallbacks_.size() >= kFallbacksKept) fallbacks_.clear();

  FallbackText t;
  t.fonts.assign(s.size(), face);
  FontDescriptionPtr d = describe_font(f.face, em, f.weight, f.italic);
  GPtr<PangoLayout> layout(pango_layout_new(context));
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_font_description(layout.get(), d.get());
  const std::string utf8 = pango_text(s);
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  // The line's height and baseline with the faces it takes from, as the renderer places it.
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  t.height = static_cast<double>(logical.height) / PANGO_SCALE;
  t.baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;

  // Each byte of the page's text is one character of the layout's: the character each byte of
  // the layout's UTF-8 belongs to.
  std::vector<std::size_t> char_of(utf8.size(), 0);
  for (std::size_t i = 0, n = 0; i < utf8.size(); ++i) {
    if (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++n;
    char_of[i] = n;
  }
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
  for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
    const PangoItem* item = static_cast<const PangoGlyphItem*>(l->data)->item;
    PdfFont* chosen = item->analysis.font ? font_for(item->analysis.font, f) : nullptr;
    if (!chosen) continue;
    const auto from = static_cast<std::size_t>(std::max(item->offset, 0));
    const std::size_t to = std::min(utf8.size(), from + static_cast<std::size_t>(std::max(item->length, 0)));
    for (std::size_t i = from; i < to; ++i)
      if (char_of[i] < t.fonts.size()) t.fonts[char_of[i]] = chosen;
  }
  return fallbacks_.emplace(std::move(key), std::move(t)).first->second;
}

}  // namespace koru2::render::pdf
