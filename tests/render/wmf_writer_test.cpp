#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <map>
#include <regex>
#include <string>

#include "common/matchers.h"
#include "platform/render/page_pictures.h"
#include "platform/render/wmf_player.h"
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
      EXPECT_EQ(u16(r.params, 22 + 14), 8);   // bits per pixel: one colour, a palette
      EXPECT_EQ(u32(r.params, 22 + 16), 1u);  // run-length encoded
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
    test::write_file(wmf, write_wmf(page, *metrics));
    auto r = test::run_tool(dir, "wmf2svg -o '" + svg + "' '" + wmf + "'");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.err, "") << name;
    const std::string content = test::read_file(svg);
    const std::string text = cp1252_to_utf8(svg_text(content));
    for (const auto& s : test::kSampleTexts)
      EXPECT_THAT(text, HasSubstr(s.utf8)) << name << ": " << s.utf8;
    EXPECT_THAT(content, HasSubstr("font-weight:bold")) << name;
    EXPECT_THAT(content, HasSubstr("<image")) << name;
  }
}

// The DIB of the page's one StretchDIB record.
std::string page_dib(const std::string& wmf) {
  for (const auto& r : records(wmf))
    if (r.function == 0x0F43) return r.params.substr(22);
  return {};
}

// The bitmap as the player decodes it, in rows of 0xRRGGBB top-down.
std::vector<std::uint32_t> decoded(const std::string& dib, int& width, int& height) {
  render::PlayResources res;
  cairo_surface_t* s = res.bitmap(dib, 0);
  width = height = 0;
  if (!s) return {};
  width = cairo_image_surface_get_width(s);
  height = cairo_image_surface_get_height(s);
  std::vector<std::uint32_t> out;
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.push_back(reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] &
                    0xFFFFFFu);
  return out;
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
  for (const auto& r : records(wmf)) found += r.function == 0x0F43;
  EXPECT_EQ(found, 1);
  int w = 0, h = 0;
  EXPECT_EQ(decoded(page_dib(wmf), w, h), std::vector<std::uint32_t>(4, 0xFFFFFFu));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
}

// Opaque pictures of 64 x 48 pixels in a box that shows them all: with few colours, a palette
// and runs; with a logo's smoothed edges beyond 256 colours, a palette a shade off on those
// pixels; with the colours of a photograph, 24 bits. The player reads each back, an
// independent reader shows each.
// Compact pages take run-length encoded indices where they are smaller; plain pages (those
// that are exported to other programs) never do, with the same palette or 24 bits.
TEST(WmfWriter, LogosTakeTheMostCompactBitmapThatKeepsTheirLook) {
  constexpr int kW = 64, kH = 48;
  auto picture = [](auto colour) {
    auto bm = std::make_shared<Bitmap>();
    bm->width = kW;
    bm->height = kH;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t c = colour(x, y);
        bm->rgba.insert(bm->rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                         static_cast<std::uint8_t>(c), 255});
      }
    return std::shared_ptr<const Bitmap>(std::move(bm));
  };
  struct Case {
    const char* name;
    std::shared_ptr<const Bitmap> bitmap;
    int bits;
    std::uint32_t compression;
    int most_off;  // in any channel, on any pixel
  } cases[] = {
      // Blocks of flat colour: long runs.
      {"flat", picture([](int x, int y) { return x < 20 ? 0x194099u : (y < 10 ? 0xFFFFFFu : 0x262626u); }), 8, 1, 0},
      // 200 colours, each pixel unlike its neighbours: no runs, so plain indices are smaller.
      {"speckled", picture([](int x, int y) { return 0x010203u * static_cast<std::uint32_t>((x * 7 + y * 13) % 200); }),
       8, 0, 0},
      // White and blue, and 300 colours a few shades off white along one column.
      {"smoothed edges", picture([](int x, int y) {
         if (x == 40) return 0xF0F0F0u + 0x010000u * static_cast<std::uint32_t>(y % 6) + 0x0100u * static_cast<std::uint32_t>(y / 6);
         if (x > 40 && y == 0) return 0xE0E0E0u + 0x010101u * static_cast<std::uint32_t>(x - 40);
         return x < 32 ? 0x194099u : 0xFFFFFFu;
       }),
       8, 1, 12},
      // A gradient: thousands of colours.
      {"photograph", picture([](int x, int y) { return static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 5) << 8 | static_cast<std::uint32_t>(x + y); }),
       24, 0, 0},
  };
  auto metrics = make_pango_metrics();
  test::TempDir dir;
  for (const BitmapForm form : {BitmapForm::Compact, BitmapForm::Plain})
  for (const Case& c : cases) {
    SCOPED_TRACE(form == BitmapForm::Plain ? "plain" : "compact");
    Page page;
    ImageItem im;
    im.width = im.height = 1000;  // 300 pixels at 300 dots per inch: all 64 x 48 stay
    im.bitmap = c.bitmap;
    page.items.emplace_back(im);
    const std::string wmf = write_wmf(page, *metrics, form);
    const std::string dib = page_dib(wmf);
    ASSERT_GE(dib.size(), 40u) << c.name;
    EXPECT_EQ(u16(dib, 14), c.bits) << c.name;
    EXPECT_EQ(u32(dib, 16), form == BitmapForm::Plain ? 0u : c.compression) << c.name;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> got = decoded(dib, w, h);
    ASSERT_EQ(w, kW) << c.name;
    ASSERT_EQ(h, kH) << c.name;
    int most_off = 0;
    for (int i = 0; i < kW * kH; ++i) {
      const std::uint8_t* p = &c.bitmap->rgba[static_cast<std::size_t>(i) * 4];
      const std::uint32_t g = got[static_cast<std::size_t>(i)];
      most_off = std::max({most_off, std::abs(p[0] - static_cast<int>(g >> 16 & 0xFF)),
                           std::abs(p[1] - static_cast<int>(g >> 8 & 0xFF)), std::abs(p[2] - static_cast<int>(g & 0xFF))});
    }
    EXPECT_LE(most_off, c.most_off) << c.name;
    if (c.bits == 8) {
      EXPECT_LE(dib.size(), 40u + 256 * 4 + kW * kH) << c.name;
    }

    const std::string file = dir.file(std::string("logo-") + std::to_string(&c - cases) +
                                      (form == BitmapForm::Plain ? "-plain" : "") + ".wmf"),
                      svg = file + ".svg";
    test::write_file(file, wmf);
    auto r = test::run_tool(dir, "wmf2svg -o '" + svg + "' '" + file + "'");
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_THAT(test::read_file(svg), HasSubstr("<image")) << c.name;
  }
}

