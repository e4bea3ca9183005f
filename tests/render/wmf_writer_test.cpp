#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "platform/render/render.h"
#include "platform/text/cp1252.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, std::size_t at) {
  return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

struct Record {
  std::uint16_t function;
  std::string params;
};

std::vector<Record> records(const std::string& wmf) {
  std::vector<Record> out;
  std::size_t at = 22 + 18;
  while (at + 6 <= wmf.size()) {
    std::uint32_t words = u32(wmf, at);
    if (words < 3 || at + words * 2 > wmf.size()) break;
    out.push_back({u16(wmf, at + 4), wmf.substr(at + 6, words * 2 - 6)});
    at += words * 2;
    if (out.back().function == 0) break;
  }
  return out;
}

TEST(WmfWriter, Headers) {
  auto metrics = make_pango_metrics();
  const std::string wmf = write_wmf(test::sample_page(*metrics), *metrics);
  ASSERT_GT(wmf.size(), 40u);
  EXPECT_EQ(u32(wmf, 0), 0x9AC6CDD7u);
  EXPECT_EQ(u16(wmf, 10), 8500);   // right
  EXPECT_EQ(u16(wmf, 12), 11000);  // bottom
  EXPECT_EQ(u16(wmf, 14), 1000);   // units to the inch
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum ^= u16(wmf, i);
  EXPECT_EQ(u16(wmf, 20), sum);
  EXPECT_EQ(u32(wmf, 22 + 6), (wmf.size() - 22) / 2);  // size in words
  std::uint32_t largest = 0;
  auto recs = records(wmf);
  for (const auto& r : recs) largest = std::max<std::uint32_t>(largest, (r.params.size() + 6) / 2);
  EXPECT_EQ(u32(wmf, 22 + 12), largest);
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().function, 0);
  // Anisotropic mapping and the white page come first.
  const std::uint16_t opening[] = {0x0103, 0x020B, 0x020C, 0x02FC, 0x02FA, 0x012D, 0x012D, 0x041B};
  for (std::size_t i = 0; i < std::size(opening); ++i) EXPECT_EQ(recs.at(i).function, opening[i]);
}

TEST(WmfWriter, TextRecords) {
  auto metrics = make_pango_metrics();
  Page page = test::sample_page(*metrics);
  const std::string wmf = write_wmf(page, *metrics);
  std::vector<std::string> texts;
  std::map<int, int> weights;  // font height -> weight of the last font created
  int fonts = 0, images = 0;
  for (const auto& r : records(wmf)) {
    if (r.function == 0x02FB) {
      ++fonts;
      EXPECT_EQ(static_cast<std::int16_t>(u16(r.params, 0)), -111);  // 8 points
      weights[fonts] = u16(r.params, 8);
      EXPECT_EQ(r.params[13], 0);  // ANSI_CHARSET
      EXPECT_EQ(r.params.substr(18, 6), std::string("Arial\0", 6));
    } else if (r.function == 0x0A32) {
      const std::size_t n = u16(r.params, 4);
      std::string s = r.params.substr(8, n);
      texts.push_back(s);
      // The advances add up to the measured width.
      const std::size_t dx_at = 8 + n + n % 2;
      ASSERT_EQ(r.params.size(), dx_at + 2 * n);
      std::int32_t sum = 0;
      for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<std::int16_t>(u16(r.params, dx_at + 2 * i));
      for (const auto& item : page.items) {
        if (auto* t = std::get_if<TextItem>(&item); t && t->text == s) {
          EXPECT_EQ(sum, t->width) << s;
        }
      }
    } else if (r.function == 0x0F43) {
      ++images;
      EXPECT_EQ(u16(r.params, 20), 688);      // x
      EXPECT_EQ(u16(r.params, 18), 198);      // y
      EXPECT_EQ(u16(r.params, 16), 1000);     // width
      EXPECT_EQ(u16(r.params, 14), 900);      // height
      EXPECT_EQ(u16(r.params, 22 + 14), 24);  // bits per pixel
    }
  }
  ASSERT_EQ(texts.size(), std::size(test::kSampleTexts));
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], test::kSampleTexts[i].cp1252);
  // Regular, bold, regular again: three fonts, the slots reused.
  EXPECT_EQ(fonts, 3);
  EXPECT_EQ(weights[1], 400);
  EXPECT_EQ(weights[2], 700);
  EXPECT_EQ(weights[3], 400);
  EXPECT_EQ(images, 1);
  EXPECT_LE(u16(wmf, 22 + 10), 4);  // objects: brush, pen, at most two fonts
}

// wmf2svg writes one text element per character, the metafile's bytes as they are: put them
// back together in order.
std::string svg_text(const std::string& svg) {
  std::string all;
  static const std::regex element("<text[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
       it != std::sregex_iterator(); ++it)
    all += (*it)[1].str();
  return all;
}

Page styled_landscape(TextMetrics& metrics) {
  Page page = test::sample_page(metrics, 11000, 8500);
  const std::int32_t styles[] = {0x1000, 0x2000, 0x4000, 0x1000 | 0x2000};
  int i = 0;
  for (auto& item : page.items) {
    if (auto* t = std::get_if<TextItem>(&item)) {
      t->font.style = styles[i++ % 4];
      t->font.color = 0x00336699;
      t->font.size_pt = 10;
      t->width = metrics.width(t->font, t->text);
    } else if (auto* im = std::get_if<ImageItem>(&item)) {
      im->bitmap = test::solid_bitmap(30, 20, 0, 0, 255, 100);  // translucent
    }
  }
  return page;
}

TEST(WmfWriter, AnIndependentReaderOpensThePage) {
  auto metrics = make_pango_metrics();
  test::TempDir dir;
  const std::pair<const char*, Page> pages[] = {
      {"portrait", test::sample_page(*metrics)},
      {"styled_landscape", styled_landscape(*metrics)},
  };
  for (const auto& [name, page] : pages) {
    const std::string wmf = dir.file(std::string(name) + ".wmf"),
                      svg = dir.file(std::string(name) + ".svg");
    test::write_all(wmf, write_wmf(page, *metrics));
    auto r = test::run_tool(dir, "wmf2svg -o '" + svg + "' '" + wmf + "'");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.err, "") << name;
    const std::string content = test::read_all(svg);
    const std::string text = cp1252_to_utf8(svg_text(content));
    for (const auto& s : test::kSampleTexts)
      EXPECT_NE(text.find(s.utf8), std::string::npos) << name << ": " << s.utf8;
    EXPECT_NE(content.find("font-weight:bold"), std::string::npos) << name;
    EXPECT_NE(content.find("<image"), std::string::npos) << name;
  }
}

TEST(WmfWriter, TranslucentImagesAreCompositedOverWhite) {
  auto metrics = make_pango_metrics();
  Page page;
  ImageItem im;
  im.width = im.height = 100;
  im.bitmap = test::solid_bitmap(2, 2, 0, 0, 0, 0);  // fully transparent black
  page.items.emplace_back(im);
  const std::string wmf = write_wmf(page, *metrics);
  int found = 0;
  for (const auto& r : records(wmf)) {
    if (r.function != 0x0F43) continue;
    ++found;
    const std::string pixels = r.params.substr(22 + 40);
    EXPECT_EQ(pixels, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\0\0", 8) +
                          std::string("\xFF\xFF\xFF\xFF\xFF\xFF\0\0", 8));
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace koru2
