#include <algorithm>
#include <cmath>

#include "platform/render/pango_metrics.h"
#include "platform/render/page_pictures.h"

namespace koru2 {
namespace render {
namespace {

// Entries per cache generation: far more than the texts that repeat from letter to letter,
// few enough that the texts of a long run's names and amounts never pile up.
constexpr std::size_t kCacheCap = 8192;

double pango_to_units(int pango_units) {
  return points_to_units(static_cast<double>(pango_units) / PANGO_SCALE);
}

// lround(pango_to_units(p)) in integers: p / 1024 points are p * 125 / 9216 thousandths of
// an inch, halves rounded away from zero. The same figure as the floating-point form: that
// form's error is far below the 1/9216 by which a value that is not a half misses one.
std::int32_t round_units(std::int64_t p) {
  const std::int64_t magnitude = ((p < 0 ? -p : p) * 250 + 9216) / 18432;
  return static_cast<std::int32_t>(p < 0 ? -magnitude : magnitude);
}

}  // namespace

PangoMetrics::PangoMetrics(bool tables)
    : layout_(pango_layout_new(pango_.context.get())), widths_(kCacheCap), edges_(kCacheCap), tables_(tables) {
  pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
}

std::string PangoMetrics::key(const FontSpec& font, std::string_view text) const {
  // Fixed-width fields, then the face's length before the face, so that a face holding a
  // zero byte never runs into the text.
  const std::int32_t numbers[3] = {font.size_pt, font.weight(), static_cast<std::int32_t>(font.face.size())};
  const char flags = static_cast<char>((font.italic() ? 1 : 0) | (font.underline() ? 2 : 0) | (font.strike() ? 4 : 0));
  std::string k;
  k.reserve(sizeof numbers + 1 + font.face.size() + text.size());
  k.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  k += flags;
  k += font.face;
  k += text;
  return k;
}

void PangoMetrics::set_font(const FontSpec& font) {
  std::string k = key(font, {});
  if (k == layout_font_) return;
  // At 72 dots per inch a pixel is a point.
  FontDescriptionPtr d =
      describe_font(font.face, std::max(font.size_pt, 1), font.weight(), font.italic());
  pango_layout_set_font_description(layout_.get(), d.get());
  AttrListPtr attrs = decorations(font.underline(), font.strike());
  pango_layout_set_attributes(layout_.get(), attrs.get());
  layout_font_ = std::move(k);
}

bool PangoMetrics::single_run(const PangoFontDescription* reference, std::vector<std::int32_t>& widths,
                              std::vector<std::uint32_t>& glyphs) {
  widths.clear();
  glyphs.clear();
  if (pango_layout_get_line_count(layout_.get()) != 1) return false;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), 0);
  if (!line || !line->runs || line->runs->next) return false;
  const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
  if (!run->glyphs || !run->item || run->item->analysis.level % 2 != 0) return false;
  for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
    const PangoGlyphInfo& g = run->glyphs->glyphs[i];
    if (g.glyph == PANGO_GLYPH_EMPTY || (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) return false;
    widths.push_back(g.geometry.width);
    glyphs.push_back(g.glyph);
  }
  // The run's font must be the one that the font's plain letters use: a character that pango
  // takes from a fallback font is measured by pango every time.
  PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
  const bool own = d && reference && pango_font_description_equal(d, reference);
  if (d) pango_font_description_free(d);
  return own;
}

PangoMetrics::FontTable& PangoMetrics::table(const FontSpec& font, const std::string& font_key) {
  if (auto it = tables_by_font_.find(font_key); it != tables_by_font_.end()) return *it->second;
  auto t = std::make_unique<FontTable>();
  set_font(font);
  // The font of a plain letter is the font's own; a character shaped with any other is not
  // taken from the table.
  pango_layout_set_text(layout_.get(), "a", 1);
  if (pango_layout_get_line_count(layout_.get()) == 1) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), 0);
    if (line && line->runs && !line->runs->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
      if (run->item && run->item->analysis.font)
        t->reference.reset(pango_font_describe(run->item->analysis.font));
    }
  }
  return *tables_by_font_.emplace(font_key, std::move(t)).first->second;
}

