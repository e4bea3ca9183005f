/*
 * Plays recorded page files into PDF, PostScript and PNG and examines the results from outside,
 * with the pdf command-line tools and cairo's own PNG reader. The fixture writes sample pages into
 * a temporary folder; play_pages then takes a list of them with a format, an output name and a
 * number of copies, while render_page_file takes one page and picks the format from the extension.
 * The failure tests compare the folder's listing before and after, so page files have to be
 * written before the first listing is taken.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/matchers.h"
#include "platform/files/file_service.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

// A fresh temporary folder and text metrics for each test. The metrics serve twice for a page, to
// lay it out and to write it as a metafile.
class Output : public ::testing::Test {
 protected:
  // Writes the sample page (of the given size) as a page file and answers its name.
  std::string page_file(const std::string& name, std::int32_t w = 8500, std::int32_t h = 11000) {
    const std::string path = dir_.file(name);
    // Sizes are in thousandths of an inch: 8500 x 11000 is 8.5 x 11 inches, which the tests below
    // meet again as 612 x 792 points or 816 x 1056 pixels.
    test::write_file(path, write_wmf(test::sample_page(*metrics_, w, h), *metrics_));
    return path;
  }
  test::ToolResult tool(const std::string& command) { return test::run_tool(dir_, command); }
  bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  test::TempDir dir_;
  std::unique_ptr<TextMetrics> metrics_ = make_pango_metrics();
};

TEST_F(Output, PdfTextIsExtractableAndFontsEmbedded) {
  const std::string pdf = dir_.file("cartas.pdf");
  std::string error;
  ASSERT_TRUE(play_pages({page_file("p1.wmf")}, OutputFormat::Pdf, pdf, 1, error)) << error;
  EXPECT_EQ(error, "");
  // The final dash sends the text to standard output, where the test picks it up.
  auto text = tool("pdftotext -layout '" + pdf + "' -");
  ASSERT_EQ(text.status, 0) << text.err;
  for (const auto& s : test::kSampleTexts)
    EXPECT_THAT(text.out, HasSubstr(s.utf8)) << s.utf8;

  auto fonts = tool("pdffonts '" + pdf + "'");
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  // name, type (one or more words), encoding, emb, sub, uni, object, generation
  static const std::regex row(R"(^(\S+)\s+.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  int rows = 0;
  bool regular = false, bold = false;
  std::istringstream lines(fonts.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Skips the heading and the line of dashes, which do not end in the two numbers of a font row.
    if (!std::regex_match(line, m, row)) continue;
    ++rows;
    // The second group is the emb column: the font's data is inside the file, so the page looks
    // the same where the font is not installed.
    EXPECT_EQ(m[2], "yes") << line;
    // Searched for inside the name, since an embedded subset carries a prefix of six letters and a
    // plus sign.
    regular = regular || m[1].str().find("LiberationSans") != std::string::npos;
    bold = bold || m[1].str().find("LiberationSans-Bold") != std::string::npos;
  }
  EXPECT_GE(rows, 2) << fonts.out;
  EXPECT_TRUE(regular) << fonts.out;
  EXPECT_TRUE(bold) << fonts.out;
}

struct SizeCase {
  const char* name;
  std::int32_t width, height;
  const char* page_size;  // as pdfinfo prints it
};

TEST_F(Output, PageSizeComesFromTheFrame) {
  const SizeCase cases[] = {
      {"portrait", 8500, 11000, "612 x 792 pts"},
      {"landscape", 11000, 8500, "792 x 612 pts"},
  };
  for (const auto& c : cases) {
    const std::string pdf = dir_.file(std::string(c.name) + ".pdf");
    std::string error;
    ASSERT_TRUE(play_pages({page_file(std::string(c.name) + ".wmf", c.width, c.height)},
                           OutputFormat::Pdf, pdf, 1, error))
        << error;
    auto info = tool("pdfinfo '" + pdf + "'");
    EXPECT_THAT(info.out, HasSubstr(c.page_size)) << c.name << "\n" << info.out;
  }
}

TEST_F(Output, CopiesRepeatTheWholeSet) {
  const std::string pdf = dir_.file("copies.pdf");
  std::string error;
  // Two pages in three copies give six. They differ in orientation so that the order shows in the
  // page sizes.
  ASSERT_TRUE(play_pages({page_file("a.wmf"), page_file("b.wmf", 11000, 8500)}, OutputFormat::Pdf,
                         pdf, 3, error))
      << error;
  auto info = tool("pdfinfo -f 1 -l 6 '" + pdf + "'");
  EXPECT_THAT(info.out, HasSubstr("Pages:           6"));
  // The set repeats in order: portrait, landscape, portrait, ...
  EXPECT_THAT(info.out, HasSubstr("Page    1 size:  612 x 792"));
  // Were each page repeated on its own instead of the set, page 2 would be portrait and page 5
  // landscape.
  EXPECT_THAT(info.out, HasSubstr("Page    2 size:  792 x 612"));
  EXPECT_THAT(info.out, HasSubstr("Page    5 size:  612 x 792"));
  // The logo is embedded once, however many pages show it: every row names one object.
  auto images = tool("pdfimages -list '" + pdf + "'");
  std::istringstream rows(images.out);
  std::set<std::string> objects;
  int shown = 0;
  for (std::string line; std::getline(rows, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // Drops the heading, the dashes and rows of another type, such as the soft masks of
    // transparent images. The size check also keeps f[10], the object number, within the row.
    if (f.size() < 12 || f[2] != "image") continue;
    ++shown;
    objects.insert(f[10]);
  }
  // Six rows because each page shows the logo; the single object number shows that they share one
  // stored image.
  EXPECT_EQ(shown, 6) << images.out;
  EXPECT_EQ(objects.size(), 1u) << images.out;
}

TEST_F(Output, PostScript) {
  const std::string ps = dir_.file("cartas.ps");
  std::string error;
  ASSERT_TRUE(play_pages({page_file("p.wmf")}, OutputFormat::PostScript, ps, 2, error)) << error;
  const std::string bytes = test::read_file(ps);
  EXPECT_EQ(bytes.substr(0, 4), "%!PS");
  // One page in two copies: copies are written out as pages here too, not left to the printer.
  EXPECT_THAT(bytes, HasSubstr("%%Pages: 2"));
}

TEST_F(Output, PngHasThePageSizeAndIsNotBlank) {
  struct Case {
    int dpi;
    int width, height;
  };
  const std::string wmf = page_file("p.wmf");
  // The pixel size is inches times dpi: 8.5 x 11 at 96 gives 816 x 1056, at 50 it gives 425 x 550.
  for (const Case c : {Case{96, 816, 1056}, Case{50, 425, 550}}) {
    // The capital extension makes sure that the format is chosen without regard to letter case.
    const std::string png = dir_.file("page" + std::to_string(c.dpi) + ".PNG");
    std::string error;
    ASSERT_TRUE(render_page_file(wmf, png, error, c.dpi)) << error;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows are stepped by the stride cairo reports, which may be more than four bytes times the
    // width.
    const int stride = cairo_image_surface_get_stride(s);
    long dark = 0, red = 0;
    for (int y = 0; y < c.height; ++y) {
      // Cairo keeps a pixel as one 32-bit number in the machine's byte order, so colours are taken
      // out by shifts and not by byte position.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
        if (r < 128 && g < 128 && b < 128) ++dark;
        // Loose bounds let the logo's edge pixels vary. At 96 dpi about 8294 red pixels are
        // expected, at 50 dpi 2250, each within a tenth.
        if (r > 150 && g < 80 && b < 80) ++red;
      }
    }
    cairo_surface_destroy(s);
    EXPECT_GT(dark, 50) << "text";
    // The logo box: one inch by 0.9 inch.
    EXPECT_NEAR(red, c.dpi * 0.9 * c.dpi, c.dpi * 0.9 * c.dpi * 0.1) << "logo";
  }
}

TEST_F(Output, RenderPageFileChoosesByExtension) {
  const std::string wmf = page_file("p.wmf");
  std::string error;
  ASSERT_TRUE(render_page_file(wmf, dir_.file("one.pdf"), error)) << error;
  EXPECT_EQ(test::read_file(dir_.file("one.pdf")).substr(0, 5), "%PDF-");
  // An extension with no format is an error that names the file, and nothing may be created under
  // that name.
  EXPECT_FALSE(render_page_file(wmf, dir_.file("one.txt"), error));
  EXPECT_THAT(error, HasSubstr("one.txt"));
  EXPECT_FALSE(exists(dir_.file("one.txt")));
}

// A fault hook that lets a number of writes through and fails the rest. The context points to the
// count: with 3, three writes pass and the fourth and later ones fail; with 0 the first one fails.
// Other operations, and files without "out." in their name, go ahead untouched.
int fail_writes(FileOp op, std::string_view name, void* context) {
  auto* after = static_cast<int*>(context);
  if (op != FileOp::Write || name.find("out.") == std::string_view::npos) return 0;
  return (*after)-- > 0 ? 0 : kFileWriteFault;
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  // A directory is read in no fixed order, so the names are sorted to make two listings
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Output, AFailedWriteLeavesNothing) {
  const std::string wmf = page_file("p.wmf");
  struct Case {
    const char* name;
    OutputFormat format;
    int writes_before_failure;
  };
  const Case cases[] = {
      {"pdf_at_once", OutputFormat::Pdf, 0},
      {"pdf_midway", OutputFormat::Pdf, 3},
      {"ps_midway", OutputFormat::PostScript, 5},
      {"png_at_once", OutputFormat::Png, 0},
  };
  const auto before = listing(dir_.path);
  for (const auto& c : cases) {
    // A copy for this row, because the hook counts it down.
    int after = c.writes_before_failure;
    set_file_fault_hook(&fail_writes, &after);
    // The same name serves for all formats: play_pages goes by the format it is given and not by
    // the extension.
    const std::string out = dir_.file("out.pdf");
    std::string error;
    EXPECT_FALSE(play_pages({wmf}, c.format, out, 1, error)) << c.name;
    // Removed before the checks and before the row ends, as the hook still points to this row's
    // counter.
    set_file_fault_hook(nullptr, nullptr);
    EXPECT_EQ(error, out + ": cannot write: write fault") << c.name;
    // Comparing the whole listing also catches a leftover under a temporary name, which a look for
    // out.pdf alone would miss.
    EXPECT_EQ(listing(dir_.path), before) << c.name;
  }
}

TEST_F(Output, FailuresNameTheFileAndTheCause) {
  const std::string wmf = page_file("p.wmf");
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::string out;
    std::string error;
  };
  // Kept in variables because the expected messages repeat the full path. In the missing_page row
  // the first page is good, so the failure comes with a page already accepted, and still no output
  // may remain.
  const std::string missing = dir_.file("missing.wmf");
  const std::string no_folder = dir_.file("no/such/folder/out.pdf");
  const Case cases[] = {
      {"missing_folder", {wmf}, no_folder, no_folder + ": cannot write: No such file or directory"},
      {"missing_page",
       {wmf, missing},
       dir_.file("x.pdf"),
       missing + ": cannot read the page: No such file or directory"},
      {"folder_as_page",
       {dir_.path},
       dir_.file("x.pdf"),
       dir_.path + ": cannot read the page: is a folder"},
      {"no_pages", {}, dir_.file("x.pdf"), dir_.file("x.pdf") + ": no pages to print"},
      {"png_of_two",
       {wmf, wmf},
       dir_.file("x.png"),
       dir_.file("x.png") + ": an image holds one page, 2 were given"},
  };
  const auto before = listing(dir_.path);
  for (const auto& c : cases) {
    // A new string for each row, so a message from the row before cannot satisfy the check.
    std::string error;
    const auto format = c.out.ends_with(".png") ? OutputFormat::Png : OutputFormat::Pdf;
    EXPECT_FALSE(play_pages(c.pages, format, c.out, 1, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(listing(dir_.path), before) << c.name;
  }
}

// The output may be replaced only once the new one is complete: here the page cannot be read, and
// the old bytes must still be there.
TEST_F(Output, AnEarlierFileStaysWhenTheNewOneFails) {
  const std::string out = dir_.file("out.pdf");
  test::write_file(out, "earlier");
  std::string error;
  EXPECT_FALSE(play_pages({dir_.file("missing.wmf")}, OutputFormat::Pdf, out, 1, error));
  EXPECT_EQ(test::read_file(out), "earlier");
}

}  // namespace
}  // namespace koru2
