// The demo's letters exported as page pictures ("MetaFile"): every page opens in wmf2svg and
// shows the same texts as the printed page, the index file holds its exact bytes, and the
// closed preview prints nothing.
#include <map>
#include <sstream>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

const std::string kFirstLine = "#REPORT,AT(354,10,7781,10448),PAPER(256,8500,11000)#DETAIL,AT(10,,7771,2917)";

std::string page_name(const std::string& prefix, int k) {
  char n[8];
  std::snprintf(n, sizeof n, "%03d", k);
  return prefix + n + ".wmf";
}

// The characters of a text, blanks left out, counted: the same page laid out by two readers
// gives the same counts, whatever order each reader puts the texts in.
std::map<std::string, int> characters(const std::string& utf8) {
  std::map<std::string, int> counts;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    const std::string c = utf8.substr(i, n);
    if (c != " " && c != "\n" && c != "\f" && c != "\t") ++counts[c];
    i += n;
  }
  return counts;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
int s16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// A colour picture as ImageMagick writes it in binary PPM.
struct Rgb {
  int width = 0, height = 0;
  std::string pixels;
  // Pixels of the box whose channels lie far apart (coloured, neither white, grey nor black).
  int coloured(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
        if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++n;
      }
    return n;
  }
};

Rgb read_ppm(const std::string& bytes) {
  Rgb img;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  in.read(img.pixels.data(), static_cast<std::streamsize>(img.pixels.size()));
  return img;
}

