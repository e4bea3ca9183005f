// Logos that are no picture: an empty file, a cut one, a folder, a named pipe, a device, a file
// too large to read, images that claim enormous dimensions. None of them stops or hangs the
// run; the letters print without the logo. A proper logo, as a control, prints on every page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "apphost/bad_input_support.h"

namespace koru2::test {
namespace {

std::string logo_png() { return read_file(KORU2_SOURCE_DIR "/tests/report/data/logo.png"); }

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A well-formed PNG whose header claims width x height, with one tiny (wrong) data chunk.
std::string huge_png(std::uint32_t width, std::uint32_t height) {
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
         png_chunk("IEND", "");
}

// A BMP header claiming width x height at 24 bits, with no pixels.
std::string huge_bmp(std::int32_t width, std::int32_t height) {
  const std::string info = le32(40) + le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) +
                           le16(1) + le16(24) + le32(0) + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
  return "BM" + le32(54) + le32(0) + le32(54) + info;
}

// A GIF whose screen and image are 65535 x 65535, with an image of one code.
std::string huge_gif() {
  return std::string("GIF89a", 6) + le16(65535) + le16(65535) + std::string("\x80\x00\x00", 3) +
         std::string(6, '\0') + "," + le16(0) + le16(0) + le16(65535) + le16(65535) + std::string("\x00\x02\x02\x44\x01\x00;", 8);
}

struct Case {
  const char* name;
  std::function<std::string(const std::string& dir)> make;  // makes the logo, answers its name
  bool shown;
};

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const Case kCases[] = {
    {"a proper logo", [](const std::string& d) { write(d + "/logo.png", logo_png()); return d + "/logo.png"; }, true},
    {"missing", [](const std::string& d) { return d + "/none.png"; }, false},
    {"empty", [](const std::string& d) { write(d + "/empty.png", ""); return d + "/empty.png"; }, false},
    {"cut in half",
     [](const std::string& d) {
       const std::string png = logo_png();
       write(d + "/cut.png", png.substr(0, png.size() / 2));
       return d + "/cut.png";
     },
     false},
    {"not a picture", [](const std::string& d) { write(d + "/text.png", "just some text\n"); return d + "/text.png"; }, false},
    {"a folder", [](const std::string& d) { std::filesystem::create_directory(d + "/folder.png"); return d + "/folder.png"; }, false},
    {"a named pipe",
     [](const std::string& d) {
       ::mkfifo((d + "/pipe.png").c_str(), 0600);
       return d + "/pipe.png";
     },
     false},
    {"a device", [](const std::string&) { return std::string("/dev/zero"); }, false},
    {"larger than any logo",
     [](const std::string& d) {
       write(d + "/large.png", logo_png());
       std::filesystem::resize_file(d + "/large.png", 64u << 20);  // sparse: costs no disk
       return d + "/large.png";
     },
     false},
    {"a PNG of 100000 x 100000", [](const std::string& d) { write(d + "/huge.png", huge_png(100000, 100000)); return d + "/huge.png"; }, false},
    {"a PNG of 2^31-1 x 1", [](const std::string& d) { write(d + "/wide.png", huge_png(0x7FFFFFFF, 1)); return d + "/wide.png"; }, false},
    {"a BMP of 60000 x 60000", [](const std::string& d) { write(d + "/huge.bmp", huge_bmp(60000, 60000)); return d + "/huge.bmp"; }, false},
    {"a BMP of negative size", [](const std::string& d) { write(d + "/neg.bmp", huge_bmp(-5, -2147483647)); return d + "/neg.bmp"; }, false},
    {"a GIF of 65535 x 65535", [](const std::string& d) { write(d + "/huge.gif", huge_gif()); return d + "/huge.gif"; }, false},
};

TEST_F(BadInput, LogosThatAreNoPicture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file(std::string("logo ") + c.name);
    std::filesystem::create_directory(folder);
    const std::string logo = c.make(folder);
    // The logo of the setting, and the same file as the company logo of the division.
    db.exec("UPDATE VSV SET VALOR = " + literal(logo) + " WHERE CLAVE = 'RPT:Logo';"
            "DELETE FROM DTS; UPDATE EMP SET DIVISION = 'D1';"
            "INSERT INTO DTS (TABLA, CODIGO, EMPRESA, LOGO) VALUES ('CIA', 'D1', 'LA EMPRESA', " + literal(logo) + ")");
    for (const bool division : {false, true}) {
      SCOPED_TRACE(division ? "company logo of the division" : "logo setting");
      const Letters l = run([&](Host& h) {
        if (division) h.glo.TRCINDICECIA = "CIA";
      });
      expect_letters(l);
      EXPECT_EQ(l.images(), c.shown ? 2 : 0);
    }
  }
}

// An animation of `frames` one-pixel frames on a two-colour screen.
std::string animated_gif(int frames) {
  std::string gif = std::string("GIF89a", 6) + le16(1) + le16(1) + std::string("\x80\x00\x00", 3) +
                    std::string("\x00\x00\x00\xff\xff\xff", 6);
  const std::string frame = std::string("\x21\xf9\x04\x00\x01\x00\x00\x00", 8) + "," + le16(0) + le16(0) + le16(1) +
                            le16(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
  gif.reserve(gif.size() + frame.size() * static_cast<std::size_t>(frames) + 1);
  for (int i = 0; i < frames; ++i) gif += frame;
  return gif + ";";
}

// Two divisions: the first letter's with a proper logo, the second's with a logo file that
// exists. A logo that cannot be shown leaves the second letter without a logo (never the
// first company's) and is said once, on standard error; an animation shows its first frame.
TEST_F(BadInput, EachDivisionShowsItsOwnLogoOrNone) {
  struct LogoCase { const char* name; std::string bytes; bool shown; const char* why; } cases[] = {
      {"not a picture", "just some text\n", false, "it is not a PNG, JPEG, BMP or GIF image"},
      {"empty", "", false, "the file is empty"},
      {"a cut PNG", logo_png().substr(0, logo_png().size() / 2), false, "the PNG image is cut short"},
      {"a GIF cut in its image", animated_gif(1).substr(0, 30), false, "the GIF image is damaged or cut short"},
      {"an animation of 400000 frames", animated_gif(400000), true, nullptr},
  };
  write(dir.file("good.png"), logo_png());
  for (const LogoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string other = dir.file("other.img");
    write(other, c.bytes);
    db.exec("DELETE FROM DTS; UPDATE EMP SET DIVISION = CASE EMPLEADO WHEN 'E1' THEN 'D1' ELSE 'D2' END;"
            "INSERT INTO DTS (TABLA, CODIGO, EMPRESA, LOGO) VALUES ('CIA', 'D1', 'UNA', " + literal(dir.file("good.png")) +
            "), ('CIA', 'D2', 'OTRA', " + literal(other) + ")");
    const Letters l = run([](Host& h) { h.glo.TRCINDICECIA = "CIA"; });
    expect_letters(l);
    ASSERT_EQ(l.pages.size(), 2u);
    EXPECT_EQ(l.pages[0].images, 1);
    EXPECT_EQ(l.pages[1].images, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(l.err, "");
    } else {
      EXPECT_EQ(l.err, fmt::format("koru2: logo {}: {}; the letters show no logo there\n", other, c.why));
    }
  }
}

}  // namespace
}  // namespace koru2::test
