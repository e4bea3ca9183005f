/*
 * Checks the loader that decodes logo files to RGBA pixels. The helpers build small pictures in a
 * temporary folder, by hand for GIF and one-bit BMP and through gdk-pixbuf for the rest. The tests
 * then ask the loader for size and colour, for refusal of broken, oversized or special files, for
 * its memory of earlier answers, and for names in two encodings. Since a loader remembers what it
 * found for a path, files must be in place before their first load.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/render/page_pictures.h"
#include "render_test_support.h"

namespace koru2 {
namespace {

// 1 x 1, its one colour red.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    35);

// Writes the lowest byte first by shifting, so the result does not depend on the machine's own
// byte order: 62 gives 3E 00 00 00.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A complete one-bit BMP of w x h, all of it the first colour.
std::string one_bit_bmp(std::uint32_t w, std::uint32_t h) {
  // BMP rows are padded to whole groups of 32 bits: 70 pixels need 9 bytes and take 12, 64 pixels
  // take exactly 8.
  const std::uint32_t row = (w + 31) / 32 * 4;
  // File header, info header and two palette entries of 4 bytes: the pixels start at byte 62.
  const std::uint32_t offset = 14 + 40 + 8;
  std::string b = "BM" + le32(offset + row * h) + le32(0) + le32(offset);
  b += le32(40) + le32(w) + le32(h) + std::string("\x01\x00\x01\x00", 4) + le32(0) + le32(row * h) +
       le32(2835) + le32(2835) + le32(2) + le32(0);
  // The length is passed because the literal holds zero bytes, at which a plain C string would
  // end.
  b += std::string("\x00\x00\xFF\x00\xFF\xFF\xFF\x00", 8);
  b += std::string(static_cast<std::size_t>(row) * h, '\0');
  return b;
}

// Writes a green picture of 8 x 6, half transparent if alpha is set. It returns void because
// ASSERT_TRUE needs that, and a failed save leaves this helper but not the calling test.
void save_pixbuf(const std::string& path, const char* type, bool alpha) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 8, 6);
  gdk_pixbuf_fill(p, alpha ? 0x00FF0080 : 0x00FF00FF);
  ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), type, nullptr, nullptr));
  g_object_unref(p);
}

struct Decoded {
  int width, height;
  std::uint8_t r, g, b, a;  // of the top-left pixel
};

TEST(Images, DecodesTheLogoFormats) {
  test::TempDir dir;
  test::make_png(dir.file("logo.png"));
  save_pixbuf(dir.file("alpha.png"), "png", true);
  save_pixbuf(dir.file("logo.jpg"), "jpeg", false);
  save_pixbuf(dir.file("logo.bmp"), "bmp", false);
  test::write_file(dir.file("logo.gif"), kGif);
  struct Case {
    const char* file;
    Decoded expected;
    int tolerance;
  };
  // The alpha.png row expects green 255 beside alpha 128, so colours are not multiplied by alpha;
  // otherwise green would be 128. JPEG is lossy and gets a tolerance of 8.
  const Case cases[] = {
      {"logo.png", {40, 30, 230, 26, 26, 255}, 1}, {"alpha.png", {8, 6, 0, 255, 0, 128}, 0},
      {"logo.jpg", {8, 6, 0, 255, 0, 255}, 8},     {"logo.bmp", {8, 6, 0, 255, 0, 255}, 0},
      {"logo.gif", {1, 1, 255, 0, 0, 255}, 0},
  };
  auto loader = make_pixbuf_loader();
  for (const auto& c : cases) {
    auto bm = loader->load(dir.file(c.file));
    ASSERT_TRUE(bm) << c.file;
    EXPECT_EQ(bm->width, c.expected.width) << c.file;
    EXPECT_EQ(bm->height, c.expected.height) << c.file;
    // Four bytes per pixel with no padding between rows: 8 x 6 must give 192 bytes.
    ASSERT_EQ(bm->rgba.size(), static_cast<std::size_t>(bm->width) * bm->height * 4);
    EXPECT_NEAR(bm->rgba[0], c.expected.r, c.tolerance) << c.file;
    EXPECT_NEAR(bm->rgba[1], c.expected.g, c.tolerance) << c.file;
    EXPECT_NEAR(bm->rgba[2], c.expected.b, c.tolerance) << c.file;
    EXPECT_EQ(bm->rgba[3], c.expected.a) << c.file;
  }
}

TEST(Images, RefusesWhatIsNotADecodableImage) {
  test::TempDir dir;
  test::make_png(dir.file("good.png"));
  const std::string good = test::read_file(dir.file("good.png"));
  test::write_file(dir.file("empty.png"), "");
  test::write_file(dir.file("truncated.png"), good.substr(0, good.size() / 2));
  // The PNG signature and its header chunk take 33 bytes, so 40 bytes tell the size of the picture
  // but hold no pixels.
  test::write_file(dir.file("header_only.png"), good.substr(0, 40));
  save_pixbuf(dir.file("whole.jpg"), "jpeg", false);
  const std::string jpg = test::read_file(dir.file("whole.jpg"));
  test::write_file(dir.file("truncated.jpg"), jpg.substr(0, jpg.size() * 2 / 3));
  const std::string bmp = one_bit_bmp(64, 64);
  // The file has 62 + 64 * 8 = 574 bytes. Half of it, 287, keeps the headers and palette whole and
  // 28 of the 64 rows.
  test::write_file(dir.file("truncated.bmp"), bmp.substr(0, bmp.size() / 2));
  test::write_file(dir.file("truncated.gif"), kGif.substr(0, 28));
  test::write_file(dir.file("garbage.png"), std::string(3000, '\x5A'));
  test::write_file(dir.file("text.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
  // This file is complete, at 876 bytes a row about 6 MB, so it is its pixel count that must be
  // refused: as RGBA it would take 196 MB.
  test::write_file(dir.file("huge.bmp"), one_bit_bmp(7000, 7000));  // 49 megapixels
  std::filesystem::create_directory(dir.file("folder.png"));
  // Opening a pipe for reading normally blocks until someone opens it for writing, so a loader
  // that did so would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);  // must not wait for a writer
  auto loader = make_pixbuf_loader();
  for (const char* name : {"empty.png", "truncated.png", "header_only.png", "truncated.jpg",
                           "truncated.bmp", "truncated.gif", "garbage.png", "text.svg", "huge.bmp",
                           "folder.png", "fifo.png", "missing.png"})
    EXPECT_FALSE(loader->load(dir.file(name))) << name;
  EXPECT_TRUE(loader->load(dir.file("good.png")));
  // Comes from the same builder as huge.bmp, which shows that the refusal there is not due to the
  // way the file is built.
  test::write_file(dir.file("small.bmp"), one_bit_bmp(70, 70));
  EXPECT_TRUE(loader->load(dir.file("small.bmp")));
}

TEST(Images, EachPathIsDecodedOnce) {
  test::TempDir dir;
  const std::string logo = dir.file("logo.png"), later = dir.file("later.png");
  test::make_png(logo);
  auto loader = make_pixbuf_loader();
  auto first = loader->load(logo);
  ASSERT_TRUE(first);
  std::filesystem::remove(logo);
  // The file is gone, so the answer can come only from the loader's memory.
  EXPECT_EQ(loader->load(logo), first);
  EXPECT_FALSE(loader->load(later));
  test::make_png(later);
  EXPECT_FALSE(loader->load(later));  // the failure is remembered too
  // The memory belongs to one loader: a new one looks at the file afresh and finds it.
  EXPECT_TRUE(make_pixbuf_loader()->load(later));
}

TEST(Images, NamesInEitherEncoding) {
  test::TempDir dir;
  test::make_png(dir.file("logo-\xC3\xB1.png"));  // "logo-ñ.png" as the file system spells it
  auto loader = make_pixbuf_loader();
  // The single byte F1 is not valid UTF-8, and no file has that name on disk, so the loader has to
  // find the one spelled C3 B1.
  EXPECT_TRUE(loader->load(dir.file("logo-\xF1.png")));      // Windows-1252
  EXPECT_TRUE(loader->load(dir.file("logo-\xC3\xB1.png")));  // UTF-8
}

}  // namespace
}  // namespace koru2