class MetaFileExport : public ::testing::Test {
 protected:
  static inline Dir* dir = nullptr;
  static inline std::string db;
  static std::vector<std::string> options() {
    return std::vector<std::string>{"run", "--db", db} + demo_period() +
           std::vector<std::string>{"--criterion", "Area", "--criterion", "Departamento", "--trace", "trace.txt"};
  }
  static void SetUpTestSuite() {
    dir = new Dir;
    db = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", db}, *dir).status, 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

TEST_F(MetaFileExport, PagesAndTheirIndex) {
  struct Case {
    const char* name;
    std::string prefix;  // --output, as given
    std::string folder;  // where the files land
  };
  std::filesystem::create_directory(dir->file("abs"));
  std::filesystem::create_directory(dir->file("paginas"));
  const Case cases[] = {
      {"absolute prefix", dir->file("abs/carta"), dir->file("abs")},
      {"prefix relative to the current folder", "paginas/carta", dir->file("paginas")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = koru2(options() + std::vector<std::string>{"--destination", "MetaFile", "--output", c.prefix,
                                                                "--preview", "close"},
                           *dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; 24 pages exported to " + c.prefix + "001.wmf ... with the index " +
                         c.prefix + ".wsy; not printed\n");

    std::string index = kFirstLine + "\r\n";
    std::vector<std::string> names = {"carta.wsy"};
    for (int k = 1; k <= 24; ++k) {
      index += page_name(c.prefix, k) + "\r\n";
      names.push_back(page_name("carta", k));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(read_file(c.folder + "/carta.wsy"), index);
    EXPECT_EQ(Dir::names_in(c.folder), names);  // pages and index only: no PDF
  }
  // The preview was closed: nothing printed, not even into the default print file.
  EXPECT_FALSE(exists(dir->file("cartas.pdf")));
  EXPECT_EQ(kFirstLine.size(), 76u);
}

TEST_F(MetaFileExport, ASecondRunReplacesTheIndex) {
  for (int run = 0; run < 2; ++run) {
    const Result r = koru2(options() + std::vector<std::string>{"--destination", "MetaFile", "--output", "carta",
                                                                "--preview", "close"},
                           *dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const auto index = lines(read_file(dir->file("carta.wsy")));
  ASSERT_EQ(index.size(), 25u);
  EXPECT_EQ(index[0], kFirstLine + "\r");
  EXPECT_EQ(index[24], "carta024.wmf\r");
}

// Every exported page opens in an independent reader without a warning, is a placeable
// metafile of the letter's paper at 1000 units to the inch, and shows the same characters as
// the same page printed to a PDF.
TEST_F(MetaFileExport, EveryPageOpensInAnIndependentReaderAndShowsTheLettersTexts) {
  std::filesystem::create_directory(dir->file("wmf"));
  ASSERT_EQ(koru2(options() + std::vector<std::string>{"--destination", "MetaFile", "--output", "wmf/carta",
                                                       "--preview", "close"},
                  *dir)
                .status,
            0);
  ASSERT_EQ(koru2(options() + std::vector<std::string>{"--destination", "Disco", "--output", "impresas.pdf"}, *dir).status, 0);
  const auto printed = pdf_pages(dir->file("impresas.pdf"), *dir);
  ASSERT_EQ(printed.size(), 24u);
  int letters = 0;
  for (int k = 1; k <= 24; ++k) {
    SCOPED_TRACE("page " + std::to_string(k));
    const std::string wmf = dir->file(page_name("wmf/carta", k)), svg = dir->file("page.svg");
    const std::string bytes = read_file(wmf);
    ASSERT_GT(bytes.size(), 22u);
    EXPECT_EQ(u32(bytes, 0), 0x9AC6CDD7u);  // placeable header
    EXPECT_EQ(s16(bytes, 6), 0);
    EXPECT_EQ(s16(bytes, 8), 0);
    EXPECT_EQ(s16(bytes, 10), 8500);
    EXPECT_EQ(s16(bytes, 12), 11000);
    EXPECT_EQ(s16(bytes, 14), 1000);

    const Result r = run({"wmf2svg", "--inline", "-o", svg, wmf}, *dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string text = svg_text(read_file(svg));
    EXPECT_EQ(characters(text), characters(printed[k - 1]));
    if (k == 1) {
      for (const char* part : {"Industrias del Norte S.A.S.", "900.123.456-7", "Restrepo Gómez Juan Carlos", "1001",
                               "Finanzas y contabilidad", "14.03.2023", "02.07.2024", "4,200,000", "Sueldo básico",
                               "2,936,900", "Recibi Conforme", "Area : Finanzas,Depto : Contabilidad"})
        EXPECT_THAT(text, HasSubstr(part)) << part << "\n" << text;
    }
    if (contains(text, "Señor(a) :")) {
      ++letters;
      EXPECT_THAT(text, HasSubstr("Medellín,"));
      EXPECT_THAT(text, HasSubstr("Julio12 de 2024"));
      EXPECT_THAT(text, HasSubstr("Periodo de Causación :"));
      EXPECT_THAT(text, HasSubstr("Dias Habiles :"));
    } else {
      EXPECT_THAT(text, HasSubstr("Total ...."));  // the long letter's second page
    }
  }
  EXPECT_EQ(letters, 23);
}

// The first bitmap of a page file as a BMP file: the device-independent bitmap of its first
// StretchDIB record behind a file header.
std::string first_bitmap_as_bmp(const std::string& wmf) {
  std::size_t at = 22 + 18;  // the placeable header and the standard one
  while (at + 6 <= wmf.size()) {
    const std::size_t size = static_cast<std::size_t>(u32(wmf, at)) * 2;
    const int function = s16(wmf, at + 4) & 0xFFFF;
    if (size < 6 || at + size > wmf.size()) break;
    if (function == 0x0F43) {
      const std::string dib = wmf.substr(at + 6 + 22, size - 6 - 22);
      const int bits = s16(dib, 14);
      std::uint32_t colours = u32(dib, 32);
      if (colours == 0 && bits <= 8) colours = 1u << bits;
      std::string bmp = "BM";
      auto put32 = [&bmp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
      };
      put32(static_cast<std::uint32_t>(14 + dib.size()));
      put32(0);
      put32(14 + u32(dib, 0) + colours * 4);
      return bmp + dib;
    }
    at += size;
  }
  return {};
}

// Exported pages are for other programs: LibreOffice shows the logo of a page and ImageMagick
// reads its bitmap (both lose it when the bitmap is run-length encoded). ImageMagick draws a
// page's text a character at a time, slowly: it is given the page's bitmap alone.
TEST_F(MetaFileExport, OtherProgramsShowTheLogoOfAnExportedPage) {
  std::filesystem::create_directory(dir->file("otros"));
  ASSERT_EQ(koru2(options() + std::vector<std::string>{"--destination", "MetaFile", "--output", "otros/carta",
                                                       "--preview", "close"},
                  *dir)
                .status,
            0);
  const std::string wmf = dir->file(page_name("otros/carta", 1));
  const std::string bmp = first_bitmap_as_bmp(read_file(wmf));
  ASSERT_FALSE(bmp.empty());
  write_file(dir->file("logo.bmp"), bmp);
  const Result magick = run({"convert", "logo.bmp", "-depth", "8", "ppm:magick.ppm"}, *dir);
  ASSERT_EQ(magick.status, 0) << magick.err;
  EXPECT_EQ(magick.err, "");
  const Rgb im = read_ppm(read_file(dir->file("magick.ppm")));
  ASSERT_GT(im.width, 0);
  EXPECT_GT(im.coloured(0, 0, im.width, im.height), im.width * im.height / 10);

  // LibreOffice starts slowly: one page, once.
  const Result office = run({"soffice", "-env:UserInstallation=file://" + dir->file("office-profile"), "--headless",
                             "--convert-to", "png", "--outdir", dir->file("office"), wmf},
                            *dir);
  ASSERT_EQ(office.status, 0) << office.err;
  const Result png = run({"convert", dir->file("office/carta001.png"), "-depth", "8", "ppm:office.ppm"}, *dir);
  ASSERT_EQ(png.status, 0) << png.err;
  const Rgb lo = read_ppm(read_file(dir->file("office.ppm")));
  ASSERT_GT(lo.width, 0);
  // The demo's logo is 1 by 0.9 inch; LibreOffice puts the page on A4.
  const double per_inch = lo.width / 8.27;
  EXPECT_GT(lo.coloured(0, 0, lo.width, lo.height), static_cast<int>(0.9 * per_inch * per_inch / 10));
}

}  // namespace
}  // namespace koru2::e2e
