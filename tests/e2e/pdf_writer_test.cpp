// The demo printed to a PDF by the PDF writer, against the same pages drawn into a PDF by
// cairo and pango (the renderer's reference): the same text, every word where the reference
// puts it, the pages looking the same; the fonts and the logo embedded once; a bookmark a
// letter, the document's title, subject, author and date; the same bytes from two runs. A face
// that lacks some of the letters' characters: each is shown in the face the renderer takes it
// from, embedded as a font of its own, and the readers say nothing of it.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "common/matchers.h"
#include "e2e/e2e.h"
#include "platform/render/output.h"

namespace koru2::e2e {
namespace {

struct Word {
  std::string text;
  double x0, y0, x1, y1;
  int page;
};

// The words of a PDF with their boxes, as pdftotext finds them.
std::vector<Word> pdf_words(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Word> words;
  static const std::regex word(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  int page = 0;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      ++page;
      continue;
    }
    words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
  }
  return words;
}

// A grey page image read from the binary PGM that pdftoppm writes.
struct Gray {
  int width = 0, height = 0;
  std::string pixels;
};

Gray read_pgm(const std::string& path) {
  Gray g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P5") << path;
  EXPECT_EQ(maxval, 255) << path;
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(g.pixels.data(), static_cast<std::streamsize>(g.pixels.size()));
  return g;
}

// Per page, the share of pixels whose grey differs by more than a quarter of the scale.
std::vector<double> differing_share(const std::string& a_pdf, const std::string& b_pdf, const Dir& dir) {
  EXPECT_EQ(run({"pdftoppm", "-r", "100", "-gray", a_pdf, "a"}, dir).status, 0);
  EXPECT_EQ(run({"pdftoppm", "-r", "100", "-gray", b_pdf, "b"}, dir).status, 0);
  std::vector<double> shares;
  for (int page = 1;; ++page) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d.pgm", page);
    if (!exists(dir.file(std::string("a") + suffix))) break;
    const Gray a = read_pgm(dir.file(std::string("a") + suffix));
    const Gray b = read_pgm(dir.file(std::string("b") + suffix));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) {
      shares.push_back(1.0);
      continue;
    }
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
      if (std::abs(static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i])) > 64) ++differ;
    shares.push_back(static_cast<double>(differ) / static_cast<double>(a.pixels.size()));
  }
  return shares;
}

// The outline as pdftohtml reads it: the page and the title of every entry.
std::vector<std::pair<int, std::string>> outline(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdftohtml", "-xml", "-stdout", "-i", "-q", pdf}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<int, std::string>> items;
  static const std::regex item(R"re(<item page="(\d+)">([^<]*)</item>)re");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), item); it != std::sregex_iterator(); ++it)
    items.emplace_back(std::stoi((*it)[1]), (*it)[2]);
  return items;
}

std::string pdfinfo(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdfinfo", "-isodates", pdf}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string info_field(const std::string& info, const std::string& name) {
  std::smatch m;
  return std::regex_search(info, m, std::regex("(?:^|\n)" + name + R"(:\s+(.*))")) ? m[1].str() : "(none)";
}

class PdfWriter : public ::testing::Test {
 protected:
  static inline Dir* dir = nullptr;
  static inline Db db;
  static inline std::vector<std::string> page_files;

  static std::vector<std::string> run_args(const std::string& date) {
    std::vector<std::string> period = demo_period();
    for (std::size_t i = 0; i + 1 < period.size(); ++i)
      if (period[i] == "--date") period[i + 1] = date;
    return std::vector<std::string>{"run", "--db", db.path, "--company", "Industrias Andinas S.A."} +
           period + std::vector<std::string>{"--criterion", "Area", "--trace", "trace.txt"};
  }

