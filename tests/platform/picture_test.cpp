/*
 * Checks how picture codes are read, how numbers, texts and day numbers are laid out by them, and
 * how plain numbers are written and read back. Each table row carries a name that a failing check
 * prints, so a new case is usually one more row. parse_picture is compared by the layout it
 * yields, format_picture by the finished text. deformat_number goes the other way, and one test
 * feeds it what format_picture wrote. The rows for plain_number stand outside the tests because
 * the locale test runs them a second time after switching the C library's locale.
 */
#include "platform/picture/picture.h"

#include <clocale>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/date/day_number.h"

namespace koru2 {
namespace {

// An expected value of std::nullopt marks a code that parse_picture must refuse.
struct ParseCase {
  const char* name;
  const char* code;
  std::optional<Picture> expected;
};

// The last flag is grouping, which same() leaves out for texts, so the true here decides nothing.
Picture text(int w) { return {PictureKind::Text, w, 0, false, false, false, true}; }
Picture number(int w, int d = 0, bool blank = false, bool minus = false) {
  return {PictureKind::Number, w, d, blank, minus, false, true};
}
// A zero right after the letter or the minus sign asks for zero filling and is no part of the
// width: n03 is width 3 with zero_fill set, and n-03 is the same with minus set. Grouping is off,
// so such numbers carry no commas.
Picture zero_filled(int w, bool minus = false) {
  return {PictureKind::Number, w, 0, false, minus, true, false};
}

// Grouping counts for numbers alone. The text rows expect it set and the date row expects it
// clear, and neither has to agree with what the parser stores there.
bool same(const Picture& a, const Picture& b) {
  return a.kind == b.kind && a.width == b.width && a.decimals == b.decimals &&
         a.blank_zero == b.blank_zero && a.minus == b.minus && a.zero_fill == b.zero_fill &&
         (a.kind != PictureKind::Number || a.grouping == b.grouping);
}

// The refused rows mark the edges of the grammar. The whole code must be used up, so n12q fails
// although n12 is valid; a width must be there and be above zero; a point needs decimals behind
// it. In n3.2 the point and two decimals alone take all three places, so it is refused as well.
TEST(Picture, Parse) {
  const ParseCase kCases[] = {
      {"s4", "s4", text(4)},
      {"s40", "s40", text(40)},
      {"s255", "s255", text(255)},
      {"date", "d6.", Picture{PictureKind::Date, 10, 0, false, false, false, false}},
      {"n12", "n12", number(12)},
      {"N6 is n6", "N6", number(6)},
      {"n9.2", "n9.2", number(9, 2)},
      {"N9.2b", "N9.2b", number(9, 2, true)},
      {"n11b", "n11b", number(11, 0, true)},
      {"n-11b", "n-11b", number(11, 0, true, true)},
      {"n12.2b", "n12.2b", number(12, 2, true)},
      {"n03", "n03", zero_filled(3)},
      {"n-03", "n-03", zero_filled(3, true)},
      {"empty", "", std::nullopt},
      {"s without width", "s", std::nullopt},
      {"s0", "s0", std::nullopt},
      {"s with garbage", "s4x", std::nullopt},
      {"n without width", "n", std::nullopt},
      {"n0", "n0", std::nullopt},
      {"n with point but no decimals", "n9.", std::nullopt},
      {"decimals wider than the picture", "n3.2", std::nullopt},
      {"unknown letter", "x12", std::nullopt},
      {"other date code", "d1", std::nullopt},
      {"trailing garbage", "n12q", std::nullopt},
      {"absurd width", "n12345", std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto got = parse_picture(c.code);
    // Ends the test unless both sides hold a value or both are empty; without that, the branch
    // below could dereference an empty c.expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_TRUE(same(*got, *c.expected)) << c.name;
    }
  }
}

struct NumberCase {
  const char* name;
  const char* code;
  double value;
  const char* expected;
};

// The rows fix an order of steps. The value is first taken to 15 significant digits, then rounded
// half away from zero to the picture's decimals, and blanking, sign and grouping follow from that
// result. So 1234.4999999999999 becomes 1234.5 and prints as 1,235, and 0.004 under n12.2b rounds
// to zero and is blanked while 0.005 prints 0.01. Padding comes last and counts the sign: -5 under
// n03 is -05.
TEST(Picture, Numbers) {
  constexpr NumberCase kCases[] = {
      {"whole, right-justified", "n6", 15, "    15"},
      {"grouping", "n12", 1234567, "   1,234,567"},
      {"grouping exactly three digits", "n6", 999, "   999"},
      {"grouping at four digits", "n6", 1000, " 1,000"},
      {"rounds to whole", "n6", 2.5, "     3"},
      {"rounds half away from zero when negative", "n6", -2.5, "    -3"},
      {"rounds down below a half", "n6", 2.49, "     2"},
      {"decimals", "n9.2", 1234.5, " 1,234.50"},
      {"decimals round half up", "n9.2", 2.675, "     2.68"},
      {"zero before the point", "n9.2", 0.5, "     0.50"},
      {"negative fraction keeps its zero", "n9.2", -0.5, "    -0.50"},
      {"zero prints without b", "n6", 0, "     0"},
      {"zero with decimals prints", "n9.2", 0, "     0.00"},
      {"b blanks zero", "n11b", 0, "           "},
      {"b blanks what rounds to zero", "n11b", 0.4, "           "},
      {"b blanks negative that rounds to zero", "n11b", -0.4, "           "},
      {"b with decimals blanks zero", "n12.2b", 0.004, "            "},
      {"b with decimals keeps a cent", "n12.2b", 0.005, "        0.01"},
      {"b keeps a non-zero value", "n11b", 1500000, "  1,500,000"},
      {"N9.2b", "N9.2b", 1234.567, " 1,234.57"},
      {"negative keeps its sign without n-", "n11b", -1500, "     -1,500"},
      {"n- prints the sign", "n-11b", -1500, "     -1,500"},
      {"n- positive has no sign", "n-11b", 1500, "      1,500"},
      {"n- zero blanks", "n-11b", 0, "           "},
      {"exactly the width", "n6", 12345, "12,345"},
      // The width is a minimum: a wider number keeps every digit, its grouping and its sign.
      {"grouping makes it wider", "n5", 123456, "123,456"},
      {"wider", "n6", 1234567, "1,234,567"},
      {"sign makes it wider", "n3", -100, "-100"},
      {"wider with decimals", "n9.2", 123456789, "123,456,789.00"},
      {"rounding makes it wider", "n3", 999.5, "1,000"},
      {"a salary of ten million", "n12.2b", 10000000, "10,000,000.00"},
      {"a salary of ten million and cents", "n12.2b", 12345678.9, "12,345,678.90"},
      {"a salary of a billion", "n12.2b", 1234567890.12, "1,234,567,890.12"},
      {"a negative amount wider than n-11b", "n-11b", -12345678, "-12,345,678"},
      {"an amount wider than n11b", "n11b", 123456789012.0, "123,456,789,012"},
      {"hours wider than N9.2b", "N9.2b", 1234567.5, "1,234,567.50"},
      {"days wider than n6", "n6", 3652058, "3,652,058"},
      {"15 significant digits first", "n12", 1234.4999999999999, "       1,235"},
      {"binary value a hair below a half", "n9.2", 1.005, "     1.01"},
      {"product a hair below a half", "n6", 1.005 * 100, "   101"},
      {"large value", "n20", 123456789012345.0, " 123,456,789,012,345"},
      {"infinity says so", "n6", std::numeric_limits<double>::infinity(), "   inf"},
      {"minus infinity says so", "n3", -std::numeric_limits<double>::infinity(), "-inf"},
      {"not a number says so", "n9.2", std::numeric_limits<double>::quiet_NaN(), "      nan"},
      {"n12.2b salary", "n12.2b", 2850000.75, "2,850,000.75"},
      {"n03 pads with zeros", "n03", 7, "007"},
      {"n03 two digits", "n03", 42, "042"},
      {"n03 zero", "n03", 0, "000"},
      {"n03 keeps every digit of a longer number", "n03", 1000, "1000"},
      {"n03 does not group", "n03", 1234567, "1234567"},
      {"n03 rounds", "n03", 6.5, "007"},
      {"n03 negative", "n03", -5, "-05"},
      {"n-03 negative", "n-03", -15, "-15"},
      {"n03 negative longer", "n03", -150, "-150"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_picture(c.code, c.value), c.expected) << c.name;
  // Even a real far beyond any amount keeps its digits: 1 and a hundred groups of 000.
  std::string huge = "1";
  // The double nearest to 1e300 is not exactly that power of ten, so printing its exact digits
  // would show others after the leading ones. The expected text has zeros there: 1 and 300 zeros,
  // which make 100 groups.
  for (int i = 0; i < 100; ++i) huge += ",000";
  EXPECT_EQ(format_picture("n12", 1e300), huge);
}

struct TextCase {
  const char* name;
  const char* code;
  const char* value;
  const char* expected;
};

// These rows go through the overload that takes a string. Under an s picture it cuts but does not
// pad, unlike numbers; under n and d pictures the text is first read as a number, so 1234.5 under
// n9.2 gains its comma and second decimal.
TEST(Picture, Texts) {
  constexpr TextCase kCases[] = {
      {"cut", "s4", "ABCDEFG", "ABCD"},
      {"shorter is not padded", "s12", "ABC", "ABC"},
      {"exact", "s6", "ABCDEF", "ABCDEF"},
      {"empty", "s40", "", ""},
      {"keeps blanks inside the width", "s6", "AB  CD  EF", "AB  CD"},
      {"Windows-1252 bytes count one each", "s4", "Se\xF1or", "Se\xF1o"},
      {"unknown code shows the value", "x9", "as is", "as is"},
      {"number picture reads the text", "n9.2", "1234.5", " 1,234.50"},
      {"date picture reads a day number", "d6.", "81527", "15.03.2024"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_picture(c.code, c.value), c.expected) << c.name;
}

TEST(Picture, Dates) {
  struct Case {
    const char* name;
    double day;
    const char* expected;
  };
  // Day -1 is 27.12.1800, which puts day 0 on 28.12.1800, yet 0 prints as nothing because it
  // stands for no date. The fraction is dropped, not rounded: 81527.9 rounded up would print the
  // 16th.
  constexpr Case kCases[] = {
      {"ordinary", 81527, "15.03.2024"},
      {"zero is blank", 0, ""},
      {"fraction is cut", 81527.9, "15.03.2024"},
      {"before the epoch", -1, "27.12.1800"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_picture("d6.", c.day), c.expected) << c.name;
}

TEST(Picture, UnknownCodeFormatsPlainNumber) {
  // A code that does not parse falls back to the plain form of the number instead of failing.
  EXPECT_EQ(format_picture("zz", 2.5), "2.5");
  // A text picture given a number cuts its plain form: 12345 becomes 123.
  EXPECT_EQ(format_picture("s3", 12345.0), "123");
}

struct DeformatCase {
  const char* name;
  const char* text;
  double expected;
};

// Reading skips leading blanks and grouping commas and ends at the first character that no longer
// fits, keeping what it has so far: 1.2.3 gives 1.2 and -5-3 gives -5. Input without a digit gives
// 0, so the caller cannot tell it from a written zero.
TEST(Picture, Deformat) {
  constexpr DeformatCase kCases[] = {
      {"grouped with decimals", "1,234.50", 1234.5},
      {"padded negative", "  -3", -3},
      {"blank", "     ", 0},
      {"empty", "", 0},
      {"plain", "42", 42},
      {"plus sign", "+7", 7},
      {"fraction only", ".25", 0.25},
      {"stops at a letter", "12abc", 12},
      {"stops at a second point", "1.2.3", 1.2},
      {"stops at a second sign", "-5-3", -5},
      {"hashes", "######", 0},
      {"sign alone", "-", 0},
      {"words", "abc", 0},
      {"negative zero is zero", "-0.00", 0},
  };
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(deformat_number(c.text), c.expected) << c.name;
}

TEST(Picture, DeformatReadsBackWhatFormatWrote) {
  struct Case {
    const char* code;
    double value;
  };
  // The values have no more decimals than their pictures keep, since a rounded value could not
  // come back. The zero under n12.2b is written as twelve blanks, and blanks read as 0.
  constexpr Case kCases[] = {{"n12", 1234567}, {"n9.2", -1234.5}, {"n12.2b", 0}, {"n03", 7},
                             {"n-11b", -1500}, {"n9.2", 0.5},     {"n03", 1000}};
  for (const auto& c : kCases)
    EXPECT_DOUBLE_EQ(deformat_number(format_picture(c.code, c.value)), c.value) << c.code << " " << c.value;
}

struct PlainCase {
  const char* name;
  double value;
  const char* expected;
};

// Shared by the next two tests. 0.1 + 0.2 is stored as about 0.30000000000000004, and at 15
// significant digits the tail goes, leaving 0.3. A negative value that ends up as zero loses its
// sign too.
constexpr PlainCase kPlainCases[] = {
    {"whole", 15, "15"},
    {"half", 2.5, "2.5"},
    {"negative quarter", -0.25, "-0.25"},
    {"zero", 0, "0"},
    {"negative zero", -0.0, "0"},
    {"fraction", 0.5, "0.5"},
    {"binary noise is dropped at 15 digits", 0.1 + 0.2, "0.3"},
    {"tiny rounds to zero", 1e-20, "0"},
    {"negative tiny rounds to zero", -1e-20, "0"},
    {"large whole without exponent", 123456789012.0, "123456789012"},
    {"beyond 15 digits", 1e20, "100000000000000000000"},
    {"money", 2850000.75, "2850000.75"},
    {"fifteen significant digits", 1.0 / 3.0, "0.333333333333333"},
    {"infinity", std::numeric_limits<double>::infinity(), "inf"},
};

TEST(Picture, PlainNumber) {
  for (const auto& c : kPlainCases) EXPECT_EQ(plain_number(c.value), c.expected) << c.name;
}

// Numbers must not pick up the user's locale.
TEST(Picture, UnchangedUnderCommaDecimalLocale) {
  // The pointer from setlocale may refer to storage that the next call overwrites, so the name is
  // copied before the locale is changed.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // German writes the decimal mark as a comma, so a number passed through the C library's
  // locale-aware printing or reading would show here as 2,5 or stop at the point.
  const char* got = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!got) got = std::setlocale(LC_ALL, "C.UTF-8");
  // Both attempts failed, and a failed setlocale changes nothing, so there is nothing to restore
  // before leaving.
  if (!got) GTEST_SKIP() << "no second locale installed";
  // These checks are EXPECT and not ASSERT so that a failure still reaches the line that restores
  // the locale for later tests in the same process.
  for (const auto& c : kPlainCases) EXPECT_EQ(plain_number(c.value), c.expected) << c.name;
  EXPECT_EQ(format_picture("n9.2", 1234.5), " 1,234.50");
  EXPECT_DOUBLE_EQ(deformat_number("1,234.50"), 1234.5);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace koru2
