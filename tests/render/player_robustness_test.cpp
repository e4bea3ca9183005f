/*
 * Feeds the metafile player damaged, random and hand-built files, and checks that it either draws
 * them or refuses with a usable error. Input comes from two sources: a sample page from the
 * program's own writer, which the tests cut or patch, and the small record builder below, wrapped
 * by a function that adds the headers and the end record. The fixture's folder holds every input
 * and output, so tests that reuse a name must remove the earlier output first. The last test draws
 * one file through two PDF backends and compares word boxes and pixels.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <regex>
#include <string>

#include "common/matchers.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

// Overwrites two bytes in place, low byte first, so the string must already reach past at + 1;
// callers append zero bytes before patching them.
void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Little-endian record builder for hand-made metafiles.
struct Records {
  std::string bytes;
  // Parameters go out in the order given, and metafile records store them in reverse of the
  // drawing call: a rectangle is bottom, right, top, left, and a point is y before x.
  void add(std::uint16_t function, std::initializer_list<std::int16_t> params,
           std::string tail = {}) {
    // Records are counted in 16-bit words, so an odd tail gets a zero byte; without it the halved
    // length would drop a byte and every later record would start misaligned.
    if (tail.size() % 2) tail.push_back('\0');
    const std::size_t at = bytes.size();
    bytes.append(6, '\0');
    // The size includes the record's own three words of size and function. One parameter and no
    // tail give 4 words, or 8 bytes; five parameters with a 6-byte tail give 11.
    put32(bytes, at, static_cast<std::uint32_t>(3 + params.size() + tail.size() / 2));
    put16(bytes, at + 4, function);
    for (std::int16_t p : params) {
      bytes.append(2, '\0');
      put16(bytes, bytes.size() - 2, static_cast<std::uint16_t>(p));
    }
    bytes += tail;
  }
};

// A placeable header of w x h inches at 1440 units to the inch, objects slots, the records.
std::string metafile(const Records& r, int objects, int w = 2, int h = 1) {
  // The first 22 bytes are the placeable header and the next 18 the standard one, so the first
  // record starts at byte 40. Fields not set here stay zero, including the checksum at byte 20;
  // files built this way play only while the player does not insist on it.
  std::string b(40, '\0');
  put32(b, 0, 0x9AC6CDD7u);
  put16(b, 10, static_cast<std::uint16_t>(w * 1440));
  put16(b, 12, static_cast<std::uint16_t>(h * 1440));
  put16(b, 14, 1440);
  put16(b, 22, 1);
  put16(b, 24, 9);
  put16(b, 26, 0x0300);
  // Size in words of everything after the placeable header, with 3 for the end record. With no
  // records this is (40 - 22) / 2 + 3 = 12.
  put32(b, 28, static_cast<std::uint32_t>((b.size() - 22 + r.bytes.size()) / 2 + 3));
  put16(b, 32, static_cast<std::uint16_t>(objects));
  // The explicit length keeps the zero bytes, which would otherwise end the literal after its
  // first character.
  return b + r.bytes + std::string("\x03\x00\x00\x00\x00\x00", 6);
}

// Each test gets its own temporary folder. A play leaves in.wmf behind, so a test can render the
// same bytes again in another format.
class Player : public ::testing::Test {
 protected:
  // Plays the bytes to a small PNG: answers whether it succeeded, with the error.
  bool play(const std::string& bytes, std::string& error, int dpi = 10) {
    test::write_file(dir_.file("in.wmf"), bytes);
    const bool ok = render_page_file(dir_.file("in.wmf"), dir_.file("out.png"), error, dpi);
    // Success and the presence of an output file must agree: a refused page may not leave a
    // partial picture. The removal afterwards keeps this check honest for the next call in the
    // same test.
    EXPECT_EQ(ok, std::filesystem::exists(dir_.file("out.png")));
    std::filesystem::remove(dir_.file("out.png"));
    return ok;
  }
  std::string valid() {
    auto metrics = make_pango_metrics();
    return write_wmf(test::sample_page(*metrics), *metrics);
  }
  test::TempDir dir_;
};

TEST_F(Player, RefusesDamagedFiles) {
  const std::string good = valid();
  // Works on a copy, so each case differs from the good page in one field only.
  auto patched = [&](std::size_t at, std::uint32_t v, int bytes) {
    std::string b = good;
    if (bytes == 2)
      put16(b, at, static_cast<std::uint16_t>(v));
    else
      put32(b, at, v);
    return b;
  };
  Records short_record;
  // The record's size is consistent and stays inside the file, so only a check of its parameter
  // count can catch it.
  short_record.add(0x020C, {7});  // window extent without its width
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // the cause after the file name
  };
  // Offset 10 is the frame's right edge, 14 the units per inch, 24 the standard header's size in
  // words and 40 the first record's size. Both oversized records become 0xFFFFFFFE bytes when
  // doubled in 32 bits, and adding the start at 40 wraps round to 38, so a bounds check in 32-bit
  // arithmetic would miss them.
  const Case cases[] = {
      {"empty", "", "not a placeable Windows metafile"},
      {"key_only", good.substr(0, 4), "not a placeable Windows metafile"},
      {"random_text", std::string(500, 'k'), "not a placeable Windows metafile"},
      {"standard_header", good.substr(22), "not a placeable Windows metafile"},
      {"zero_inch", patched(14, 0, 2), "the metafile's frame is empty or too large"},
      {"empty_frame", patched(10, 0, 2), "the metafile's frame is empty or too large"},
      {"huge_frame", patched(14, 1, 2), "the metafile's frame is empty or too large"},
      {"bad_header_size", patched(24, 7, 2), "the metafile header is damaged"},
      {"record_size_zero", patched(40, 0, 4), "record at byte 40 runs past the end of the file"},
      {"record_past_end", patched(40, 0x7FFFFFFF, 4),
       "record at byte 40 runs past the end of the file"},
      {"record_size_wraps", patched(40, 0xFFFFFFFF, 4),
       "record at byte 40 runs past the end of the file"},
      {"no_end_record", good.substr(0, good.size() - 6), "ends without an end record"},
      {"short_window_ext", metafile(short_record, 0), "record 0x020C at byte 40 is malformed"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(play(c.bytes, error)) << c.name;
    EXPECT_EQ(error, dir_.file("in.wmf") + ": " + c.error) << c.name;
  }
  // The untouched page must still play; otherwise the refusals above could come from the sample
  // itself.
  std::string error;
  EXPECT_TRUE(play(good, error)) << error;
}

TEST_F(Player, EveryTruncationIsRefused) {
  const std::string good = valid();
  // Cuts at each byte through the headers and early records, then every 53 bytes to keep the run
  // short. The full length is excluded, since that file is valid.
  for (std::size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 53)) {
    std::string error;
    EXPECT_FALSE(play(good.substr(0, n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

TEST_F(Player, SurvivesGarbage) {
  const std::string good = valid();
  // A fixed seed repeats the same inputs from run to run with the same standard library, so a
  // failing round number can be replayed.
  std::mt19937 rng(20240501);
  for (int round = 0; round < 200; ++round) {
    std::string b;
    if (round % 3 == 0) {  // random bytes behind a valid header
      b = good.substr(0, 40);
      std::uniform_int_distribution<int> len(0, 3000), byte(0, 255);
      for (int i = len(rng); i > 0; --i) b.push_back(static_cast<char>(byte(rng)));
    } else {  // a valid page with a few bytes changed
      b = good;
      // Changes start at byte 22, leaving the placeable header and thus the picture's size intact.
      // A changed byte may matter little or not at all, so a round may be drawn or refused; the
      // test asks only for consistent behaviour.
      std::uniform_int_distribution<std::size_t> at(22, b.size() - 1);
      std::uniform_int_distribution<int> byte(0, 255), count(1, 8);
      for (int i = count(rng); i > 0; --i) b[at(rng)] = static_cast<char>(byte(rng));
    }
    std::string error;
    const bool drawn = play(b, error);
    if (!drawn) {
      EXPECT_FALSE(error.empty()) << round;
      EXPECT_THAT(error, Not(HasSubstr("\n"))) << round;
    }
    // The PDF writer reads the same records: it takes and refuses the same files.
    std::string pdf_error;
    // Reads the in.wmf that play() left behind. The messages can be compared whole because they
    // name the input, not the output.
    EXPECT_EQ(render_page_file(dir_.file("in.wmf"), dir_.file("out.pdf"), pdf_error), drawn) << round;
    EXPECT_EQ(pdf_error, error) << round;
    std::filesystem::remove(dir_.file("out.pdf"));
  }
}

TEST_F(Player, PlaysRecordsOfOtherWriters) {
  // Fonts, pens and brushes in changing slots, saved states, lines, polygons, plain TextOut,
  // and a bitmap with a broken header, which is stepped over.
  Records r;
  r.add(0x0103, {8});                     // anisotropic
  r.add(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush, slot 0
  r.add(0x02FA, {0, 20, 0, 0, 0});        // black pen, slot 1
  r.add(0x012D, {0});
  r.add(0x012D, {1});
  r.add(0x041B, {700, 1300, 100, 100});                                  // rectangle
  // A new object takes the lowest free slot, so the font created next lands in slot 0 and the
  // selection after it must find a font there, not the deleted brush.
  r.add(0x01F0, {0});                                                    // slot 0 free again
  r.add(0x02FB, {-200, 0, 0, 0, 700, 0, 0}, std::string("Arial\0", 6));  // font in slot 0
  r.add(0x012D, {0});
  r.add(0x001E, {});      // save
  r.add(0x0209, {0, 0});  // black text
  r.add(0x012E, {0x18});  // baseline
  // The count is 5, the text is padded to 6 bytes, and the last four bytes are y = 0x0320 = 800
  // and x = 0x0640 = 1600.
  r.add(0x0521, {5}, std::string("Hola!\0", 6) + std::string("\x20\x03\x40\x06", 4));
  r.add(0x0127, {-1});                                  // restore
  r.add(0x0127, {5});                                   // nothing saved that deep
  r.add(0x0214, {1000, 100});                           // move to
  r.add(0x0213, {1000, 2700});                          // line to
  r.add(0x0324, {3, 1500, 100, 2800, 100, 2100, 900});  // polygon
  // The record's own size is right, which lets the player step to the next one although the 8
  // bytes of bitmap are too few for a header.
  r.add(0x0F43, {0x0020, 0x00CC, 0, 4, 4, 0, 0, 100, 100, 0, 0}, std::string(8, '\x7F'));
  r.add(0x012D, {999});  // no such object
  r.add(0x01F0, {999});
  const std::string bytes = metafile(r, 2);
  test::write_file(dir_.file("other.wmf"), bytes);
  std::string error;
  ASSERT_TRUE(render_page_file(dir_.file("other.wmf"), dir_.file("other.png"), error, 96)) << error;
  cairo_surface_t* s = cairo_image_surface_create_from_png(dir_.file("other.png").c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 192);
  EXPECT_EQ(cairo_image_surface_get_height(s), 96);
  // The stride is in bytes, so the row is found before the cast to 32-bit pixels; the mask drops
  // the alpha byte.
  auto pixel = [&](int x, int y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFF;
  };
  // At 96 dpi a pixel covers 15 units. (40, 30) is (600, 450), inside the rectangle; (150, 80) is
  // (2250, 1200), below both the line at y 1000 and the polygon's lowest point at y 900.
  EXPECT_EQ(pixel(40, 30), 0xFF0000u);  // inside the red rectangle
  EXPECT_EQ(pixel(150, 80), 0xFFFFFFu);
  cairo_surface_destroy(s);
  EXPECT_TRUE(render_page_file(dir_.file("other.wmf"), dir_.file("other.pdf"), error)) << error;
  auto text = test::run_tool(dir_, "pdftotext '" + dir_.file("other.pdf") + "' -");
  EXPECT_THAT(text.out, HasSubstr("Hola!"));
}

// The PDF writer against cairo's drawing of the same records, for what our own pages never
// use: right, centred, baseline and bottom alignment, text without advances, a turned text,
// underline and an opaque background. Every word within half a point of the reference.
TEST_F(Player, PdfWriterPlacesOtherWritersTextsAsTheReferenceDoes) {
  // Creates a font and selects slot 0, so the caller must delete object 0 before calling it again;
  // the file declares a single slot. Escapement is in tenths of a degree, and underline is the
  // high byte of the sixth word.
  auto font = [](Records& r, std::int16_t height, std::int16_t escapement, bool underline) {
    r.add(0x02FB, {height, 0, escapement, 0, 400, static_cast<std::int16_t>(underline ? 0x0100 : 0), 0},
          std::string("Arial\0", 6));
    r.add(0x012D, {0});
  };
  auto text = [](Records& r, std::int16_t x, std::int16_t y, const std::string& s) {
    std::string tail = s;
    // Padding comes before the coordinates so that they start on a word boundary: "Derecha" takes
    // 8 bytes, while the record's count stays 7.
    if (tail.size() % 2) tail.push_back('\0');
    tail.append(4, '\0');
    put16(tail, tail.size() - 4, static_cast<std::uint16_t>(y));
    put16(tail, tail.size() - 2, static_cast<std::uint16_t>(x));
    r.add(0x0521, {static_cast<std::int16_t>(s.size())}, tail);
  };
  Records r;
  r.add(0x0103, {8});
  r.add(0x0102, {1});  // transparent
  font(r, -240, 0, false);
  r.add(0x012E, {0x0002});  // right
  text(r, 2700, 200, "Derecha");
  r.add(0x012E, {0x0006});  // centre
  text(r, 1440, 500, "Centrado");
  r.add(0x012E, {0x0018});  // baseline
  text(r, 200, 800, "Base");
  r.add(0x012E, {0x0008});  // bottom
  text(r, 1000, 800, "Abajo");
  r.add(0x01F0, {0});
  font(r, -200, 900, false);  // turned a quarter to the left
  r.add(0x012E, {0});
  text(r, 2600, 1300, "Girado");
  r.add(0x01F0, {0});
  font(r, -200, 0, true);
  r.add(0x0102, {2});               // opaque
  r.add(0x0201, {0x00FF, 0x00FF});  // yellow background
  text(r, 200, 1100, "Subrayado");
  const std::string bytes = metafile(r, 1, 2, 1);
  test::write_file(dir_.file("other.wmf"), bytes);
  std::string error;
  ASSERT_TRUE(play_pages({dir_.file("other.wmf")}, OutputFormat::Pdf, dir_.file("ours.pdf"), 1, error)) << error;
  ASSERT_TRUE(play_pages({dir_.file("other.wmf")}, OutputFormat::CairoPdf, dir_.file("cairo.pdf"), 1, error)) << error;
  auto words = [&](const std::string& pdf) {
    const auto out = test::run_tool(dir_, "pdftotext -bbox '" + dir_.file(pdf) + "' -").out;
    std::vector<std::pair<std::string, std::array<double, 4>>> found;
    static const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
      found.push_back({(*it)[5], {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])}});
    // The two writers may emit words in different orders. Each word occurs once, so sorting by
    // text pairs the same word from both files.
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto ours = words("ours.pdf"), theirs = words("cairo.pdf");
  ASSERT_EQ(ours.size(), 6u);
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(ours[i].first, theirs[i].first);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[i].second[k], theirs[i].second[k], 0.5) << ours[i].first << " " << k;
  }
  // The underline and the yellow background are drawn where the reference draws them.
  ASSERT_EQ(test::run_tool(dir_, "pdftoppm -r 72 -gray '" + dir_.file("ours.pdf") + "' '" + dir_.file("a") + "'").status, 0);
  ASSERT_EQ(test::run_tool(dir_, "pdftoppm -r 72 -gray '" + dir_.file("cairo.pdf") + "' '" + dir_.file("b") + "'").status, 0);
  const std::string a = test::read_file(dir_.file("a-1.pgm")), b = test::read_file(dir_.file("b-1.pgm"));
  ASSERT_EQ(a.size(), b.size());
  std::size_t differ = 0, dark = 0;
  // Starting at byte 20 skips the short PGM header. The casts matter because a signed char would
  // turn neighbouring greys 127 and 128 into a difference of 255. The step of 64 tolerates
  // differences in edge smoothing.
  for (std::size_t i = 20; i < a.size(); ++i) {
    if (std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 64) ++differ;
    if (static_cast<unsigned char>(b[i]) < 250) ++dark;
  }
  // Guards against two blank pages passing as equal, and keeps the limit below, a tenth of the
  // marked pixels, at 50 or more.
  EXPECT_GT(dark, 500u);
  EXPECT_LT(differ, dark / 10) << differ << " of " << dark;
}

}  // namespace
}  // namespace koru2