  static void SetUpTestSuite() {
    dir = new Dir;
    db.path = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", db.path}, *dir).status, 0);
    db.exec("UPDATE EMP SET NOMBRES = 'Juan Carlos 2º' WHERE EMPLEADO = '1001'");  // an ordinal sign
    std::filesystem::create_directory(dir->file("paginas"));
    ASSERT_EQ(koru2(run_args("2024-07-12") + std::vector<std::string>{"--destination", "MetaFile",
                                                                       "--output", "paginas/carta",
                                                                       "--preview", "close"},
                    *dir)
                  .status,
              0);
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "paginas/carta%03d.wmf", n);
      if (!exists(dir->file(name))) break;
      page_files.push_back(dir->file(name));
    }
    ASSERT_EQ(koru2(run_args("2024-07-12") + std::vector<std::string>{"--destination", "Disco",
                                                                       "--output", "cartas.pdf"},
                    *dir)
                  .status,
              0);
    std::string error;
    ASSERT_TRUE(play_pages(page_files, OutputFormat::CairoPdf, dir->file("reference.pdf"), 1, error)) << error;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

TEST_F(PdfWriter, TheTextIsTheReferencesAndSitsWhereTheReferencePutsIt) {
  ASSERT_GT(page_files.size(), 20u);
  EXPECT_EQ(run({"pdftotext", "-enc", "UTF-8", dir->file("cartas.pdf"), "-"}, *dir).out,
            run({"pdftotext", "-enc", "UTF-8", dir->file("reference.pdf"), "-"}, *dir).out);
  const std::vector<Word> got = pdf_words(dir->file("cartas.pdf"), *dir);
  const std::vector<Word> want = pdf_words(dir->file("reference.pdf"), *dir);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GT(got.size(), 1000u);
  double worst = 0;
  std::string worst_word;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].text, want[i].text) << "word " << i;
    ASSERT_EQ(got[i].page, want[i].page) << got[i].text;
    const double d = std::max({std::abs(got[i].x0 - want[i].x0), std::abs(got[i].y0 - want[i].y0),
                               std::abs(got[i].x1 - want[i].x1), std::abs(got[i].y1 - want[i].y1)});
    if (d > worst) {
      worst = d;
      worst_word = got[i].text + " on page " + std::to_string(got[i].page);
    }
  }
  EXPECT_LE(worst, 0.5) << worst_word;
  const std::string text = run({"pdftotext", "-enc", "UTF-8", dir->file("cartas.pdf"), "-"}, *dir).out;
  for (const char* accented : {"Señor(a)", "Muñoz", "Causación", "Juan Carlos 2º"})
    EXPECT_THAT(text, HasSubstr(accented)) << accented;
}

// At 100 dots per inch a glyph edge moved by a tenth of a point changes the grey of a few
// border pixels; a page whose text moved by a line, lost a word or lost its logo differs in
// well over one pixel in a hundred. Here no page may differ in more than 0.6 % of its pixels
// (the demo's pages differ in about 0.25 %).
TEST_F(PdfWriter, ThePagesLookLikeTheReferences) {
  const std::vector<double> shares = differing_share(dir->file("cartas.pdf"), dir->file("reference.pdf"), *dir);
  ASSERT_EQ(shares.size(), page_files.size());
  for (std::size_t i = 0; i < shares.size(); ++i) EXPECT_LT(shares[i], 0.006) << "page " << i + 1;
}

