// Widths and character edges from the per-font tables against pango's layout of every text:
// equal to the unit, for characters and pairs of every kind, and for every text the demo's
// letters put on their pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/pango_metrics.h"
#include "render_test_support.h"

namespace koru2 {
namespace {

FontSpec font(const char* face, int size, bool bold = false, std::int32_t style = 0) {
  FontSpec f;
  f.face = face;
  f.size_pt = size;
  f.bold = bold;
  f.style = style;
  return f;
}

// Both measurements of one text, compared, the tables' first.
void expect_same(render::PangoMetrics& tables, render::PangoMetrics& layout, const FontSpec& f,
                 const std::string& text, const std::string& what) {
  const std::int32_t w = tables.width(f, text);
  EXPECT_EQ(w, layout.width(f, text)) << what;
  if (text.empty()) return;
  const std::vector<std::int32_t> edges = tables.edges(f, text);
  EXPECT_EQ(edges, layout.edges(f, text)) << what;
}

TEST(TextTables, EveryCharacterAndKernedPairsAsPangoLaysThemOut) {
  const FontSpec fonts[] = {
      font("Arial", 8),         font("Arial", 8, true),        font("Arial", 10, false, 0x1000),
      font("Arial", 9, false, 0x2000 | 0x4000), font("Courier New", 8), font("DejaVu Sans", 11),
      font("No Such Face", 8),  font("Arial", 1),              font("Arial", 72, true),
  };
  // Pairs that fonts kern, a ligature's letters, a hidden character (the soft hyphen), bytes
  // that name no character, control characters, the euro sign, a no-break space and a letter
  // only a fallback font may have.
  const std::string texts[] = {
      "AV", "To", "Ty", "WA", "LT", "P.", "Yo", "fi", "ffl", "office", "Te\xAD" "cnico", "a\x81" "b",
      "\x8D\x8F\x90\x9D", "tab\there", "line\nbreak", "\x80 1.234,56", "J\xFAlio\xA0" "C\xE9sar",
      "\xAA\xBA\xB0 \xD1\xF1\xC1\xE1", "  leading and trailing  ", "VACACIONES DISFRUTADAS",
      "Se\xF1or(a) :", "\x7F\x01\x1F", "\x85\x91\x92\x93\x94\x96\x97\x99",
  };
  render::PangoMetrics tables(true), layout(false);
  for (const FontSpec& f : fonts) {
    const std::string where = f.face + " " + std::to_string(f.size_pt) + " " + std::to_string(f.weight()) +
                              " " + std::to_string(f.style) + ": ";
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      expect_same(tables, layout, f, one, where + "byte " + std::to_string(b));
      // The byte between two letters that kern with most others.
      expect_same(tables, layout, f, "A" + one + "V", where + "A, byte " + std::to_string(b) + ", V");
    }
    for (const std::string& t : texts) expect_same(tables, layout, f, t, where + t);
  }
  // Texts met again, after every other font and text: read back from what the tables kept.
  for (const FontSpec& f : fonts) {
    for (auto t = std::rbegin(texts); t != std::rend(texts); ++t)
      expect_same(tables, layout, f, *t, f.face + " " + std::to_string(f.size_pt) + ", again: " + *t);
  }
}

// The records of a page file, as (function, parameters).
std::vector<std::pair<std::uint16_t, std::string>> records(const std::string& wmf) {
  auto u16 = [&wmf](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(wmf[at]) |
                                      static_cast<std::uint8_t>(wmf[at + 1]) << 8);
  };
  std::vector<std::pair<std::uint16_t, std::string>> out;
  std::size_t at = 22 + 18;
  while (at + 6 <= wmf.size()) {
    const std::uint32_t words = u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    if (words < 3 || at + std::size_t{words} * 2 > wmf.size()) break;
    out.emplace_back(u16(at + 4), wmf.substr(at + 6, std::size_t{words} * 2 - 6));
    at += std::size_t{words} * 2;
  }
  return out;
}

std::int16_t i16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Every text of the demo's letters, exported by koru2 (which measures with the tables), and
// its advances on the page against pango's layout of that text in that font; and the tables'
// width and edges of the same text against the layout's.
TEST(TextTables, EveryTextOfTheDemosLettersAsPangoLaysItOut) {
  test::TempDir dir;
  const std::string period =
      " --payroll-type Q --payroll-class 01 --year 2024 --month 07 --period 1"
      " --company 'Industrias Andinas S.A.' --tax-id 890900123-4 --company-table CIAS"
      " --criterion Area --criterion Departamento --date 2024-07-12";
  render::PangoMetrics tables(true), layout(false);
  std::set<std::pair<std::string, std::string>> seen;  // font record, text
  std::size_t pages = 0, texts = 0;
  // The demo's own database, and a larger one with other names and amounts.
  const std::pair<const char*, const char*> demos[] = {{"demo", ""}, {"more", " --employees 400 --seed 5"}};
  for (const auto& [name, options] : demos) {
    const std::string db = dir.file(std::string(name) + ".db"), out = dir.file(name);
    const std::string env = "TMPDIR='" + dir.path + "' ";
    ASSERT_EQ(test::run_tool(dir, env + KORU2_BINARY " demo --db '" + db + "'" + options).status, 0) << name;
    ASSERT_EQ(test::run_tool(dir, "mkdir '" + out + "'").status, 0);
    const auto r = test::run_tool(dir, env + KORU2_BINARY " run --db '" + db + "'" + period +
                                           " --destination MetaFile --preview close --output '" + out +
                                           "/carta' --trace '" + out + "/trace.txt'");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int k = 1;; ++k) {
      char leaf[32];
      std::snprintf(leaf, sizeof leaf, "/carta%03d.wmf", k);
      const std::string wmf = test::read_file(out + leaf);
      if (wmf.empty()) break;
      ++pages;
      std::string font_record;
      for (const auto& [function, params] : records(wmf)) {
        if (function == 0x02FB) {  // CreateFontIndirect
          font_record = params;
          continue;
        }
        if (function != 0x0A32) continue;  // ExtTextOut
        const auto n = static_cast<std::size_t>(i16(params, 4));
        const std::string text = params.substr(8, n);
        if (!seen.emplace(font_record, text).second) continue;
        ++texts;
        FontSpec f;
        f.size_pt = static_cast<int>(std::lround(-i16(font_record, 0) * 72 / 1000.0));
        f.style = i16(font_record, 8) | (font_record[10] ? 0x1000 : 0) | (font_record[11] ? 0x2000 : 0) |
                  (font_record[12] ? 0x4000 : 0);
        f.face = font_record.substr(18, font_record.find('\0', 18) - 18);
        const std::vector<std::int32_t>& edges = layout.edges(f, text);
        const std::size_t dx_at = 8 + n + n % 2;
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(i16(params, dx_at + 2 * i), edges[i + 1] - edges[i]) << name << leaf << ": " << text;
        expect_same(tables, layout, f, text, std::string(name) + leaf + ": " + text);
      }
    }
  }
  EXPECT_GT(pages, 300u);
  EXPECT_GT(texts, 4000u);
}

}  // namespace
}  // namespace koru2
