#pragma once
// Text measurement through pango. Private to this folder: the page writer also asks it for
// the left edge of every character, which the metafile's advance array needs.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/report/services.h"

namespace koru2::render {

class PangoMetrics final : public TextMetrics {
 public:
  PangoMetrics();
  std::int32_t width(const FontSpec& font, std::string_view text) override;
  std::int32_t line_height(const FontSpec& font) override;
  // text.size() + 1 positions, thousandths of an inch: the left edge of each character, then
  // the end of the text (equal to width()).
  std::vector<std::int32_t> edges(const FontSpec& font, std::string_view text);

 private:
  void set_font(const FontSpec& font);
  std::string key(const FontSpec& font, std::string_view text) const;

  PangoSetup pango_;
  GPtr<PangoLayout> layout_;
  std::string layout_font_;  // key of the font the layout holds
  std::unordered_map<std::string, std::int32_t> widths_;
  std::unordered_map<std::string, std::int32_t> heights_;
};

// Points to thousandths of an inch.
inline double points_to_units(double pt) { return pt * 1000.0 / 72.0; }

}  // namespace koru2::render
