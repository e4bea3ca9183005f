// Fonts of every kind in the PDF: a face of TrueType outlines embedded as TrueType, one of
// OpenType CFF outlines as an OpenType font program, and poppler, mupdf, qpdf and pikepdf read
// them without a word and copy the letters' text out of them. A face the system has only as
// Type 1 is refused with one line, never printed as pages without text.
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// Each font of the file as pikepdf reads it: name, subtype, the key of its file, the file's own
// subtype.
constexpr const char* kFonts = R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
seen = set()
for page in pdf.pages:
    for name, font in page.Resources.Font.items():
        if font.objgen in seen:
            continue
        seen.add(font.objgen)
        d = font.FontDescriptor
        keys = [k for k in ('/FontFile', '/FontFile2', '/FontFile3') if k in d]
        sub = str(d[keys[0]].get('/Subtype', '-')) if keys else '-'
        print(str(font.BaseFont).split('+')[1], str(font.Subtype), ','.join(keys), sub)
)";

std::vector<std::string> letter_args(const std::string& db, const std::string& font, const std::string& out) {
  return std::vector<std::string>{"run", "--db", db, "--company", "Industrias Andinas S.A."} + demo_period() +
         std::vector<std::string>{"--destination", "Disco", "--trace", "trace.txt", "--font", font, "--output", out};
}

// mupdf's own build may lack colour management and says so for every image; that line is
// about mupdf, not the file.
std::string without_mupdf_notes(const std::string& err) {
  std::string out;
  for (const std::string& line : lines(err))
    if (line != "warning: ICC support is not available") out += line + "\n";
  return out;
}

TEST(PdfFonts, EveryKindIsEmbeddedAsItsKindAndReadsWithoutAWord) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  write_file(dir.file("fonts.py"), kFonts);
  struct Case {
    const char* font;
    const char* line;  // what pikepdf says of the letters' face
  } cases[] = {
      {"C059,11", "C059-Roman /Type1 /FontFile3 /OpenType"},
      {"URW Bookman,11", "URWBookman-Light /Type1 /FontFile3 /OpenType"},
      {"Nimbus Sans,11,0,700", "NimbusSans-Bold /Type1 /FontFile3 /OpenType"},
      {"Liberation Serif,11", "LiberationSerif /TrueType /FontFile2 -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const Result r = koru2(letter_args(db, c.font, "cartas.pdf"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const Result fonts = run({"/usr/bin/python3", "fonts.py", "cartas.pdf"}, dir);
    EXPECT_EQ(fonts.status, 0) << fonts.err;
    EXPECT_THAT(fonts.out, HasLine(std::string(c.line)));
    const Result listed = run({"pdffonts", "cartas.pdf"}, dir);
    EXPECT_EQ(listed.err, "");
    for (const std::string& line : lines(listed.out))
      if (line.find('+') != std::string::npos) {
        EXPECT_THAT(line, HasSubstr(" yes yes yes "));
      }
    const Result poppler = run({"pdftotext", "-layout", "-enc", "UTF-8", "cartas.pdf", "-"}, dir);
    EXPECT_EQ(poppler.err, "");
    EXPECT_THAT(poppler.out, HasSubstr("Restrepo G\u00F3mez Juan Carlos")) << poppler.out.substr(0, 400);
    EXPECT_THAT(poppler.out, HasSubstr("Vacaciones disfrutadas"));
    const Result mupdf = run({"mutool", "draw", "-q", "-F", "txt", "-o", "mutool.txt", "cartas.pdf"}, dir);
    EXPECT_EQ(mupdf.status, 0);
    EXPECT_EQ(without_mupdf_notes(mupdf.out + mupdf.err), "");
    EXPECT_THAT(read_file(dir.file("mutool.txt")), HasSubstr("Restrepo G\u00F3mez Juan Carlos"));
    const Result check = run({"qpdf", "--check", "cartas.pdf"}, dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    const Result gs = run({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-",
                           "-dFirstPage=1", "-dLastPage=1", "cartas.pdf"}, dir);
    EXPECT_EQ(gs.err, "");
    EXPECT_THAT(gs.out, HasSubstr("Restrepo")) << gs.out.substr(0, 400);
  }
}

TEST(PdfFonts, AFaceOnlyInType1IsRefusedWithOneLine) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  // The system's own Type 1 faces, and no other font.
  const Result found = run({"fc-list", "-f", "%{file}\n", "C059:fontformat=Type 1"}, dir);
  const std::vector<std::string> files = lines(found.out);
  if (files.empty()) GTEST_SKIP() << "no Type 1 face of C059 is installed (fonts-urw-base35)";
  const std::string folder = files.front().substr(0, files.front().rfind('/'));
  write_file(dir.file("fonts.conf"), "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                     "<fontconfig><dir>" + folder + "</dir><cachedir>" + dir.file("fc-cache") +
                                     "</cachedir></fontconfig>\n");
  const Result r = koru2(letter_args(db, "C059,11", "cartas.pdf"), dir, {"FONTCONFIG_FILE=" + dir.file("fonts.conf")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr(": no font that can be embedded for the face \"C059\": the system has it only in a "
                              "form that cannot be read or embedded (a Type 1 or bitmap font)"));
  EXPECT_FALSE(exists(dir.file("cartas.pdf")));
}

}  // namespace
}  // namespace koru2::e2e
