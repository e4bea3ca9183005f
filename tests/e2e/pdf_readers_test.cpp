// The demo's PDF as other programs read it: the text that mupdf, pypdf and pdf.js copy out of
// each page, in the order of the page's content, is the text poppler reads off the page by
// its layout, word for word; pikepdf finds the structure tree (a section a letter, paragraphs,
// the concept lines as a table, the logo as a figure), the language, and the XMP metadata
// saying what the document information says. The PostScript print is as reproducible as the
// PDF, names its title and paper, and holds each logo once.
#include <algorithm>
#include <sstream>
#include <thread>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// Extraction with >> drops every run of blanks and line breaks, so readers that space or wrap a
// page differently still compare equal. It would swallow form feeds too, which is why page_words
// cuts the pages apart before calling it.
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
  // A page counts only once its closing form feed is found: "a b\fc\f" gives {a, b} and {c}, while
  // "a b\fc" loses the c. A blank page still yields an empty list, so page numbers stay aligned
  // between readers.
  for (std::size_t ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
    pages.push_back(words(text.substr(at, ff - at)));
  return pages;
}

// extract_text() returns no page mark of its own. The form feed written after each page, the last
// one included, is what page_words needs to keep that page.
constexpr const char* kPypdf = R"(import sys, pypdf
for page in pypdf.PdfReader(sys.argv[1]).pages:
    sys.stdout.write(page.extract_text() + '\f')
)";

// Items are joined with a space or, at a line's end, a line break, so a word that pdf.js hands
// over in two items counts as two words and fails the comparison. The catch turns a rejected
// promise into exit status 1, which the test checks before it reads the output file.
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

// What pikepdf finds of the tagged structure, one fact a line.
constexpr const char* kStructure = R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root
print('marked', bool(root.MarkInfo.Marked))
print('lang', str(root.Lang))
print('display-title', bool(root.ViewerPreferences.DisplayDocTitle))
doc = root.StructTreeRoot.K
print('top', str(doc.S))
roles = {}
mcids = 0
def walk(e, depth):
    global mcids
    roles[str(e.S)] = roles.get(str(e.S), 0) + 1
    if str(e.S) == '/Figure':
        print('alt', str(e.Alt))
    k = e.get('/K')
    if isinstance(k, int):
        mcids += 1
        return
    for c in k:
        if isinstance(c, pikepdf.Dictionary):
            if c.P.objgen != e.objgen:
                print('bad parent', str(c.S))
            walk(c, depth + 1)
        else:
            mcids += 1
for sect in doc.K:
    print('sect', str(sect.S), str(sect.T))
    walk(sect, 0)
for r in sorted(roles):
    print('role', r, roles[r])
# every marked content of every page has its element in the parent tree
tree = root.StructTreeRoot.ParentTree.Nums
listed = sum(len([x for x in tree[i + 1] if x is not None]) for i in range(0, len(tree), 2))
print('mcids', mcids, 'listed', listed)
meta = pdf.open_metadata()
print('xmp-title', meta.get('dc:title'))
print('xmp-creator', meta.get('dc:creator'))
print('xmp-description', meta.get('dc:description'))
print('xmp-date', meta.get('xmp:CreateDate'))
print('info-title', str(pdf.docinfo.Title))
print('info-author', str(pdf.docinfo.Author))
print('info-subject', str(pdf.docinfo.Subject))
)";

// The checklist of PDF/A-2b, item by item, as pikepdf reads the file: one line a failure.
constexpr const char* kArchival = R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
bad = []
root = pdf.Root
raw = open(sys.argv[1], 'rb').read(64)
if not raw.startswith(b'%PDF-1.') or not all(b > 127 for b in raw.split(b'\n')[1][1:5]):
    bad.append('header')
if '/ID' not in pdf.trailer:
    bad.append('no file identifier')
if pdf.is_encrypted:
    bad.append('encrypted')
