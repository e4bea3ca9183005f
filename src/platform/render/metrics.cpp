#include <algorithm>
#include <cmath>

#include "platform/render/pango_metrics.h"
#include "platform/render/render.h"

namespace koru2 {
namespace render {
namespace {

// Strings repeat on every letter, so the cache stays small in practice; the cap only guards a
// run that measures endless different texts.
constexpr std::size_t kCacheCap = 200000;

double pango_to_units(int pango_units) {
  return points_to_units(static_cast<double>(pango_units) / PANGO_SCALE);
}

}  // namespace

PangoMetrics::PangoMetrics() : layout_(pango_layout_new(pango_.context.get())) {
  pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
}

std::string PangoMetrics::key(const FontSpec& font, std::string_view text) const {
  std::string k;
  k.reserve(font.face.size() + text.size() + 16);
  k += std::to_string(font.size_pt);
  k += '/';
  k += std::to_string(font.weight());
  k += font.italic() ? 'i' : '-';
  k += font.underline() ? 'u' : '-';
  k += font.strike() ? 's' : '-';
  k += font.face;
  k += '\0';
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

std::int32_t PangoMetrics::width(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  std::string k = key(font, text);
  if (auto it = widths_.find(k); it != widths_.end()) return it->second;
  set_font(font);
  std::string utf8 = pango_text(text);
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  int w = 0, h = 0;
  pango_layout_get_size(layout_.get(), &w, &h);
  auto result = static_cast<std::int32_t>(std::lround(pango_to_units(w)));
  if (widths_.size() >= kCacheCap) widths_.clear();
  widths_.emplace(std::move(k), result);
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

std::vector<std::int32_t> PangoMetrics::edges(const FontSpec& font, std::string_view text) {
  std::vector<std::int32_t> out(text.size() + 1, 0);
  if (text.empty()) return out;
  const std::int32_t total = width(font, text);
  set_font(font);
  std::string utf8 = pango_text(text);
  pango_layout_set_text(layout_.get(), utf8.data(), static_cast<int>(utf8.size()));
  // Each input byte is one character: walk the UTF-8 form character by character.
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    PangoRectangle pos{};
    pango_layout_index_to_pos(layout_.get(), static_cast<int>(byte), &pos);
    int left = std::min(pos.x, pos.x + pos.width);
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

}  // namespace koru2