void PangoMetrics::character(const FontSpec& font, FontTable& t, unsigned char b) {
  t.state[b] = FontTable::kShapedOtherwise;
  set_font(font);
  const std::string utf8 = pango_text(std::string(1, static_cast<char>(b)));
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  std::vector<std::int32_t> widths;
  std::vector<std::uint32_t> glyphs;
  if (!single_run(t.reference.get(), widths, glyphs) || glyphs.size() != 1) return;
  t.state[b] = FontTable::kPlain;
  t.advance[b] = widths[0];
  t.glyph[b] = glyphs[0];
}

const PangoMetrics::Adjust& PangoMetrics::pair(const FontSpec& font, FontTable& t, unsigned char a,
                                               unsigned char b) {
  auto& row = t.pairs[a];
  if (!row) row = std::make_unique<std::array<Adjust, 256>>();
  Adjust& adj = (*row)[b];
  if (adj.state != 0) return adj;
  set_font(font);
  const char both[2] = {static_cast<char>(a), static_cast<char>(b)};
  const std::string utf8 = pango_text(std::string_view(both, 2));
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  std::vector<std::int32_t> widths;
  std::vector<std::uint32_t> glyphs;
  if (single_run(t.reference.get(), widths, glyphs) && glyphs.size() == 2 && glyphs[0] == t.glyph[a] && glyphs[1] == t.glyph[b]) {
    adj.first = widths[0] - t.advance[a];
    adj.second = widths[1] - t.advance[b];
    adj.state = 1;
  } else {
    adj.state = 2;
  }
  return adj;
}

const PangoMetrics::Measured* PangoMetrics::from_tables(const FontSpec& font, std::string_view text) {
  // The font of the texts before is most often the font of this one.
  if (!last_table_ || !(font == last_font_)) {
    last_table_ = &table(font, key(font, {}));
    last_font_ = font;
  }
  FontTable& t = *last_table_;
  if (!t.reference) return nullptr;
  // The captions come back on every letter: a text met lately is read back, any other is
  // added up and takes its slot.
  Measured& slot = t.recent[std::hash<std::string_view>{}(text) % kRecentSlots];
  if (slot.text == text) return &slot;
  slot.text.clear();  // no text is empty: the slot holds none while it is being filled
  if (!add_up(font, t, text, slot.width, slot.edges)) return nullptr;
  slot.text = text;
  return &slot;
}

bool PangoMetrics::add_up(const FontSpec& font, FontTable& t, std::string_view text, std::int32_t& width,
                          std::vector<std::int32_t>& edges) {
  // Each glyph's width: its advance, the adjustment of the pair it starts and of the pair it
  // ends. A character's left edge is the sum of the widths before it. One pass: the glyph
  // before is complete once the pair it starts is known.
  edges.resize(text.size() + 1);
  std::int64_t left = 0;     // the widths of the glyphs before the one before
  std::int64_t before = 0;   // the glyph before, without the adjustment of the pair it starts
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (t.state[c] == FontTable::kNotMeasured) character(font, t, c);
    if (t.state[c] != FontTable::kPlain) return false;
    std::int64_t own = t.advance[c];
    if (i > 0) {
      const auto b = static_cast<unsigned char>(text[i - 1]);
      // A pair met before is read from its row; a new one is measured first.
      const auto& row = t.pairs[b];
      const Adjust* adj = row ? &(*row)[c] : nullptr;
      if (!adj || adj->state == 0) adj = &pair(font, t, b, c);
      if (adj->state != 1) return false;
      left += before + adj->first;
      own += adj->second;
    }
    edges[i] = round_units(left);
    before = own;
  }
  width = round_units(left + before);
  // Each edge within the text and after the one before, so that no advance is negative and
  // they add up to the width.
  edges[text.size()] = width;
  edges[0] = 0;
  for (std::size_t i = 1; i < text.size(); ++i) edges[i] = std::clamp(edges[i], edges[i - 1], width);
  return true;
}