meta = root.get('/Metadata')
if meta is None or '/Filter' in meta:
    bad.append('metadata missing or filtered')
xmp = pdf.open_metadata()
if xmp.get('pdfaid:part') != '2' or xmp.get('pdfaid:conformance') != 'B':
    bad.append('pdfaid %s %s' % (xmp.get('pdfaid:part'), xmp.get('pdfaid:conformance')))
info = pdf.docinfo
if str(info.get('/Title')) != xmp.get('dc:title'):
    bad.append('title differs')
if str(info.get('/Producer')) != xmp.get('pdf:Producer'):
    bad.append('producer differs')
if not str(info.get('/CreationDate')).startswith('D:' + xmp.get('xmp:CreateDate', '')[:10].replace('-', '')):
    bad.append('creation date differs')
intents = root.get('/OutputIntents')
if not intents or intents[0].S != '/GTS_PDFA1' or intents[0].DestOutputProfile.N != 3:
    bad.append('no sRGB output intent')
for key in ('/OpenAction', '/AA', '/Names', '/OCProperties'):
    if key in root:
        bad.append('catalog has ' + key)
for n, page in enumerate(pdf.pages):
    if '/Annots' in page or '/AA' in page or '/Group' in page:
        bad.append('page %d has annotations, actions or a transparency group' % (n + 1))
for obj in pdf.objects:
    if not isinstance(obj, pikepdf.Dictionary) and not isinstance(obj, pikepdf.Stream):
        continue
    if obj.get('/Subtype') == '/Image':
        if obj.get('/Interpolate'):
            bad.append('an image interpolates')
        if '/SMask' in obj or '/Alternates' in obj:
            bad.append('an image has a soft mask or alternates')
    if obj.get('/Type') == '/Font' and obj.get('/Subtype') != '/Type0':
        d = obj.get('/FontDescriptor')
        if d is None or not any(k in d for k in ('/FontFile', '/FontFile2', '/FontFile3')):
            bad.append('a font is not embedded: ' + str(obj.get('/BaseFont')))
    if obj.get('/S') in ('/JavaScript', '/Launch'):
        bad.append('an action')
for line in bad:
    print(line)
)";

// The suite prints the demo once and its tests read that one PDF. Tests that need other options or
// settings make a database in a Dir of their own, so the shared file stays as the set-up wrote it.
class PdfReaders : public ::testing::Test {
 protected:
  // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite. The static
  // helpers dereference it, so they work only between those two calls.
  static inline Dir* dir = nullptr;
  static inline std::string pdf;

