/*
 * Builds a fixture page from a constant table: the logo first, then one measured text item per
 * row, in table order.
 */
#pragma once
// The page most rendering tests use: a few texts of the letter, one of them bold, and a logo.

#include "platform/render/page_pictures.h"
#include "render_test_support.h"

namespace koru2::test {

struct SampleText {
  std::int32_t x, y;
  // The bytes put on the page; utf8 spells the same text for comparison after conversion.
  const char* cp1252;
  const char* utf8;
  bool bold;
};

// Literals break before an A because a hex escape takes in every hex digit that follows it.
inline constexpr SampleText kSampleTexts[] = {
    {521, 1073, "Se\xF1or(a) :", "Señor(a) :", false},
    {521, 1260,
     "GARC\xCD"
     "A P\xC9REZ, MAR\xCD"
     "A",
     "GARCÍA PÉREZ, MARÍA", true},
    {3813, 2396, "Periodo de Causaci\xF3n :", "Periodo de Causación :", false},
    {521, 2573, "Dias Habiles :", "Dias Habiles :", false},
    {1500, 2750, "Salario \x80 1.250.000", "Salario € 1.250.000", false},
};

// At 1000 units to the inch, the default page is 8.5 by 11 inches.
inline Page sample_page(TextMetrics& metrics, std::int32_t width = 8500,
                        std::int32_t height = 11000) {
  Page page;
  page.number = 1;
  page.width = width;
  page.height = height;
  ImageItem logo;
  logo.x = 688;
  logo.y = 198;
  logo.width = 1000;
  logo.height = 900;
  logo.path = "logo.png";
  logo.bitmap = solid_bitmap(40, 36, 200, 30, 30);
  // Stays first: tests drop or repeat the logo through the front of items.
  page.items.emplace_back(logo);
  for (const auto& s : kSampleTexts) {
    TextItem t = text_item(s.x, s.y, s.cp1252, s.bold);
    t.width = metrics.width(t.font, t.text);
    page.items.emplace_back(t);
  }
  return page;
}

}  // namespace koru2::test
