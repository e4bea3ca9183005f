// The engine on a small design of its own: binding kinds, numbers that name nothing, a band
// taller than the page, a closed report.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "report/letter_fixture.h"

namespace koru2::test {
namespace {

struct Values {
  std::int16_t shrt = -1234;
  std::uint8_t byte = 200;
  std::int32_t day = day_number(12, 31, 1999);
  double real = 1234.5;
  char cstr[8] = "abc";
  char str[6] = {'x', 'y', ' ', ' ', ' ', ' '};
};

ReportLayout small_layout() {
  ReportLayout l;
  l.name = "SMALL";
  l.detail = {500, 500, 7000, 10000};
  BandDef band;
  band.number = 1;
  band.height = 1000;
  const auto field = [](int n, int f, std::string_view pic, std::int32_t y) {
    ControlDef c;
    c.number = n;
    c.kind = ControlKind::Field;
    c.field = f;
    c.picture = pic;
    c.y = y;
    return c;
  };
  band.controls = {field(2, 0, "n-7", 0), field(3, 1, "n3", 100), field(4, 2, "d6.", 200),
                   field(5, 3, "n9.2", 300), field(6, 4, "s2", 400), field(7, 5, "", 500),
                   field(8, 3, "", 600)};
  BandDef tall;
  tall.number = 9;
  tall.height = 20000;
  tall.controls = {field(10, 4, "s8", 0)};
  l.bands = {band, tall};
  return l;
}

TEST(ReportEngine, BindingKindsAndPictures) {
  Values v;
  const ReportLayout layout = small_layout();
  Report r(layout,
           {{BindKind::Short, &v.shrt, 2}, {BindKind::Byte, &v.byte, 1}, {BindKind::Date, &v.day, 4},
            {BindKind::Real, &v.real, 8}, {BindKind::CString, v.cstr, sizeof v.cstr},
            {BindKind::String, v.str, sizeof v.str}},
           metrics(), images());
  r.open();
  r.print_band(1);
  std::vector<std::string> texts;
  for (const PageItem& item : r.current_page().items) texts.push_back(std::get<TextItem>(item).text);
  EXPECT_EQ(texts, (std::vector<std::string>{"-1,234", "200", "31.12.1999", "1,234.50", "ab", "xy", "1234.5"}));
  EXPECT_EQ(r.highest_number(), 10);
}

TEST(ReportEngine, EdgeCases) {
  Values v;
  const ReportLayout layout = small_layout();
  std::vector<Binding> b(6, Binding{BindKind::CString, v.cstr, sizeof v.cstr});
  CollectingSink sink;
  Report r(layout, b, metrics(), images());
  r.set_page_sink(&sink);

  r.print_band(1);  // not open yet: nothing
  EXPECT_TRUE(r.current_page().items.empty());
  r.open();
  EXPECT_TRUE(r.is_open());
  r.print_band(4);  // names a control, not a band
  r.print_band(0);
  EXPECT_TRUE(r.current_page().items.empty());
  r.set_font(99, FontSpec{"Courier", 12});
  EXPECT_EQ(r.font_of(99), layout.font);
  r.set_image(3, source_path("tests/report/data/logo.png"));  // not an image control
  r.print_band(1);
  for (const PageItem& item : r.current_page().items) EXPECT_TRUE(std::holds_alternative<TextItem>(item));

  // A band taller than the detail area goes to a fresh page and overflows it, once.
  r.print_band(9);
  EXPECT_EQ(r.pages_finished(), 1);
  EXPECT_EQ(std::get<TextItem>(r.current_page().items.at(0)).y, 500);
  r.print_band(1);
  EXPECT_EQ(r.pages_finished(), 2);
  r.close();
  EXPECT_FALSE(r.is_open());
  r.end_page();
  ASSERT_EQ(sink.pages.size(), 3u);
  EXPECT_EQ(sink.pages[2].number, 3);
}

}  // namespace
}  // namespace koru2::test
