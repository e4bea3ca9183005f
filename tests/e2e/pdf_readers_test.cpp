// The demo's PDF as other programs read it: the text that mupdf, pypdf and pdf.js copy out of
// each page, in the order of the page's content, is the text poppler reads off the page by
// its layout, word for word.
#include <sstream>

#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A reader's text of every page, the pages apart at form feeds.
std::vector<std::vector<std::string>> page_words(const std::string& text) {
  std::vector<std::vector<std::string>> pages;
  std::size_t at = 0;
  for (std::size_t ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
    pages.push_back(words(text.substr(at, ff - at)));
  return pages;
}

constexpr const char* kPypdf = R"(import sys, pypdf
for page in pypdf.PdfReader(sys.argv[1]).pages:
    sys.stdout.write(page.extract_text() + '\f')
)";

constexpr const char* kPdfjs = R"(const pdfjs = require('pdfjs-dist/legacy/build/pdf.js');
const fs = require('fs');
(async () => {
  const doc = await pdfjs.getDocument({data: new Uint8Array(fs.readFileSync(process.argv[2])),
                                       verbosity: 0}).promise;
  let out = '';
  for (let p = 1; p <= doc.numPages; ++p) {
    const content = await (await doc.getPage(p)).getTextContent();
    out += content.items.map(i => i.str + (i.hasEOL ? '\n' : ' ')).join('') + '\f';
  }
  fs.writeFileSync(process.argv[3], out);
})().catch(e => { console.error(String(e)); process.exit(1); });
)";

class PdfReaders : public ::testing::Test {
 protected:
  static inline Dir* dir = nullptr;
  static inline std::string pdf;

  static void SetUpTestSuite() {
    dir = new Dir;
    const std::string db = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", db}, *dir).status, 0);
    pdf = dir->file("cartas.pdf");
    ASSERT_EQ(koru2(std::vector<std::string>{"run", "--db", db} + demo_period() +
                        std::vector<std::string>{"--destination", "Disco", "--output", pdf,
                                                 "--trace", "trace.txt"},
                    *dir)
                  .status,
              0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  static std::vector<std::vector<std::string>> poppler_layout() {
    const Result r = run({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}, *dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return page_words(r.out);
  }

  static void expect_same_words(const std::string& reader,
                                const std::vector<std::vector<std::string>>& got) {
    const auto want = poppler_layout();
    ASSERT_GT(want.size(), 20u);
    ASSERT_EQ(got.size(), want.size()) << reader;
    for (std::size_t p = 0; p < want.size(); ++p) {
      EXPECT_EQ(got[p], want[p]) << reader << ", page " << p + 1;
    }
  }
};

TEST_F(PdfReaders, MupdfCopiesTheTextInReadingOrder) {
  const Result r = run({"mutool", "draw", "-q", "-F", "txt", "-o", "mutool.txt", pdf}, *dir);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_words("mutool", page_words(read_file(dir->file("mutool.txt"))));
}

TEST_F(PdfReaders, PypdfCopiesTheTextInReadingOrder) {
  write_file(dir->file("pypdf_text.py"), kPypdf);
  const Result r = run({"/usr/bin/python3", "pypdf_text.py", pdf}, *dir);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_words("pypdf", page_words(r.out));
}

// pdf.js comes from npm: it is checked where node finds it (NODE_PATH), and skipped otherwise.
TEST_F(PdfReaders, PdfjsCopiesTheTextInReadingOrder) {
  write_file(dir->file("pdfjs_text.js"), kPdfjs);
  if (run({"node", "-e", "require.resolve('pdfjs-dist/legacy/build/pdf.js')"}, *dir).status != 0)
    GTEST_SKIP() << "pdf.js (npm pdfjs-dist) is not where node looks for it; set NODE_PATH to check it";
  const Result r = run({"node", "pdfjs_text.js", pdf, "pdfjs.txt"}, *dir);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_words("pdf.js", page_words(read_file(dir->file("pdfjs.txt"))));
}

}  // namespace
}  // namespace koru2::e2e