std::int32_t PangoMetrics::width(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  if (tables_) {
    if (const Measured* m = from_tables(font, text)) return m->width;
  }
  std::string k = key(font, text);
  if (const std::int32_t* known = widths_.find(k)) return *known;
  set_font(font);
  std::string utf8 = pango_text(text);
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  int w = 0, h = 0;
  pango_layout_get_size(layout_.get(), &w, &h);
  auto result = static_cast<std::int32_t>(std::lround(pango_to_units(w)));
  // A text measured for the page is written to it next: its edges come from this same layout
  // rather than from laying it out again.
  if (!edges_.find(k)) edges_.insert(k, layout_edges(text, utf8, result));
  widths_.insert(std::move(k), result);
  return result;
}

std::int32_t PangoMetrics::line_height(const FontSpec& font) {
  std::string k = key(font, {});
  if (auto it = heights_.find(k); it != heights_.end()) return it->second;
  set_font(font);
  PangoFontMetrics* m = pango_context_get_metrics(
      pango_.context.get(), pango_layout_get_font_description(layout_.get()), nullptr);
  int asc = pango_font_metrics_get_ascent(m);
  int desc = pango_font_metrics_get_descent(m);
  pango_font_metrics_unref(m);
  auto result = static_cast<std::int32_t>(std::lround(pango_to_units(asc + desc)));
  heights_.emplace(std::move(k), result);
  return result;
}

const std::vector<std::int32_t>& PangoMetrics::edges(const FontSpec& font, std::string_view text) {
  if (text.empty()) return no_text_edges_;
  if (tables_) {
    if (const Measured* m = from_tables(font, text)) return m->edges;
  }
  std::string k = key(font, text);
  if (const std::vector<std::int32_t>* known = edges_.find(k)) return *known;
  const std::int32_t total = width(font, text);
  if (const std::vector<std::int32_t>* known = edges_.find(k)) return *known;
  set_font(font);
  std::string utf8 = pango_text(text);
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  return edges_.insert(std::move(k), layout_edges(text, utf8, total));
}

std::vector<std::int32_t> PangoMetrics::layout_edges(std::string_view text, const std::string& utf8,
                                                     std::int32_t total) {
  std::vector<std::int32_t> out(text.size() + 1, 0);
  // The left edge of a character is the smaller of its leading and trailing x, measured from
  // the left of its line. The text is one line; the line's offset and the two x positions are
  // what pango_layout_index_to_pos gives, without its walk over the whole layout per index.
  PangoLayoutLine* line = pango_layout_get_line_count(layout_.get()) == 1
                              ? pango_layout_get_line_readonly(layout_.get(), 0)
                              : nullptr;
  int line_x = 0;
  if (line) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout_.get());
    PangoRectangle logical{};
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    pango_layout_iter_free(iter);
    line_x = logical.x;
  }
  const int line_end = line ? line->start_index + line->length : 0;
  // Each input byte is one character: walk the UTF-8 form character by character.
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int left = 0;
    const int index = static_cast<int>(byte);
    if (line) {
      int lead = 0;
      pango_layout_line_index_to_x(line, index, 0, &lead);
      int trail = lead;
      if (index < line_end) pango_layout_line_index_to_x(line, index, 1, &trail);
      left = line_x + std::min(lead, trail);
    } else {
      PangoRectangle pos{};
      pango_layout_index_to_pos(layout_.get(), index, &pos);
      left = std::min(pos.x, pos.x + pos.width);
    }
    out[i] = std::clamp(static_cast<std::int32_t>(std::lround(pango_to_units(left))), 0, total);
    do {
      ++byte;
    } while (byte < utf8.size() && (static_cast<unsigned char>(utf8[byte]) & 0xC0) == 0x80);
  }
  out[text.size()] = total;
  // Keep the edges in order, so that no advance is negative and they add up to the width.
  out[0] = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) out[i] = std::max(out[i], out[i - 1]);
  return out;
}

}  // namespace render

std::unique_ptr<TextMetrics> make_pango_metrics() {
  return std::make_unique<render::PangoMetrics>();
}

std::unique_ptr<TextMetrics> make_pango_layout_metrics() {
  return std::make_unique<render::PangoMetrics>(false);
}

}  // namespace koru2
