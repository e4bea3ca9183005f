/*
 * Checks conversion between Windows-1252 and UTF-8 and the fixed-width text helpers built on
 * single-byte text. The tests are table driven: a loop feeds each row to the function and streams
 * the row's name, so a failure says which case broke. The kBoth table serves both conversion
 * directions, while input that cannot be converted back unchanged has a table of its own. The
 * remaining tests follow a value through storing, cutting, padding, trimming and comparing in
 * String and Cstring.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"

namespace koru2 {
namespace {

// The texts are std::string because one row holds a zero byte. That row passes an explicit length
// of 3; built from the bare literal, the string would end after "a" and the row would test nothing
// new.
struct ConvertCase {
  const char* name;
  std::string cp1252;
  std::string utf8;
};

// Both directions: every one of these round-trips.
const ConvertCase kBoth[] = {
    {"ascii", "Hola 123", "Hola 123"},
    {"empty", "", ""},
    {"zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"enye", "Se\xF1or(a) :", "Se\xC3\xB1or(a) :"},
    {"accented", "Causaci\xF3n \xC9", "Causaci\xC3\xB3n \xC3\x89"},
    {"no-break space", "\xA0", "\xC2\xA0"},
    {"y diaeresis", "\xFF", "\xC3\xBF"},
    {"euro", "\x80", "\xE2\x82\xAC"},
    {"single low quote", "\x82", "\xE2\x80\x9A"},
    {"f hook", "\x83", "\xC6\x92"},
    {"double low quote", "\x84", "\xE2\x80\x9E"},
    {"ellipsis", "\x85", "\xE2\x80\xA6"},
    {"dagger", "\x86", "\xE2\x80\xA0"},
    {"double dagger", "\x87", "\xE2\x80\xA1"},
    {"circumflex", "\x88", "\xCB\x86"},
    {"per mille", "\x89", "\xE2\x80\xB0"},
    {"S caron", "\x8A", "\xC5\xA0"},
    {"single left angle", "\x8B", "\xE2\x80\xB9"},
    {"OE", "\x8C", "\xC5\x92"},
    {"Z caron", "\x8E", "\xC5\xBD"},
    {"left single quote", "\x91", "\xE2\x80\x98"},
    {"right single quote", "\x92", "\xE2\x80\x99"},
    {"left double quote", "\x93", "\xE2\x80\x9C"},
    {"right double quote", "\x94", "\xE2\x80\x9D"},
    {"bullet", "\x95", "\xE2\x80\xA2"},
    {"en dash", "\x96", "\xE2\x80\x93"},
    {"em dash", "\x97", "\xE2\x80\x94"},
    {"small tilde", "\x98", "\xCB\x9C"},
    {"trade mark", "\x99", "\xE2\x84\xA2"},
    {"s caron", "\x9A", "\xC5\xA1"},
    {"single right angle", "\x9B", "\xE2\x80\xBA"},
    {"oe", "\x9C", "\xC5\x93"},
    {"z caron", "\x9E", "\xC5\xBE"},
    {"Y diaeresis", "\x9F", "\xC5\xB8"},
    {"undefined 81", "\x81", "\xC2\x81"},
    {"undefined 8D", "\x8D", "\xC2\x8D"},
    {"undefined 8F", "\x8F", "\xC2\x8F"},
    {"undefined 90", "\x90", "\xC2\x90"},
    {"undefined 9D", "\x9D", "\xC2\x9D"},
};

TEST(Cp1252, ToUtf8) {
  for (const auto& c : kBoth) EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8) << c.name;
}

TEST(Cp1252, FromUtf8) {
  for (const auto& c : kBoth) EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << c.name;
}

// This holds only if the mapping is one to one over all 256 values. The five bytes that
// Windows-1252 leaves undefined must therefore survive too, as the control character of the same
// number: 81 becomes C2 81 and comes back as 81.
TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);
}

// Kept apart from ConvertCase because these rows work in one direction only: once a character has
// become a question mark, the original cannot be recovered.
struct FromUtf8Case {
  const char* name;
  std::string utf8;
  std::string expected;
};

// A well-formed character without a Windows-1252 byte gives one mark, however many bytes it takes.
// In malformed input, a cut sequence that was valid so far gives one mark, so E2 82 before "a"
// yields "?a". A byte that cannot continue the sequence is judged afresh: in E0 80 AF the 80 may
// not follow E0, so each of the three bytes gives its own mark. Some literals are split because a
// hex escape would otherwise swallow a following letter such as "b".
TEST(Cp1252, UnrepresentableAndInvalidBecomeQuestionMarks) {
  const FromUtf8Case kCases[] = {
      {"greek letter", "\xCE\xB1", "?"},
      {"CJK", "a\xE4\xB8\xAD" "b", "a?b"},
      {"emoji is one character", "\xF0\x9F\x98\x80", "?"},
      {"C1 control without a byte", "\xC2\x80", "?"},
      {"C1 control 9F", "\xC2\x9F", "?"},
      {"stray continuation", "a\x80" "b", "a?b"},
      {"two stray continuations", "\x80\xBF", "??"},
      {"lone lead at end", "a\xC3", "a?"},
      {"lead then ascii", "\xC3" "a", "?a"},
      {"truncated three-byte then ascii", "\xE2\x82" "a", "?a"},
      {"truncated four-byte at end", "\xF0\x9F\x98", "?"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"overlong three-byte", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"F5 never starts", "\xF5\x80", "??"},
      {"FF byte", "\xFF", "?"},
      {"Latin-1 byte mistaken for UTF-8", "Se\xF1or", "Se?or"},
      {"valid after invalid", "\xC3\xC3\xB1", "?\xF1"},
  };
  for (const auto& c : kCases) EXPECT_EQ(utf8_to_cp1252(c.utf8), c.expected) << c.name;
}

// Rtrim below uses this type as well; nothing in it is specific to capitals.
struct UpperCase {
  const char* name;
  const char* input;
  const char* expected;
};

// Most accented small letters lie 20 hex above their capitals, E0 to C0 for instance. The
// exceptions need care: F7 is the division sign and would turn into the multiplication sign D7, DF
// has no single-byte capital, 9A, 9C and 9E move by 10 hex, and FF goes to 9F.
TEST(FixedText, Upper) {
  constexpr UpperCase kCases[] = {
      {"ascii", "abc xyz 123", "ABC XYZ 123"},
      {"enye", "a\xF1o", "A\xD1O"},
      {"e acute", "\xE9", "\xC9"},
      {"a grave to thorn", "\xE0\xFE", "\xC0\xDE"},
      {"division sign stays", "\xF7", "\xF7"},
      {"sharp s stays", "\xDF", "\xDF"},
      {"s caron", "\x9A", "\x8A"},
      {"oe", "\x9C", "\x8C"},
      {"z caron", "\x9E", "\x8E"},
      {"y diaeresis", "\xFF", "\x9F"},
      {"capitals stay", "\xD1\xC9" "ABC", "\xD1\xC9" "ABC"},
      {"punctuation stays", "-.,:()", "-.,:()"},
  };
  for (const auto& c : kCases) EXPECT_EQ(upper(c.input), c.expected) << c.name;
}

// The longer rows matter if blanks are skipped several at a time: a run of sixteen must vanish
// completely, and a letter with seven blanks after it must stop the trimming at the right byte.
TEST(FixedText, Rtrim) {
  constexpr UpperCase kCases[] = {
      {"trailing blanks", "abc   ", "abc"},
      {"leading blanks stay", "  abc", "  abc"},
      {"all blank", "    ", ""},
      {"empty", "", ""},
      {"inner blanks stay", "a b  c ", "a b  c"},
      {"long padding", "abc                     ", "abc"},
      {"padding of whole words", "abcdefgh                ", "abcdefgh"},
      {"sixteen blanks", "                ", ""},
      {"a character among the last eight", "abcdefghijk  x       ", "abcdefghijk  x"},
      {"a tab is not a blank", "ab\t       ", "ab\t"},
  };
  for (const auto& c : kCases) EXPECT_EQ(rtrim(c.input), c.expected) << c.name;
  // Evaluated at compile time, so rtrim has to stay usable in constant expressions.
  static_assert(rtrim("ab          ") == "ab");
}

// The two types differ by one character for the same size. String<5> uses all five bytes for text
// and has no terminator, while Cstring<5> reserves one, so "abcde" is stored whole in the first
// and as "abcd" in the second.
struct StoreCase {
  const char* name;
  std::string value;
  std::string padded;  // String<5>'s bytes
  std::string cstr;    // Cstring<5>'s text
};

TEST(FixedText, StoreCutsAndPads) {
  const StoreCase kCases[] = {
      {"shorter", "ab", "ab   ", "ab"},
      {"exact for String", "abcde", "abcde", "abcd"},
      {"longer is cut", "abcdefgh", "abcde", "abcd"},
      {"empty", "", "     ", ""},
      {"zero byte ends a Cstring", std::string("ab\0cd", 5), std::string("ab\0cd", 5), "ab"},
      {"Windows-1252 bytes count one each", "\xF1\xF1\xF1\xF1\xF1\xF1", "\xF1\xF1\xF1\xF1\xF1",
       "\xF1\xF1\xF1\xF1"},
  };
  for (const auto& c : kCases) {
    const String<5> s(c.value);
    const Cstring<5> z(c.value);
    EXPECT_EQ(s.view(), c.padded) << c.name;
    EXPECT_EQ(z.view(), c.cstr) << c.name;
    // The last byte must be zero for short, exact and cut values alike, otherwise reading the
    // array as a C string could run past its end.
    EXPECT_EQ(z.data[4], '\0') << c.name;
  }
}

struct CompareCase {
  const char* name;
  const char* a;
  const char* b;
  bool equal;
};

// Each row goes through every pairing: plain text, fixed text against a view, and two fixed texts
// of different sizes. Equality must not depend on the capacity of either side.
TEST(FixedText, CompareIgnoresTrailingBlanks) {
  constexpr CompareCase kCases[] = {
      {"same", "abc", "abc", true},
      {"trailing blanks on one side", "abc", "abc   ", true},
      {"both empty", "", "    ", true},
      {"leading blank matters", " abc", "abc", false},
      {"case matters", "abc", "ABC", false},
      {"different", "abc", "abd", false},
      {"prefix is not equal", "ab", "abc", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(same_text(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(String<8>(c.a) == std::string_view(c.b), c.equal) << c.name;
    EXPECT_EQ(String<8>(c.a) == String<12>(c.b), c.equal) << c.name;
    EXPECT_EQ(Cstring<8>(c.a) == std::string_view(c.b), c.equal) << c.name;
    // The value "abc" with three blanks is cut to five characters in Cstring<6>. Only a blank is
    // lost, so the expected result still holds.
    EXPECT_EQ(Cstring<8>(c.a) == Cstring<6>(c.b), c.equal) << c.name;
  }
}

// The cut happens on storing, and the other side of a comparison is never shortened to match. A
// value that lost characters therefore differs from the text it came from.
TEST(FixedText, CutValuesCompareAsCut) {
  EXPECT_TRUE(String<3>("abcdef") == std::string_view("abc"));
  EXPECT_FALSE(String<3>("abcdef") == std::string_view("abcdef"));
}

// A default String is all blanks, not zero bytes. Its view() keeps the full width while str()
// drops the padding; a Cstring has no padding, so its blanks count in size() and stay in str().
TEST(FixedText, BlankAndStr) {
  String<6> s;
  EXPECT_TRUE(s.blank());
  EXPECT_EQ(s.view(), "      ");
  s = "ab";
  EXPECT_FALSE(s.blank());
  EXPECT_EQ(s.str(), "ab");
  s.clear();
  EXPECT_TRUE(s.blank());

  Cstring<6> z("  ");
  EXPECT_TRUE(z.blank());
  EXPECT_EQ(z.size(), 2u);
  EXPECT_EQ(z.str(), "  ");
}

// The limit is what keeps the first read inside an array that has no zero byte. In the second, the
// zero at index 2 ends the text before the limit of 6 does.
TEST(FixedText, CstringAt) {
  const char buf[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no terminator
  EXPECT_EQ(cstring_at(buf, 4), "abcd");
  const char term[6] = {'a', 'b', '\0', 'd', 'e', 'f'};
  EXPECT_EQ(cstring_at(term, 6), "ab");
}

}  // namespace
}  // namespace koru2
