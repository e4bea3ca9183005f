// Pages prepared for the PDF as they are made, in folders of their own as the parts of a run
// make them, give the PDF that playing the same pages gives: the same bytes whether the writer
// joins the prepared pages or, when the parts' fonts or images would take other names, plays
// them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/output.h"
#include "platform/render/page_pictures.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

namespace fs = std::filesystem;

class TmpdirScope {
 public:
  explicit TmpdirScope(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirScope() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// A page of texts in the faces named (bold when the face ends in '*'), with a logo of the
// colour `logo` (none when 0).
struct PageShape {
  std::vector<const char*> faces;
  std::uint8_t logo = 0;
};

Page page_of(TextMetrics& metrics, const PageShape& shape, int number) {
  Page page;
  page.number = number;
  if (shape.logo) {
    ImageItem logo;
    logo.x = 688;
    logo.y = 198;
    logo.width = 1000;
    logo.height = 900;
    logo.path = "logo.png";
    logo.bitmap = test::solid_bitmap(40, 36, shape.logo, 30, 30);
    page.items.emplace_back(logo);
  }
  std::int32_t y = 1200;
  for (std::string face : shape.faces) {
    const bool bold = !face.empty() && face.back() == '*';
    if (bold) face.pop_back();
    TextItem t = test::text_item(521, y, "Se\xF1or(a) : GARC\xCD" "A P\xC9REZ " + std::to_string(number) + " \x80", bold);
    t.font.face = face;
    t.width = metrics.width(t.font, t.text);
    page.items.emplace_back(t);
    y += 300;
  }
  return page;
}

struct Case {
  const char* name;
  std::vector<std::vector<PageShape>> parts;  // each part's pages
  bool joined;                                // the writer joins the prepared pages
  int first = 0, count = -1, copies = 1;      // the pages printed
};

const std::vector<PageShape> kLetters = {{{"Arial", "Arial*"}, 200}, {{"Arial", "Times New Roman"}, 200},
                                        {{"Arial*"}, 200}};

const Case kCases[] = {
    {"the same fonts and logo in every part", {kLetters, kLetters, kLetters}, true},
    {"the first pages, twice over", {kLetters, kLetters}, true, 0, 4, 2},
    {"pages from a later one, whose fonts come in another order", {kLetters, kLetters}, false, 1, 4},
    {"a later part's first font is new", {kLetters, {{{"Courier New", "Arial"}, 200}, {{"Arial*"}, 200}}}, false},
    {"a later part's logo is another", {kLetters, {{{"Arial"}, 90}, {{"Arial"}, 200}}}, false},
    {"the first part without a logo", {{{{"Arial"}, 0}}, kLetters}, true},
};

class PreparedPdf : public ::testing::TestWithParam<Case> {};

TEST_P(PreparedPdf, TheSameBytesAsThePagesPlayed) {
  const Case& c = GetParam();
  auto metrics = make_pango_metrics();
  test::TempDir base;
  TmpdirScope scope(base.path);
  std::vector<std::string> pdfs;
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "played");
    std::vector<std::unique_ptr<PageFolder>> folders;
    std::vector<std::vector<std::string>> queues(c.parts.size());
    std::vector<std::unique_ptr<MetafilePageSink>> sinks;
    std::string error;
    for (std::size_t p = 0; p < c.parts.size(); ++p) {
      folders.push_back(std::make_unique<PageFolder>());
      ASSERT_TRUE(folders.back()->keep_pages_in_spool(error)) << error;
      if (prepared) folders.back()->prepare_pdf_pages();
      sinks.push_back(std::make_unique<MetafilePageSink>(*folders.back(), queues[p], *metrics));
      int n = 0;
      for (const PageShape& shape : c.parts[p]) sinks.back()->page_finished(page_of(*metrics, shape, ++n));
    }
    std::vector<std::string> queue;
    for (const auto& q : queues) queue.insert(queue.end(), q.begin(), q.end());
    const std::size_t count = c.count < 0 ? queue.size() : static_cast<std::size_t>(c.count);
    queue = {queue.begin() + c.first, queue.begin() + c.first + static_cast<std::ptrdiff_t>(count)};
    PrintDocument doc;
    doc.title = "Cartas de vacaciones";
    for (std::size_t i = 0; i < queue.size(); i += 2) {
      PrintBookmark mark;
      mark.page = static_cast<int>(i);
      mark.title = "Carta " + std::to_string(i);
      doc.bookmarks.push_back(mark);
    }
    // Joined pages are never read again: with their pictures gone, the PDF is still written.
    if (prepared && c.joined)
      for (const auto& f : folders) fs::resize_file(f->path() + "/pages.spool", 0);
    const std::string out = base.file("out.pdf");
    ASSERT_TRUE(play_queued_pages(queue, OutputFormat::Pdf, out, c.copies, error, doc)) << error;
    pdfs.push_back(test::read_file(out));
    fs::remove(out);
  }
  ASSERT_EQ(pdfs.size(), 2u);
  EXPECT_FALSE(pdfs[0].empty());
  EXPECT_TRUE(pdfs[0] == pdfs[1]);
  EXPECT_TRUE(fs::is_empty(base.path));
}

INSTANTIATE_TEST_SUITE_P(Render, PreparedPdf, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace koru2
