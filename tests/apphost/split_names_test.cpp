// One PDF a letter: the pattern's checks, and the file names made from employees' records,
// hostile ones included: whatever a record holds stays one plain file name in the folder.
#include <gtest/gtest.h>

#include <set>

#include "apphost/split_print.h"
#include "common/matchers.h"

namespace koru2 {
namespace {

// Checks how a file name pattern is taken apart and how each letter's record becomes a file name.
// A record is built from a code, surnames and names in a single-byte encoding, and the expected
// names are UTF-8. Patterns go through parse_split_pattern first, and the SplitPattern it fills is
// what split_file_names needs along with the whole list of letters, since clashes depend on the
// letters before.
PrintBookmark letter(std::string code, std::string surnames, std::string names) {
  PrintBookmark b;
  b.code = std::move(code);
  b.surnames = std::move(surnames);
  b.names = std::move(names);
  return b;
}

// EXPECT is used because ASSERT cannot return from a function with a result; a refused pattern is
// reported with its error and the calling test goes on.
std::vector<std::string> names_of(const std::string& pattern, const std::vector<PrintBookmark>& letters) {
  SplitPattern p;
  std::string error;
  EXPECT_TRUE(parse_split_pattern(pattern, p, error)) << error;
  return split_file_names(p, letters);
}

// The last slash parts folder from name: no slash gives ".", while "/{n}.pdf" keeps "/" as its
// folder.
TEST(SplitPattern, TakesTheFolderApartAndRefusesWhatCannotNameFiles) {
  struct Case {
    const char* pattern;
    const char* folder;  // null: refused
    const char* name;
    const char* error;
  } cases[] = {
      {"cartas/{codigo}-{apellidos}.pdf", "cartas", "{codigo}-{apellidos}.pdf", ""},
      {"{n}.pdf", ".", "{n}.pdf", ""},
      {"/srv/hr/out/{nombres}.pdf", "/srv/hr/out", "{nombres}.pdf", ""},
      {"/{n}.pdf", "/", "{n}.pdf", ""},
      {"", nullptr, nullptr, "empty"},
      {"cartas/", nullptr, nullptr, "names no file"},
      {"cartas/..", nullptr, nullptr, "names no file"},
      {"{codigo}/carta.pdf", nullptr, nullptr, "the field {codigo} may only be in the file's name"},
      {"cartas/{cedula}.pdf", nullptr, nullptr, "unknown field {cedula}"},
      {"cartas/{codigo.pdf", nullptr, nullptr, "unknown field {codigo.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    SplitPattern p;
    std::string error;
    const bool ok = parse_split_pattern(c.pattern, p, error);
    EXPECT_EQ(ok, c.folder != nullptr) << error;
    if (ok) {
      EXPECT_EQ(p.folder, c.folder);
      EXPECT_EQ(p.name, c.name);
    } else {
      EXPECT_THAT(error, HasSubstr(c.error));
    }
  }
}

// Each expected name shows an order of steps. "../../etc/passwd" turns its slashes into "_" and
// then loses its leading dots, giving "_.._etc_passwd"; "..-1" loses its dots before the new first
// character "-" becomes "_". The literal "Mar\xED" "a " is split because the hex escape would
// otherwise take in the "a".
TEST(SplitNames, HostileRecordsGivePlainNamesInTheFolder) {
  struct Case {
    const char* pattern;
    PrintBookmark letter;
    const char* name;
  } cases[] = {
      {"{codigo}-{apellidos}.pdf", letter("1001", "P\xE9rez G\xF3mez", "Ana"), "1001-P\u00E9rez G\u00F3mez.pdf"},
      {"{apellidos} {nombres}.pdf", letter("1", "  ACOSTA  ", "  Luis   Mar\xED" "a "), "ACOSTA Luis Mar\u00EDa.pdf"},
      {"{apellidos}.pdf", letter("1", "../../etc/passwd", ""), "_.._etc_passwd.pdf"},
      {"{apellidos}.pdf", letter("1", "..", ""), "carta-1.pdf"},
      {"{apellidos}.pdf", letter("1", ".bashrc", ""), "bashrc.pdf"},
      {"{codigo}.pdf", letter("a\\b:c*d?e\"f<g>h|i", "", ""), "a_b_c_d_e_f_g_h_i.pdf"},
      {"{codigo}.pdf", letter("x\ty\nz\x7F\x81", "", ""), "x_y_z__.pdf"},
      {"{nombres}.pdf", letter("1", "", ""), "carta-1.pdf"},
      {"{codigo}.pdf", letter("CON", "", ""), "_CON.pdf"},
      {"{codigo}.pdf", letter("lpt3", "", ""), "_lpt3.pdf"},
      {"{codigo}.pdf", letter("COM10", "", ""), "COM10.pdf"},
      {"{apellidos}. .pdf", letter("1", "Ruiz", ""), "Ruiz.pdf"},
      {"carta {n}", letter("1", "", ""), "carta 1"},
      {"indice.csv", letter("1", "", ""), "indice-2.csv"},
      // A first character a spreadsheet takes for a formula, or a command for an option.
      {"{apellidos}.pdf", letter("1", "=HYPERLINK(\"x\")", ""), "_HYPERLINK(_x_).pdf"},
      {"{apellidos} {nombres}.pdf", letter("1", "+57", "@A"), "_57 @A.pdf"},
      {"{codigo}.pdf", letter("-rf", "", ""), "_rf.pdf"},
      {"{codigo}.pdf", letter("..-1", "", ""), "_1.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each letter goes alone, so no other letter can cause a number: "indice-2.csv" shows that
    // "indice.csv" is taken from the start.
    const std::vector<std::string> got = names_of(c.pattern, {c.letter});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.name);
  }
}

TEST(SplitNames, ClashesAreNumberedLetterCaseAsideAndLongNamesCutWhole) {
  const std::vector<std::string> got =
      names_of("{apellidos}.pdf", {letter("1", "G\xD3MEZ", ""), letter("2", "g\xF3mez", ""), letter("3", "G\xF3mez", ""),
                                   letter("4", "G\xF3mez-2", "")});
  // The fourth surname is already "Gómez-2", which clashes with the second letter's numbered name,
  // so it gets a suffix of its own.
  EXPECT_EQ(got, (std::vector<std::string>{"G\u00D3MEZ.pdf", "g\u00F3mez-2.pdf", "G\u00F3mez-3.pdf", "G\u00F3mez-2-2.pdf"}));

  // 200 accented letters: the name keeps whole characters and its extension within 180 bytes.
  const std::string longest(200, '\xE1');
  // Each letter takes two bytes in UTF-8, so 200 make 400, and at most 88 fit beside ".pdf".
  const std::vector<std::string> cut = names_of("{apellidos}.pdf", {letter("1", longest, ""), letter("2", longest, "")});
  std::set<std::string> distinct(cut.begin(), cut.end());
  // Both names are cut from the same text, so only a number that survives the cut keeps them
  // apart.
  EXPECT_EQ(distinct.size(), 2u);
  for (const std::string& name : cut) {
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), 180u);
    EXPECT_TRUE(name.ends_with(".pdf"));
    EXPECT_THAT(name, StartsWith("\u00E1\u00E1"));
    // The stem ends before the clash number or the extension, leaving only two-byte letters to
    // count.
    const std::string stem = name.substr(0, name.find_first_of("-."));
    EXPECT_EQ(stem.size() % 2, 0u);  // no half of a two-byte character
  }
}

TEST(SplitNames, NoNameEverHoldsASeparatorOrLeadsWithADot) {
  std::vector<PrintBookmark> letters;
  const char* hostile[] = {"/", "//", "/..", "./", ".", "\x01\x02", " ", "a/../../b", "\\..\\", "..\x85", "\xA0.x"};
  for (const char* h : hostile) letters.push_back(letter(h, h, h));
  for (const char* pattern : {"{codigo}", "{apellidos}{nombres}", "{nombres}.pdf", "x/{codigo}"}) {
    for (const std::string& name : names_of(pattern, letters)) {
      // The parentheses make a std::string first; two character pointers cannot be added.
      SCOPED_TRACE(pattern + (" -> " + name));
      EXPECT_THAT(name, Not(HasSubstr("/")));
      EXPECT_FALSE(name.empty());
      EXPECT_NE(name.front(), '.');
      // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and count as
      // below 0x20.
      for (unsigned char c : name) EXPECT_FALSE(c < 0x20 || c == 0x7F);
    }
  }
}

}  // namespace
}  // namespace koru2