  static void SetUpTestSuite() {
    dir = new Dir;
    const std::string db = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", db}, *dir).status, 0);
    // Kept as the path that file() gives, not as a bare name, because the archival test also
    // passes it to a program that it runs in another folder.
    pdf = dir->file("cartas.pdf");
    ASSERT_EQ(koru2(run_args(db) + std::vector<std::string>{"--output", pdf}, *dir).status, 0);
  }
  // The arguments that the suite's prints have in common; callers append the output and their own
  // options. With the same selection in each run, a difference between two files comes from the
  // added options. The trace has a relative name, so it lands in the folder of the run.
  static std::vector<std::string> run_args(const std::string& db) {
    return std::vector<std::string>{"run", "--db", db, "--company", "Industrias Andinas S.A."} + demo_period() +
           std::vector<std::string>{"--destination", "Disco", "--trace", "trace.txt"};
  }
  // The script goes into the shared folder whichever file is examined, so a test may pass a path
  // from its own Dir. A failing script is reported without stopping the test, and what it printed
  // so far is returned.
  static std::string structure(const std::string& file) {
    write_file(dir->file("structure.py"), kStructure);
    const Result r = run({"/usr/bin/python3", "structure.py", file}, *dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  static void TearDownTestSuite() {
    delete dir;
    // With --gtest_repeat the set-up runs again and assigns a new Dir.
    dir = nullptr;
  }

  static std::vector<std::vector<std::string>> poppler_layout() {
    // -layout places the words by their position on the page and not by the order of the content
    // stream. That makes this text an independent reference for the readers that follow the
    // content.
    const Result r = run({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}, *dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return page_words(r.out);
  }

  static void expect_same_words(const std::string& reader,
                                const std::vector<std::vector<std::string>>& got) {
    const auto want = poppler_layout();
    // Without a lower bound, two readers that both found no pages would agree and the test would
    // pass.
    ASSERT_GT(want.size(), 20u);
    // This has to be fatal: the loop below indexes got by the pages of want, and a shorter list
    // would be read past its end.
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
  // require.resolve finds the module without loading it. The probe runs in the folder that holds
  // the script, so both look the module up in the same places; a failure after the probe is
  // therefore a real one and not a missing package.
  if (run({"node", "-e", "require.resolve('pdfjs-dist/legacy/build/pdf.js')"}, *dir).status != 0)
    GTEST_SKIP() << "pdf.js (npm pdfjs-dist) is not where node looks for it; set NODE_PATH to check it";
  const Result r = run({"node", "pdfjs_text.js", pdf, "pdfjs.txt"}, *dir);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_words("pdf.js", page_words(read_file(dir->file("pdfjs.txt"))));
}

TEST_F(PdfReaders, TheStructureTreeHasASectionALetterItsLinesAndTheConceptTable) {
  const std::string found = structure(pdf);
  for (const char* fact : {"marked True\n", "lang es-CO\n", "display-title True\n", "top /Document\n",
                           "alt Industrias Andinas S.A.\n"})
    EXPECT_THAT(found, HasSubstr(fact)) << fact << "\n" << found;
  // The script prints this for each child whose /P entry does not point back to the element that
  // lists it.
  EXPECT_THAT(found, Not(HasSubstr("bad parent")));
  // One section a letter, titled as its bookmark.
  const std::vector<std::string> all = lines(found);
  // Only the lines printed for the document's direct children start this way; the totals start
  // with "role", so the /Sect total is not counted as one more section.
  const auto sections = std::count_if(all.begin(), all.end(), [](const std::string& l) {
    return l.starts_with("sect /Sect ");
  });
  EXPECT_EQ(sections, 23);
  EXPECT_THAT(found, HasSubstr("sect /Sect Restrepo G\u00F3mez Juan Carlos"));
  std::smatch m;
  for (const char* role : {"P", "Table", "TR", "TH", "TD", "Figure"}) {
    // A role is printed only if the walk met it, so a match means at least one such element. The
    // blank after the role keeps "P" from matching a longer name.
    EXPECT_TRUE(std::regex_search(found, m, std::regex(std::string("role /") + role + " (\\d+)"))) << role << found;
  }
  ASSERT_TRUE(std::regex_search(found, m, std::regex(R"(mcids (\d+) listed (\d+))")));
  // The first number counts the marked content reached by walking the tree down from the document,
  // the second the entries that are not null in the parent tree. Content registered on one side
  // alone makes them differ.
  EXPECT_EQ(m[1], m[2]);
  // More than 690 pieces over 23 letters, that is above 30 a letter on average, so a tree with
  // sections but hardly any content fails.
  EXPECT_GT(std::stoi(m[1]), 23 * 30);
  // The XMP metadata says what the document information says.
  EXPECT_THAT(found, HasLine("xmp-title Cartas de vacaciones"));
  EXPECT_THAT(found, HasLine("info-title Cartas de vacaciones"));
  // dc:creator is a list in XMP and Python prints it with brackets and quotes, while the author in
  // the document information is a plain string.
  EXPECT_THAT(found, HasLine("xmp-creator ['Industrias Andinas S.A.']"));
  EXPECT_THAT(found, HasLine("info-author Industrias Andinas S.A."));
  EXPECT_THAT(found, HasLine("xmp-description N\u00F3mina Q 01, per\u00EDodo 1 de 07/2024"));
  EXPECT_THAT(found, HasLine("xmp-date 2024-07-12T00:00:00Z"));
}

TEST_F(PdfReaders, PostScriptRunsAreReproducibleWithTheLogoOnceAndLetterPaper) {
  Dir own;
  const std::string db = own.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, own).status, 0);
  auto print = [&](const std::string& name, std::vector<std::string> more) {
    const std::string out = own.file(name);
    EXPECT_EQ(koru2(run_args(db) + std::vector<std::string>{"--driver", "PostScript", "--output", out} + more, own)
                  .status,
              0);
    return read_file(out);
  };
  const std::string first = print("a.ps", {});
  ASSERT_FALSE(first.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // another second of the clock
  // The file name differs as well as the second, so neither may appear in the output. Comparing
  // inside EXPECT_TRUE keeps a failure from dumping two whole PostScript files into the log.
  EXPECT_TRUE(first == print("b.ps", {}));
  EXPECT_THAT(first, HasLine("%%CreationDate: (D:20240712000000Z)"));
  EXPECT_THAT(first, HasLine("%%Title: Cartas de vacaciones"));
  EXPECT_THAT(first, HasLine("%%DocumentMedia: Letter 612 792 0 () ()"));
  auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The searches for "%%Page: " below rely on the colon and blank: they match neither "%%Pages:"
    // nor "%%PageOrientation:".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(first, "%%BeginResource: form"), 2u);  // the demo's two logos, each once
  EXPECT_GT(count(first, "/Form findresource execform"), 20u);
  const std::string landscape = print("c.ps", {"--landscape"});
  // Landscape does not swap the paper: it stays 612 by 792 points, 8.5 by 11 inches, and the
  // orientation of each page turns the content.
  EXPECT_THAT(landscape, HasLine("%%DocumentMedia: Letter 612 792 0 () ()"));
  EXPECT_EQ(count(landscape, "%%PageOrientation: Landscape"), count(landscape, "%%Page: "));
  EXPECT_EQ(count(landscape, "%%PageOrientation: Portrait"), 0u);
  // ghostscript reads both without a word.
  for (const char* name : {"a.ps", "c.ps"}) {
    // The nullpage device runs the whole program without drawing, and -q silences the banner, so
    // whatever is printed is a complaint.
    const Result gs = run({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", name}, own);
    EXPECT_EQ(gs.status, 0) << gs.err;
    EXPECT_EQ(gs.out + gs.err, "") << name;
  }
  // Each page tells the page device its orientation, once it differs: ghostscript shows the
  // landscape letter upright, as the landscape PDF of the same run is.
  EXPECT_EQ(count(landscape, "/Orientation 3 >> setpagedevice"), count(landscape, "%%Page: "));
  EXPECT_EQ(count(first, "/Orientation 0 >> setpagedevice"), count(first, "%%Page: "));
  ASSERT_EQ(koru2(run_args(db) + std::vector<std::string>{"--landscape", "--output", own.file("c.pdf")}, own).status, 0);
  for (const char* name : {"c.ps", "c.pdf"}) {
    const Result gs = run({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray", "-r20", "-dFirstPage=1",
                           "-dLastPage=1", std::string("-sOutputFile=") + name + ".png", name},
                          own);
    EXPECT_EQ(gs.status, 0) << gs.err;
  }
  const Result size = run({"identify", "-format", "%w %h", "c.ps.png"}, own);
  // At 20 dots an inch, 11 by 8.5 inches give 220 by 170 pixels; an upright page would give 170 by
  // 220.
  EXPECT_EQ(size.out, "220 170");
  const Result diff = run({"compare", "-metric", "RMSE", "c.ps.png", "c.pdf.png", "null:"}, own);
  std::smatch m;
  // compare writes its metric to stderr as an absolute value followed by the normalised one in
  // parentheses, and the pattern takes the latter, from 0 to 1. Its exit status is not checked
  // because it is nonzero for images that merely differ.
  ASSERT_TRUE(std::regex_search(diff.err, m, std::regex(R"(\(([0-9.e-]+)\))"))) << diff.err;
  EXPECT_LT(std::stod(m[1]), 0.05) << diff.err;  // upright; turned, the pages differ by far more
  // A half turn keeps the size at 220 by 170, so the size check cannot notice it. Measuring a page
  // turned on purpose shows that the limit of 0.05 above does tell upright from upside down.
  const Result turned = run({"convert", "c.pdf.png", "-rotate", "180", "c.turned.png"}, own);
  const Result far = run({"compare", "-metric", "RMSE", "c.ps.png", "c.turned.png", "null:"}, own);
  ASSERT_TRUE(std::regex_search(far.err, m, std::regex(R"(\(([0-9.e-]+)\))"))) << far.err;
  EXPECT_GT(std::stod(m[1]), 0.08) << far.err;
}

// --pdfa writes PDF/A-2b: the standard's checklist finds nothing, and ghostscript converting
// it to PDF/A-2 finds nothing to mend in its images.
TEST_F(PdfReaders, AnArchivalPdfPassesTheChecklist) {
  Dir own;
  const std::string db = own.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, own).status, 0);
  const std::string out = own.file("archivo.pdf");
  ASSERT_EQ(koru2(run_args(db) + std::vector<std::string>{"--pdfa", "--output", out}, own).status, 0);
  write_file(own.file("archival.py"), kArchival);
  const Result r = run({"/usr/bin/python3", "archival.py", out}, own);
  ASSERT_EQ(r.status, 0) << r.err;
  // The script exits with 0 even when it finds failures, so the status only says that it ran; the
  // empty output is the actual result.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(structure(out), HasLine("lang es-CO"));  // tagged too
  // With compatibility policy 1 ghostscript drops a feature that PDF/A forbids, warns and goes on.
  // A good status alone would hide that, hence the search for the word in its messages.
  const Result gs = run({"gs", "-q", "-dSAFER", "-dPDFA=2", "-dBATCH", "-dNOPAUSE", "-sColorConversionStrategy=RGB",
                         "-sDEVICE=pdfwrite", "-dPDFACompatibilityPolicy=1", "-sOutputFile=gs.pdf", out},
                        own);
  EXPECT_EQ(gs.status, 0) << gs.err;
  EXPECT_THAT(gs.out + gs.err, Not(HasSubstr("Interpolate"))) << gs.out << gs.err;
  // Without --pdfa the file is no archival one.
  const Result plain = run({"/usr/bin/python3", "archival.py", pdf}, own);
  // The control for the empty output above: the same script run on the ordinary PDF must report
  // something. Python prints None for each of the two absent XMP keys.
  EXPECT_THAT(plain.out, HasSubstr("pdfaid None None"));
}

// The document's language is the setting's; a value that is no language tag is not written.
TEST_F(PdfReaders, TheLanguageIsTheSettings) {
  Dir own;
  const std::string db = own.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, own).status, 0);
  struct Case {
    // The third value holds a blank and a parenthesis, and the file is still expected to say
    // es-CO, as the suite's PDF does with no setting made.
    const char* value;
    const char* lang;
  } cases[] = {{"en-US", "en-US"}, {"es", "es"}, {"es CO)", "es-CO"}, {"", "es-CO"}};
  for (const Case& c : cases) {
    // Each round overwrites the setting in this test's own database, so the cases do not build on
    // each other and the suite's database keeps its language.
    ASSERT_EQ(koru2({"settings", "--db", db, "KORU2:Idioma", c.value}, own).status, 0) << c.value;
    const std::string out = own.file("idioma.pdf");
    ASSERT_EQ(koru2(run_args(db) + std::vector<std::string>{"--output", out}, own).status, 0) << c.value;
    EXPECT_THAT(structure(out), HasLine(std::string("lang ") + c.lang)) << c.value;
  }
}

}  // namespace
}  // namespace koru2::e2e
