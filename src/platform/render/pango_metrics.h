#pragma once
// Text measurement through pango. Private to this folder: the page writer also asks it for
// the left edge of every character, which the metafile's advance array needs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/report/services.h"

namespace koru2::render {

// Measurements by font and text. The texts that come back on every letter stay, the ones met
// once (names, amounts) go in bulk: when the newer generation holds `cap` entries it becomes
// the older one and the older one is dropped; a hit in the older generation moves the entry
// back into the newer. So the cache never holds more than twice `cap` entries, however many
// letters a run prints.
template <class V>
class TextCache {
 public:
  explicit TextCache(std::size_t cap) : cap_(cap) {}

  // The entry of `key`, or null. The pointer holds until the next insert().
  const V* find(const std::string& key) {
    if (auto it = newer_.find(key); it != newer_.end()) return &it->second;
    auto it = older_.find(key);
    if (it == older_.end()) return nullptr;
    auto node = older_.extract(it);
    rotate_if_full();
    return &newer_.insert(std::move(node)).position->second;
  }

  const V& insert(std::string key, V value) {
    rotate_if_full();
    return newer_.insert_or_assign(std::move(key), std::move(value)).first->second;
  }

  std::size_t size() const { return newer_.size() + older_.size(); }

 private:
  void rotate_if_full() {
    if (newer_.size() < cap_) return;
    older_ = std::move(newer_);
    newer_.clear();
  }

  std::size_t cap_;
  std::unordered_map<std::string, V> newer_, older_;
};

// Widths and character edges come from per-font tables where the font allows: the advance
// of every character and the adjustment of every pair of neighbours (kerning), each taken
// from pango's own layout of that character or pair once per font, then added up per text.
// A text holding a character or pair that pango shapes otherwise (a ligature, a character
// from a fallback font, a hidden one) is laid out by pango whole, as is every text with
// `tables` off.
class PangoMetrics final : public TextMetrics {
 public:
  explicit PangoMetrics(bool tables = true);
  std::int32_t width(const FontSpec& font, std::string_view text) override;
  std::int32_t line_height(const FontSpec& font) override;
  // text.size() + 1 positions, thousandths of an inch: the left edge of each character, then
  // the end of the text (equal to width()). The reference holds until the next call.
  const std::vector<std::int32_t>& edges(const FontSpec& font, std::string_view text);

 private:
  void set_font(const FontSpec& font);
  // The edges of `text` (its UTF-8 form `utf8`) as the layout holds it now, ending at `total`.
  std::vector<std::int32_t> layout_edges(std::string_view text, const std::string& utf8, std::int32_t total);
  std::string key(const FontSpec& font, std::string_view text) const;

  // A font's tables, in pango units. A pair's adjustment goes to the widths of its first and
  // second glyph, as pango applies it.
  struct Adjust {
    std::int32_t first = 0, second = 0;
    std::uint8_t state = 0;  // 0 not measured yet, 1 measured, 2 shaped otherwise
  };
  // A text added up from the tables.
  struct Measured {
    std::string text;
    std::int32_t width = 0;
    std::vector<std::int32_t> edges;
  };
  // Texts kept per font: far more slots than the captions that come back on every letter, so
  // that the names and amounts of one letter seldom push one out.
  static constexpr std::size_t kRecentSlots = 1024;
  struct FontTable {
    std::array<std::int32_t, 256> advance{};
    std::array<std::uint32_t, 256> glyph{};
    // A character is measured when first met: plain, one glyph of the font's own whose width
    // comes from the table, or shaped otherwise.
    enum : std::uint8_t { kNotMeasured, kPlain, kShapedOtherwise };
    std::array<std::uint8_t, 256> state{};
    std::array<std::unique_ptr<std::array<Adjust, 256>>, 256> pairs;  // by the first byte
    FontDescriptionPtr reference;  // the font pango takes for a plain letter; null: no tables
    std::vector<Measured> recent = std::vector<Measured>(kRecentSlots);  // by the text's hash
  };
  FontTable& table(const FontSpec& font, const std::string& font_key);
  void character(const FontSpec& font, FontTable& t, unsigned char b);
  const Adjust& pair(const FontSpec& font, FontTable& t, unsigned char a, unsigned char b);
  // The width and edges of `text` from the tables, null when a character or pair needs pango.
  // The entry holds until the next call.
  const Measured* from_tables(const FontSpec& font, std::string_view text);
  // The sums themselves; false when a character or pair needs pango.
  bool add_up(const FontSpec& font, FontTable& t, std::string_view text, std::int32_t& width,
              std::vector<std::int32_t>& edges);
  // The glyph widths and glyphs of the layout's one line when it is one left-to-right run of
  // visible glyphs in the font `reference` describes.
  bool single_run(const PangoFontDescription* reference, std::vector<std::int32_t>& widths,
                  std::vector<std::uint32_t>& glyphs);

  PangoSetup pango_;
  GPtr<PangoLayout> layout_;
  std::string layout_font_;  // key of the font the layout holds
  TextCache<std::int32_t> widths_;
  TextCache<std::vector<std::int32_t>> edges_;
  std::unordered_map<std::string, std::int32_t> heights_;
  std::vector<std::int32_t> no_text_edges_{0};
  bool tables_;
  std::unordered_map<std::string, std::unique_ptr<FontTable>> tables_by_font_;
  FontSpec last_font_;
  FontTable* last_table_ = nullptr;  // the table of last_font_
};

// Points to thousandths of an inch.
inline double points_to_units(double pt) { return pt * 1000.0 / 72.0; }

}  // namespace koru2::render