// Run-length encoded DIBs of other writers: runs, absolute runs, a move, lines ended early,
// 8 and 4 bits a pixel; cut short, they are not drawn.
TEST(DibReader, RunLengthEncodedBitmaps) {
  auto dib = [](int bits, std::uint32_t compression, int w, int h, std::string data) {
    std::string b;
    auto u16le = [&b](unsigned v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>(v >> 8 & 0xFF); };
    auto u32le = [&](std::uint32_t v) { u16le(v & 0xFFFF); u16le(v >> 16); };
    u32le(40); u32le(static_cast<std::uint32_t>(w)); u32le(static_cast<std::uint32_t>(h)); u16le(1); u16le(static_cast<unsigned>(bits));
    u32le(compression); u32le(static_cast<std::uint32_t>(data.size())); u32le(0); u32le(0); u32le(3); u32le(0);
    b += std::string("\x00\x00\x00\x00" "\xFF\x00\x00\x00" "\x00\x00\xFF\x00", 12);  // black, blue, red
    return b + data;
  };
  constexpr std::uint32_t K = 0, B = 0x0000FF, R = 0xFF0000;
  struct Case {
    const char* name;
    std::string dib;
    std::vector<std::uint32_t> pixels;  // top-down
  } cases[] = {
      {"8 bits: runs and an absolute run",
       dib(8, 1, 4, 2, std::string("\x04\x01\x00\x00" "\x00\x03\x02\x01\x02\x00" "\x01\x00" "\x00\x01", 14)),
       {R, B, R, K, B, B, B, B}},
      {"8 bits: a move up and right, a line ended early",
       dib(8, 1, 4, 2, std::string("\x01\x02\x00\x00" "\x00\x02\x02\x00" "\x01\x01" "\x00\x01", 12)),
       {K, K, B, K, R, K, K, K}},
      {"4 bits: alternating runs and an absolute run",
       dib(4, 2, 4, 2, std::string("\x04\x12\x00\x00" "\x00\x03\x21\x20" "\x00\x01", 10)),
       {R, B, R, K, B, R, B, R}},
      {"cut short", dib(8, 1, 4, 2, std::string("\x04\x01\x00", 3)), {}},
      {"an absolute run past the data", dib(8, 1, 4, 2, std::string("\x00\x04\x01", 3)), {}},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(decoded(c.dib, w, h), c.pixels) << c.name;
  }
}

}  // namespace
}  // namespace koru2
