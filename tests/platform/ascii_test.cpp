// Letter case and blanks of ASCII alone: the same answers under the C locale and under Turkish,
// where the C library's tolower('I') is no longer 'i'.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/text/ascii.h"

namespace koru2 {
namespace {

struct Case {
  const char* a;
  const char* b;
  bool same;
};

const Case kCases[] = {
    {"METAFILE", "metafile", true},     {"MetaFile", "METAFILE", true}, {"PostScript", "POSTSCRIPT", true},
    {"Impresora", "impresora ", false}, {"disco", "disc0", false},       {"\xC1rea", "\xE1rea", false},
    {"", "", true},
};

void check_cases() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_ascii_letters(c.a, c.b), c.same);
  }
  EXPECT_EQ(ascii_lowered("ISTANBUL.PDF"), "istanbul.pdf");
  EXPECT_EQ(ascii_upper('i'), 'I');
  EXPECT_EQ(trim_ascii_space(" \t si \r\n"), "si");
  EXPECT_EQ(trim_ascii_space("\xA0si\xA0"), "\xA0si\xA0");  // a Latin-1 no-break space is no blank here
}

TEST(Ascii, CaseAndBlanksOfAsciiAlone) { check_cases(); }

TEST(Ascii, TheSameUnderTurkish) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) GTEST_SKIP() << "the locale tr_TR.UTF-8 is not installed";
  check_cases();
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace koru2