TEST_F(PdfWriter, FontsAreEmbeddedOnceAsSubsetsAndTheLogoOnce) {
  const Result fonts = run({"pdffonts", dir->file("cartas.pdf")}, *dir);
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  const std::vector<std::string> rows = lines(fonts.out);
  ASSERT_EQ(rows.size(), 4u) << fonts.out;  // two header lines, regular and bold
  for (std::size_t i = 2; i < rows.size(); ++i) {
    EXPECT_TRUE(std::regex_search(rows[i], std::regex(R"(^[A-Z]{6}\+LiberationSans(-Bold)? +TrueType +WinAnsi +yes +yes +yes )")))
        << rows[i];
  }
  // One image object for every page that shows the same logo: the logos the reference
  // shows, on the same pages.
  auto image_uses = [](const std::string& pdf) {
    const Result images = run({"pdfimages", "-list", pdf}, *dir);
    EXPECT_EQ(images.status, 0) << images.err;
    std::map<std::string, std::vector<int>> uses;  // object: pages
    static const std::regex row(R"(^\s*(\d+)\s+\d+\s+image\s+.*?\s(\d+)\s+0\s+\d+\s+\d+\s)");
    for (const std::string& line : lines(images.out)) {
      std::smatch m;
      if (std::regex_search(line, m, row)) uses[m[2]].push_back(std::stoi(m[1]));
    }
    std::vector<std::vector<int>> pages;
    for (auto& [object, on] : uses) pages.push_back(on);
    std::sort(pages.begin(), pages.end());
    return pages;
  };
  const auto uses = image_uses(dir->file("cartas.pdf"));
  EXPECT_EQ(uses, image_uses(dir->file("reference.pdf")));
  EXPECT_EQ(uses.size(), 2u);  // the demo's two divisions, each its logo
  // Every stream compressed: no page's drawing lies in the file as plain text.
  const std::string bytes = read_file(dir->file("cartas.pdf"));
  EXPECT_THAT(bytes, HasSubstr("/FlateDecode"));
  EXPECT_THAT(bytes, Not(HasSubstr("\nBT\n")));
  EXPECT_THAT(bytes, Not(HasSubstr(" Tf\n")));
}

TEST_F(PdfWriter, ABookmarkALetterAndTheDocumentsOwnData) {
  const auto items = outline(dir->file("cartas.pdf"), *dir);
  const std::vector<std::string> pages = pdf_pages(dir->file("cartas.pdf"), *dir);
  // Each letter begins on the page where its addressee is named.
  std::vector<int> first_pages;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (contains(pages[i], "Señor(a) :")) first_pages.push_back(static_cast<int>(i) + 1);
  ASSERT_EQ(items.size(), first_pages.size());
  ASSERT_GT(items.size(), 20u);
  static const std::regex title(R"((.+) — (\S+))");
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].first, first_pages[i]) << items[i].second;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(items[i].second, m, title)) << items[i].second;
    const std::string name = db.value("SELECT rtrim(APELLIDOS) || ' ' || rtrim(NOMBRES) FROM EMP WHERE EMPLEADO = '" +
                                      m[2].str() + "'");
    EXPECT_EQ(m[1].str(), name) << items[i].second;
    EXPECT_THAT(pages[static_cast<std::size_t>(items[i].first - 1)], HasSubstr(m[2].str())) << items[i].second;
  }
  const std::string info = pdfinfo(dir->file("cartas.pdf"), *dir);
  EXPECT_EQ(info_field(info, "Title"), "Cartas de vacaciones");
  EXPECT_EQ(info_field(info, "Author"), "Industrias Andinas S.A.");
  EXPECT_EQ(info_field(info, "Subject"), "Nómina Q 01, período 1 de 07/2024");
  EXPECT_EQ(info_field(info, "CreationDate"), "2024-07-12T00:00:00Z");
}

// The fonts of a PDF by name, without their subsets' tags, with whether each is embedded as
// a subset with its characters' Unicode values.
std::map<std::string, bool> font_names(const std::string& pdf, const Dir& dir) {
  const Result r = run({"pdffonts", pdf}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::map<std::string, bool> names;
  static const std::regex row(R"(^[A-Z]{6}\+(\S+) .* (yes|no) +(yes|no) +(yes|no) +\d+ +\d+$)");
  for (const std::string& line : lines(r.out)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) names[m[1]] = m[2] == "yes" && m[3] == "yes" && m[4] == "yes";
  }
  return names;
}

