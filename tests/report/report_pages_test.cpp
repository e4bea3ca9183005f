// Whole letters through the report engine, compared as display-list dumps, and the page flow
// over the band heights.

#include <gtest/gtest.h>

#include "report/letter_fixture.h"

namespace koru2::test {
namespace {

const std::string kLogo = source_path("tests/report/data/logo.png");

TEST(ReportPages, LetterWithThreeConceptLines) {
  LetterReport r;
  r.report.set_image(kLogoControl, kLogo);
  print_letter(r, 0, 3);
  r.report.end_page();
  ASSERT_EQ(r.sink.pages.size(), 1u);
  expect_golden("three_lines", r.dump_all());
}

TEST(ReportPages, ConceptLinesRunPastTheDetailArea) {
  LetterReport r;
  print_letter(r, 0, 44);
  r.report.end_page();
  ASSERT_EQ(r.sink.pages.size(), 2u);
  expect_golden("long_letter", r.dump_all());
}

TEST(ReportPages, SecondLetterStartsANewPage) {
  LetterReport r;
  r.report.set_image(kLogoControl, kLogo);
  print_letter(r, 0, 2);
  print_letter(r, 1, 1);
  r.report.end_page();
  ASSERT_EQ(r.sink.pages.size(), 2u);
  expect_golden("two_letters", r.dump_all());
}

TEST(ReportPages, LetterWithoutConceptLines) {
  LetterReport r;
  print_letter(r, 1, 0);
  r.report.end_page();
  ASSERT_EQ(r.sink.pages.size(), 1u);
  expect_golden("no_lines", r.dump_all());
}

// Where the bands of letters land: the page and top of the totals band and of the last concept
// line of each letter. Header 1108 + body 3215 from the detail top 104 leave the lines at
// 4427; the detail area ends at 10435 (7935 in landscape); a line is 146 high, the totals band
// 3154 with a shift of 8.
TEST(ReportPages, PageFlow) {
  struct Place { int page; std::int32_t top; };
  struct Case {
    const char* name;
    bool landscape;
    std::vector<int> letters;  // concept lines per letter
    Place last_line, totals;   // of the last letter; page 0: not printed
    int pages;
  };
  const Case cases[] = {
      {"one line", false, {1}, {1, 4427}, {1, 4581}, 1},
      {"totals just fit", false, {19}, {1, 4427 + 18 * 146}, {1, 4427 + 19 * 146 + 8}, 1},
      {"totals go whole to the next page", false, {20}, {1, 4427 + 19 * 146}, {2, 112}, 2},
      {"all lines fit, totals do not", false, {41}, {1, 4427 + 40 * 146}, {2, 112}, 2},
      {"a line goes to the next page", false, {42}, {2, 104}, {2, 258}, 2},
      {"no lines, no totals", false, {0}, {0, 0}, {0, 0}, 1},
      {"each letter on its own page", false, {3, 0, 2}, {3, 4427 + 146}, {3, 4427 + 2 * 146 + 8}, 3},
      {"landscape: 24 lines fit", true, {24}, {1, 4427 + 23 * 146}, {2, 112}, 2},
      {"landscape: the 25th goes on", true, {25}, {2, 104}, {2, 258}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetterReport r;
    if (c.landscape) r.report.set_landscape();
    Place last_line{0, 0}, totals{0, 0};
    for (std::size_t l = 0; l < c.letters.size(); ++l) {
      const bool last = l + 1 == c.letters.size();
      sample_employee(r.vars, 0);
      r.report.print_band(kHeaderBand);
      r.report.print_band(kBodyBand);
      for (int i = 0; i < c.letters[l]; ++i) {
        sample_line(r.vars, 0);  // every line has a concept code at x 188
        r.report.print_band(kConceptLineBand);
        // The line's texts sit at y 10 of the band.
        if (last) last_line = {r.report.pages_finished() + 1, std::get<TextItem>(r.report.current_page().items.back()).y - 10};
      }
      if (c.letters[l] > 0) {
        r.report.print_band(kTotalsBand);
        // The band's first item is "Total ...." at y 63.
        for (const PageItem& item : r.report.current_page().items) {
          const auto* t = std::get_if<TextItem>(&item);
          if (last && t != nullptr && t->text == "Total ....") totals = {r.report.pages_finished() + 1, t->y - 63};
        }
      }
    }
    r.report.end_page();
    EXPECT_EQ(r.sink.pages.size(), static_cast<std::size_t>(c.pages));
    EXPECT_EQ(last_line.page, c.last_line.page);
    EXPECT_EQ(last_line.top, c.last_line.top);
    EXPECT_EQ(totals.page, c.totals.page);
    EXPECT_EQ(totals.top, c.totals.top);
    for (std::size_t p = 0; p < r.sink.pages.size(); ++p) EXPECT_EQ(r.sink.pages[p].number, static_cast<int>(p + 1));
  }
}

TEST(ReportPages, EndPageHandsOnlyPagesWithSomethingOnThem) {
  LetterReport r;
  r.report.end_page();
  EXPECT_EQ(r.report.pages_finished(), 0);
  print_letter(r, 0, 1);
  r.report.end_page();
  r.report.end_page();
  EXPECT_EQ(r.report.pages_finished(), 1);
  EXPECT_EQ(r.sink.pages.size(), 1u);
  EXPECT_TRUE(r.report.current_page().items.empty());
  EXPECT_EQ(r.report.current_page().number, 2);
}

}  // namespace
}  // namespace koru2::test
