#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "platform/render/page_pictures.h"
#include "render_test_support.h"

namespace koru2 {
namespace {

std::string fontconfig_family(const char* name) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
    family = reinterpret_cast<const char*>(value);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

TEST(Metrics, ArialIsLiberationSans) {
  // Without the metric-compatible face every measured box of the letter moves.
  EXPECT_EQ(fontconfig_family("Arial"), "Liberation Sans");
}

FontSpec font(int size, bool bold = false, std::int32_t style = 0) {
  FontSpec f;
  f.size_pt = size;
  f.bold = bold;
  f.style = style;
  return f;
}

// Expected widths from the advance widths of the Arial design (2048 units to the em), which
// Liberation Sans shares: thousandths of an inch = sum * size / 2048 * 1000 / 72.
struct WidthCase {
  const char* name;
  FontSpec font;
  std::string text;
  double expected;
};

TEST(Metrics, WidthsMatchTheArialDesign) {
  const WidthCase cases[] = {
      {"senor", font(8), "Se\xF1or(a) :", 9106 * 8 / 2048.0 * 1000 / 72},
      {"digits", font(8), "0123456789", 11390 * 8 / 2048.0 * 1000 / 72},
      {"digits_10pt", font(10), "0123456789", 11390 * 10 / 2048.0 * 1000 / 72},
      {"underscores", font(8), std::string(101, '_'), 101 * 1139 * 8 / 2048.0 * 1000 / 72},
      {"euro", font(8), "\x80", 1139 * 8 / 2048.0 * 1000 / 72},
      {"empty", font(8), "", 0},
  };
  auto metrics = make_pango_metrics();
  for (const auto& c : cases) {
    EXPECT_NEAR(metrics->width(c.font, c.text), c.expected, 1 + c.expected * 0.005) << c.name;
  }
}

TEST(Metrics, StylesAndCache) {
  auto metrics = make_pango_metrics();
  const std::string text = "Periodo de Causaci\xF3n :";
  const std::int32_t regular = metrics->width(font(8), text);
  EXPECT_GT(metrics->width(font(8, true), text), regular);
  EXPECT_GT(metrics->width(font(8, false, 700), text), regular);     // bold through the style
  EXPECT_EQ(metrics->width(font(8, false, 0x2000), text), regular);  // underline adds nothing
  EXPECT_NEAR(metrics->width(font(16), text), 2 * regular, 2);
  // "ó" is as wide as "o" in this face: the text went through Windows-1252, not as bytes.
  EXPECT_EQ(metrics->width(font(8), "\xF3"), metrics->width(font(8), "o"));
  EXPECT_EQ(metrics->width(font(8), text), regular);
  // Control characters take a blank's place instead of breaking the line.
  EXPECT_EQ(metrics->width(font(8), "a\nb"), metrics->width(font(8), "a b"));
}

TEST(Metrics, LineHeight) {
  auto metrics = make_pango_metrics();
  // Ascent 1854 + descent 434 of 2048.
  EXPECT_NEAR(metrics->line_height(font(8)), 2288 * 8 / 2048.0 * 1000 / 72, 2);
  EXPECT_NEAR(metrics->line_height(font(16)), 2 * metrics->line_height(font(8)), 2);
}

}  // namespace
}  // namespace koru2