// A face without some characters of the letters: DejaVu Sans Light has neither the trade mark
// sign nor the bullet of the company's name; Droid Sans Fallback (a face for Chinese,
// Japanese and Korean) has no Latin letter at all. The renderer takes each such character
// from another face, and so does the PDF: the same faces as the renderer's own PDF of the
// pages, the same text at the same places, the same look, and not a word from the readers; a
// run in parts writes the same bytes as a run in one.
TEST(PdfWriterFallback, ACharacterTheFaceLacksIsShownInTheFaceTheRendererTakesItFrom) {
  struct Case {
    const char* font;
    const char* family;    // as fontconfig names the face
    const char* package;   // the Debian package that has it
    const char* fallback;  // a face the renderer takes characters from
  } cases[] = {
      {"DejaVu Sans Light,11", "DejaVu Sans Light", "fonts-dejavu-extra", "DejaVuSans"},
      {"Droid Sans Fallback,11", "Droid Sans Fallback", "fonts-droid-fallback", "DejaVuSans"},
      // A face of symbols: Greek letters at the Latin ones (glyphs of other names than the
      // encoding's), neither the trade mark sign nor the bullet.
      {"Standard Symbols PS,11", "Standard Symbols PS", "fonts-urw-base35", "DejaVuSans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    Dir dir;
    ASSERT_THAT(run({"fc-list", c.family, "family"}, dir).out, HasSubstr(c.family)) << "not installed: " << c.package;
    const Db db{dir.file("demo.db")};
    ASSERT_EQ(koru2({"demo", "--db", db.path}, dir).status, 0);
    db.exec("UPDATE DTS SET DESCRIPCION = 'Industrias del Norte™ • S.A.S.', "
            "EMPRESA = 'Industrias del Norte™ • S.A.S.' WHERE TABLA = 'CIAS' AND CODIGO = '01'");
    const std::vector<std::string> args = std::vector<std::string>{"run", "--db", db.path, "--font", c.font} +
                                          demo_period() + std::vector<std::string>{"--trace", "trace.txt"};
    std::filesystem::create_directory(dir.file("paginas"));
    ASSERT_EQ(koru2(args + std::vector<std::string>{"--destination", "MetaFile", "--output", "paginas/carta",
                                                    "--preview", "close"},
                    dir)
                  .status,
              0);
    std::vector<std::string> pages;  // ten or more, as pdftoppm names their pictures "-01", …
    for (int n = 1; n <= 12; ++n) pages.push_back(dir.file(fmt::format("paginas/carta{:03}.wmf", n)));
    std::string error;
    ASSERT_TRUE(play_pages(pages, OutputFormat::CairoPdf, dir.file("reference.pdf"), 1, error)) << error;
    ASSERT_TRUE(play_pages(pages, OutputFormat::Pdf, dir.file("cartas.pdf"), 1, error)) << error;

    // Every face the renderer drew with (the reference leaves out a face it drew only blanks
    // with), each embedded as a subset with its characters' values.
    const std::map<std::string, bool> fonts = font_names(dir.file("cartas.pdf"), dir);
    EXPECT_TRUE(fonts.contains(c.fallback)) << "the fonts: " << run({"pdffonts", "cartas.pdf"}, dir).out;
    for (const auto& [name, whole] : font_names(dir.file("reference.pdf"), dir)) EXPECT_TRUE(fonts.contains(name)) << name;
    for (const auto& [name, whole] : fonts) EXPECT_TRUE(whole) << name;

    const Result text = run({"pdftotext", "-layout", "-enc", "UTF-8", "cartas.pdf", "-"}, dir);
    EXPECT_EQ(text.err, "");
    for (const char* words : {"Industrias del Norte™ • S.A.S.", "Restrepo Gómez Juan Carlos"})
      EXPECT_THAT(text.out, HasSubstr(words)) << words << "\n" << text.out.substr(0, 400);
    // The same characters on each page, and the words at the same places (the PDF's come in
    // reading order, the reference's in the pages' order; where a face's widths bring two
    // texts together, pdftotext may cut the words otherwise).
    const std::vector<Word> got = pdf_words(dir.file("cartas.pdf"), dir);
    const std::vector<Word> want = pdf_words(dir.file("reference.pdf"), dir);
    auto characters = [](const std::vector<Word>& words) {
      std::map<int, std::string> on_page;
      for (const Word& w : words) on_page[w.page] += w.text;
      for (auto& [page, all] : on_page) std::sort(all.begin(), all.end());
      return on_page;
    };
    EXPECT_EQ(characters(got), characters(want));
    std::size_t placed = 0;
    for (const Word& g : got) {
      double nearest_one = 1e9;
      for (const Word& w : want)
        if (w.page == g.page && w.text == g.text)
          nearest_one = std::min(nearest_one, std::max({std::abs(g.x0 - w.x0), std::abs(g.y0 - w.y0),
                                                        std::abs(g.x1 - w.x1), std::abs(g.y1 - w.y1)}));
      if (nearest_one == 1e9) continue;
      ++placed;
      EXPECT_LE(nearest_one, 1.0) << g.text;  // in these faces a long text of the reference sits up to 0.8 point off its advances
    }
    EXPECT_GT(placed, got.size() * 95 / 100);
    const std::vector<double> shares = differing_share(dir.file("cartas.pdf"), dir.file("reference.pdf"), dir);
    EXPECT_EQ(shares.size(), pages.size());
    // These faces' long texts sit a little off the reference's (above): up to 0.8 % of a page's
    // pixels differ; a face whose glyphs went missing differs in about 3 %.
    for (double share : shares) EXPECT_LT(share, 0.012);

    const Result mupdf = run({"mutool", "draw", "-q", "-F", "txt", "-o", "mutool.txt", "cartas.pdf"}, dir);
    EXPECT_EQ(mupdf.status, 0);
    for (const std::string& line : lines(mupdf.out + mupdf.err))
      EXPECT_EQ(line, "warning: ICC support is not available");  // mupdf's own build, not the file
    EXPECT_THAT(read_file(dir.file("mutool.txt")), HasSubstr("Industrias del Norte™ • S.A.S."));
    const Result check = run({"qpdf", "--check", "cartas.pdf"}, dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    const Result raster = run({"pdftoppm", "-r", "20", "-f", "1", "-l", "1", "-gray", "cartas.pdf", "ver"}, dir);
    EXPECT_EQ(raster.status, 0);
    EXPECT_EQ(raster.err, "");

    // A run in parts takes the same faces: the same bytes as a run in one.
    const std::vector<std::string> print = {"--destination", "Disco", "--output"};
    ASSERT_EQ(koru2(args + print + std::vector<std::string>{"una.pdf", "--jobs", "1"}, dir).status, 0);
    ASSERT_EQ(koru2(args + print + std::vector<std::string>{"tres.pdf", "--jobs", "3"}, dir).status, 0);
    EXPECT_TRUE(read_file(dir.file("una.pdf")) == read_file(dir.file("tres.pdf")));
  }
}

TEST_F(PdfWriter, TheSameRunWritesTheSameBytesAndTheDateIsTheRuns) {
  const std::vector<std::string> disk = {"--destination", "Disco", "--output"};
  ASSERT_EQ(koru2(run_args("2024-07-12") + disk + std::vector<std::string>{"again.pdf"}, *dir).status, 0);
  ASSERT_EQ(koru2(run_args("2024-07-15") + disk + std::vector<std::string>{"later.pdf"}, *dir).status, 0);
  const std::string first = read_file(dir->file("cartas.pdf"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == read_file(dir->file("again.pdf")));
  EXPECT_EQ(info_field(pdfinfo(dir->file("later.pdf"), *dir), "CreationDate"), "2024-07-15T00:00:00Z");
}

TEST_F(PdfWriter, CopiesRepeatThePagesAndTheBookmarksPointAtTheFirstCopy) {
  ASSERT_EQ(koru2(run_args("2024-07-12") + std::vector<std::string>{"--destination", "Disco", "--output",
                                                                     "copias.pdf", "--copies", "2"},
                  *dir)
                .status,
            0);
  EXPECT_EQ(pdf_page_count(dir->file("copias.pdf"), *dir), 2 * static_cast<int>(page_files.size()));
  const std::vector<std::string> pages = pdf_pages(dir->file("copias.pdf"), *dir);
  ASSERT_EQ(pages.size(), 2 * page_files.size());
  for (std::size_t i = 0; i < page_files.size(); ++i) EXPECT_EQ(pages[i], pages[i + page_files.size()]);
  EXPECT_EQ(outline(dir->file("copias.pdf"), *dir), outline(dir->file("cartas.pdf"), *dir));
}

}  // namespace
}  // namespace koru2::e2e
