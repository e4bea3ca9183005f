// What single controls print: cuts to the picture's width, blank zeros, signs, hidden fields,
// alignment in the box, the logo, replaced fonts and landscape paper.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "common/temp_dir.h"
#include "report/letter_fixture.h"

namespace koru2::test {
namespace {

// Ties a control number of the letter layout to its band and to its expected place on the page, so
// that a test can print just that band and pick the control's text out of the page's items. The
// pointers refer into the layout and own nothing. The box holds only while the band is the first
// one printed on a fresh page, because bands printed earlier would push it down.
struct Located {
  const BandDef* band = nullptr;
  const ControlDef* control = nullptr;
  std::int32_t left = 0, top = 0;  // the control's box on the page when its band prints first
};

// Adds three origins, the detail area's, the band's and the control's, to get page coordinates.
// Bands are searched in layout order and the first control with the number wins.
Located locate(int number) {
  const ReportLayout& l = letter_layout();
  for (const BandDef& b : l.bands)
    for (const ControlDef& c : b.controls)
      if (c.number == number)
        return {&b, &c, l.detail.x + b.x + c.x, l.detail.y + b.y + c.y};
  // ADD_FAILURE records the failure but does not stop the test, so an unknown number comes back
  // with null pointers. Callers use them unchecked, so a case table may only name controls that
  // the layout has.
  ADD_FAILURE() << "no control " << number;
  return {};
}

// The text item printed in control `number`'s box, when its band is printed alone.
std::optional<TextItem> print_control(int number, const std::function<void(LetterVars&)>& set) {
  // A fresh report for each call keeps the band at the top of an empty page, which locate() counts
  // on.
  LetterReport r;
  sample_employee(r.vars, 0);
  sample_line(r.vars, 1);
  set(r.vars);
  const Located at = locate(number);
  r.report.print_band(at.band->number);
  const ControlDef& c = *at.control;
  // A box without a width is taken to reach from its left edge to its offset. With offset 0 it
  // shrinks to a single point, which is why the test below accepts `t->x <= end`: a text starting
  // exactly at the left edge still counts.
  const std::int32_t end = at.left + (c.width != kNotGiven ? c.width : c.offset);
  // The match needs the exact top of the box but only a horizontal overlap, so a text that has
  // grown out of its box is still found. The first match in print order is returned, so a
  // neighbour on the same line that reached into the box could be taken instead. The item is
  // copied out because the report ends with this call.
  for (const PageItem& item : r.report.current_page().items) {
    const auto* t = std::get_if<TextItem>(&item);
    if (t != nullptr && t->y == at.top && t->x + t->width > at.left && t->x <= end) return *t;
  }
  // Nothing in the box is a normal result: hidden controls, blank zeros and empty texts end here.
  return std::nullopt;
}

// Each case sets one variable and compares the text of one control. Two controls can print the
// same variable, as 17 and 23 do with FCHSALR, so the cases go by control number and not by
// variable.
TEST(ReportFields, PrintedText) {
  struct Case {
    const char* name;
    int control;
    std::function<void(LetterVars&)> set;
    const char* expected;  // null: nothing printed
  };
  // 104 characters, enough for the longest case of 100. The first 62 are all different, so a cut
  // at the wrong place or from the wrong end changes the result.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop";
  // Named strings and not temporaries, because the cases keep their c_str() pointers until the
  // loop ends. The 40 characters end in "n", the 35 in "i".
  const std::string first40 = letters.substr(0, 40), first35 = letters.substr(0, 35);
  // Zero is worth a case for each control, since its picture decides the outcome: the earning (50)
  // and the net total (58) print nothing, while the hours total (55) prints "0.00" and the days in
  // money (29) print "0".
  const Case cases[] = {
      {"company of 45 prints 40", 3, [&](LetterVars& v) { v.EMPRESA = letters.substr(0, 45); }, first40.c_str()},
      {"company of 100 prints 40", 3, [&](LetterVars& v) { v.EMPRESA = letters.substr(0, 100); }, first40.c_str()},
      {"company of 40 prints whole", 3, [&](LetterVars& v) { v.EMPRESA = first40; }, first40.c_str()},
      {"name of 50 prints 35", 9, [&](LetterVars& v) { v.APENMB = letters.substr(0, 50); }, first35.c_str()},
      {"name of 36 prints 35", 9, [&](LetterVars& v) { v.APENMB = letters.substr(0, 36); }, first35.c_str()},
      {"code of 20 prints 12", 10, [](LetterVars& v) { v.EMP_EMPLEADO = "12345678901234567890"; }, "123456789012"},
      {"code of 12 prints whole", 10, [](LetterVars& v) { v.EMP_EMPLEADO = "123456789012"; }, "123456789012"},
      {"cost centre of 20 prints 6", 11, [](LetterVars& v) { v.EMP_CCOSTO = "ABCDEFGHIJKLMNOPQRST"; }, "ABCDEF"},
      {"cost centre of 7 prints 6", 11, [](LetterVars& v) { v.EMP_CCOSTO = "ADM0123"; }, "ADM012"},
      {"blank padding of a STRING is not printed", 27, [](LetterVars& v) { v.PAGOPARCIAL = "Le Restan por Tomar de Este Periodo 015 dias"; },
       "Le Restan por Tomar de Este Periodo 015 dias"},
      {"blank remaining-days sentence", 27, [](LetterVars& v) { v.PAGOPARCIAL = ""; }, nullptr},
      {"date", 14, [](LetterVars& v) { v.FCHINIV = day_number(2, 1, 2023); }, "01.02.2023"},
      {"zero date", 14, [](LetterVars& v) { v.FCHINIV = 0; }, nullptr},
      {"leave start in the sentence", 17, [](LetterVars& v) { v.FCHSALR = day_number(3, 18, 2024); }, "18.03.2024"},
      {"leave start on the summary line", 23, [](LetterVars& v) { v.FCHSALR = day_number(3, 18, 2024); }, "18.03.2024"},
      {"last day of leave twice", 24, [](LetterVars& v) { v.F_REGRESO = day_number(4, 8, 2024); }, "08.04.2024"},
      {"days in money", 29, [](LetterVars& v) { v.DIAS_DINERO = 5; }, "5"},
      {"zero days in money", 29, [](LetterVars& v) { v.DIAS_DINERO = 0; }, "0"},
      {"salary grouped", 37, [](LetterVars& v) { v.SALARIO = 2850000; }, "2,850,000"},
      {"earning grouped", 50, [](LetterVars& v) { v.VALOR = 1425000; }, "1,425,000"},
      {"zero earning blank", 50, [](LetterVars& v) { v.VALOR = 0; }, nullptr},
      {"zero deduction blank", 51, [](LetterVars& v) { v.VALOR_DED = 0; }, nullptr},
      {"deduction", 51, [](LetterVars& v) { v.VALOR_DED = 57000; }, "57,000"},
      {"hours text read as a number", 49, [](LetterVars& v) { v.HRS = "     12.50"; }, "12.50"},
      {"hours as the lines format them", 49, [](LetterVars& v) { v.HRS = format_hours(120); }, "120.00"},
      {"zero hours blank", 49, [](LetterVars& v) { v.HRS = format_hours(0); }, nullptr},
      {"no hours text blank", 49, [](LetterVars& v) { v.HRS = ""; }, nullptr},
      {"average salary", 46, [](LetterVars& v) { v.SALPRO = 2850000; }, "2,850,000.00"},
      {"zero average salary blank", 46, [](LetterVars& v) { v.SALPRO = 0; }, nullptr},
      {"net of a line never prints", 52, [](LetterVars& v) { v.NETO = 5000; }, nullptr},
      {"negative net of a line never prints", 52, [](LetterVars& v) { v.NETO = -5000; }, nullptr},
      {"zero hours total not blank", 55, [](LetterVars& v) { v.HORAS_T = 0; }, "0.00"},
      {"hours total", 55, [](LetterVars& v) { v.HORAS_T = 216; }, "216.00"},
      {"zero earnings total blank", 56, [](LetterVars& v) { v.VALOR_T = 0; }, nullptr},
      {"zero deductions total blank", 57, [](LetterVars& v) { v.DEDUC_T = 0; }, nullptr},
      {"deductions total", 57, [](LetterVars& v) { v.DEDUC_T = 264000; }, "264,000"},
      {"negative net total keeps its sign", 58, [](LetterVars& v) { v.NETO_T = -1234567; }, "-1,234,567"},
      {"net total", 58, [](LetterVars& v) { v.NETO_T = 2301000; }, "2,301,000"},
      {"zero net total blank", 58, [](LetterVars& v) { v.NETO_T = 0; }, nullptr},
      {"approver caption", 68, [](LetterVars& v) { v.FIRMAVOBO = "VoBo Gerente"; }, "VoBo Gerente"},
      {"filter description", 70, [](LetterVars& v) { v.DESCPMTO = "Area : PLANTA"; }, "Area : PLANTA"},
      {"empty filter description", 70, [](LetterVars& v) { v.DESCPMTO = ""; }, nullptr},
      {"fixed text with its accent", 8, [](LetterVars&) {}, "Se\xF1or(a) :"},
      {"fixed text keeps its blanks", 19, [](LetterVars&) {}, " hasta el "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TextItem> item = print_control(c.control, c.set);
    if (c.expected == nullptr) {
      // The streamed message is evaluated only when the expectation fails, that is when there is
      // an item, so `item->text` never reads an empty optional.
      EXPECT_FALSE(item.has_value()) << '"' << item->text << '"';
    } else {
      // ASSERT leaves the whole test, not just this case, because the next line reads the item.
      ASSERT_TRUE(item.has_value());
      EXPECT_EQ(item->text, c.expected);
    }
  }
}

// Where a text sits in its box: left plus offset, right minus offset, centred; a box without
// a width is its text's own, so its text starts at the box's left edge.
TEST(ReportFields, Alignment) {
  enum Edge { Left, Right, Centre };
  // `edge` is the side where the text must end up, not the control's alignment setting: control 23
  // is right-aligned but has no width, so it is expected at Left. `inset` is the distance from
  // that side and is not used for Centre.
  struct Case { const char* name; int control; Edge edge; std::int32_t inset; };
  const Case cases[] = {
      {"left, offset 10", 14, Left, 10},
      {"left, no width", 6, Left, 0},
      {"right, offset 60", 17, Right, 60},
      {"right, offset 60, second date", 21, Right, 60},
      {"right, amount padded by its picture", 50, Right, 0},
      {"right, hours read from text", 49, Right, 0},
      {"right, no width", 23, Left, 0},
      {"centre", 3, Centre, 0},
      {"centre, tax id", 4, Centre, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Located at = locate(c.control);
    const std::optional<TextItem> item = print_control(c.control, [](LetterVars& v) { sample_line(v, 1); });
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->width, metrics().width(item->font, item->text));
    // Has no meaning as a size for a box without a width, so such controls must be listed as Left,
    // the one branch that does not use it.
    const std::int32_t w = at.control->width;
    switch (c.edge) {
      case Left: EXPECT_EQ(item->x, at.left + c.inset); break;
      case Right: EXPECT_EQ(item->x + item->width, at.left + w - c.inset); break;
      // Doubling avoids halves. In a box of 1000 a text of 333 should start at 333.5; starting at
      // 333 gives 666 + 333 - 1000 = -1 and starting at 334 gives 1, and both pass.
      case Centre: EXPECT_LE(std::abs(2 * (item->x - at.left) + item->width - w), 1); break;
    }
  }
}

// An amount wider than its picture keeps every digit, and grows out of its box on the box's
// free side: a right-aligned one keeps its right edge and grows to the left, a left-aligned one
// keeps its left edge and grows to the right. Never "#".
TEST(ReportFields, AmountsWiderThanTheirPictureKeepEveryDigit) {
  enum Edge { Left, Right };
  struct Case {
    const char* name;
    int control;
    // The values must fit their variables: VALOR and VALOR_DED are 32-bit, so their cases stay
    // below 2,147,483,647, while the totals are doubles and can go further.
    std::function<void(LetterVars&)> set;
    const char* expected;
    Edge edge;
  };
  // Grouping commas count towards the width: 1234567890 has 10 digits but prints as 13 characters,
  // one more than n12 gives. The hours pass through two pictures, first format_hours and then the
  // control's own, and must lose no digit in either.
  const Case cases[] = {
      {"average salary of ten million (n12.2b)", 46, [](LetterVars& v) { v.SALPRO = 10000000; }, "10,000,000.00", Left},
      {"average salary of a billion", 46, [](LetterVars& v) { v.SALPRO = 1234567890.5; }, "1,234,567,890.50", Left},
      {"salary of a billion (n12)", 37, [](LetterVars& v) { v.SALARIO = 1234567890; }, "1,234,567,890", Left},
      {"hours of millions (N9.2b)", 49, [](LetterVars& v) { v.HRS = format_hours(1234567.25); }, "1,234,567.25", Right},
      {"earning of a billion (n11b)", 50, [](LetterVars& v) { v.VALOR = 2000000000; }, "2,000,000,000", Right},
      {"deduction of a billion", 51, [](LetterVars& v) { v.VALOR_DED = 1500000000; }, "1,500,000,000", Right},
      {"hours total of millions (n9.2)", 55, [](LetterVars& v) { v.HORAS_T = 12345678; }, "12,345,678.00", Right},
      {"earnings total of billions", 56, [](LetterVars& v) { v.VALOR_T = 98765432109.0; }, "98,765,432,109", Right},
      {"negative net total of billions (n-11b)", 58, [](LetterVars& v) { v.NETO_T = -12345678901.0; }, "-12,345,678,901", Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Located at = locate(c.control);
    const std::optional<TextItem> item = print_control(c.control, c.set);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->text, c.expected);
    EXPECT_EQ(item->width, metrics().width(item->font, item->text));
    // The offset comes from the layout here, so this checks which edge stays put and not the size
    // of the inset. A right-aligned text of 500 in a box of 400 with offset 0 must start 100 to
    // the left of the box.
    if (c.edge == Left) EXPECT_EQ(item->x, at.left + at.control->offset);
    else EXPECT_EQ(item->x + item->width, at.left + at.control->width - at.control->offset);
  }
}

// Prints the header band and returns copies of the page's images. Logos must be set before the
// call, and a report should be used only once, since a second call would also return the images of
// the first.
std::vector<ImageItem> header_images(LetterReport& r) {
  r.report.print_band(kHeaderBand);
  std::vector<ImageItem> out;
  for (const PageItem& item : r.report.current_page().items)
    if (const auto* i = std::get_if<ImageItem>(&item)) out.push_back(*i);
  return out;
}

TEST(ReportFields, Logo) {
  const std::string logo = source_path("tests/report/data/logo.png");
  const std::string missing = source_path("tests/report/data/no-such-logo.png");
  // `named` holds the files given to the logo control, in order. `shown` points to the path that
  // must be on the page at the end, or is null when no image may be printed.
  struct Case { const char* name; std::vector<std::string> named; const std::string* shown; };
  const Case cases[] = {
      {"none named: the box prints nothing", {}, nullptr},
      {"a missing file: nothing", {missing}, nullptr},
      {"a logo", {logo}, &logo},
      {"a missing file after a logo keeps the logo", {logo, missing}, &logo},
      {"a file that is no image keeps the logo", {logo, source_path("tests/report/letter_fixture.h")}, &logo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetterReport r;
    sample_employee(r.vars, 0);
    // The calls go to the same report one after another, so the later ones show what a failed load
    // does to a logo already in place.
    for (const std::string& path : c.named) r.report.set_image(kLogoControl, path);
    const std::vector<ImageItem> images = header_images(r);
    if (c.shown == nullptr) {
      EXPECT_TRUE(images.empty());
      continue;
    }
    ASSERT_EQ(images.size(), 1u);
    // The 1000 x 900 box at 344, 94 of the header band, which this logo fills exactly.
    EXPECT_EQ(images[0].x, 344 + 344);
    // The band starts 104 down the page and the box 94 below that, which makes 198.
    EXPECT_EQ(images[0].y, 104 + 94);
    EXPECT_EQ(images[0].width, 1000);
    EXPECT_EQ(images[0].height, 900);
    // The path must be that of the last file that loaded, not of the last one named.
    EXPECT_EQ(images[0].path, *c.shown);
    ASSERT_NE(images[0].bitmap, nullptr);
    // The bitmap keeps the file's own 20 x 18 pixels. Both sides scale by 50 to 1000 x 900, which
    // is why this logo leaves no margin.
    EXPECT_EQ(images[0].bitmap->width, 20);
    EXPECT_EQ(images[0].bitmap->height, 18);
  }
}

// A logo of other proportions than its box is as large as fits, centred, not distorted.
TEST(ReportFields, LogoKeepsItsProportions) {
  const TempDir folder;
  const std::string& dir = folder.path;
  struct Case { const char* name; int w, h; ImageItem box; };
  // The smaller of the two scales decides. Wide: 1000/40 = 25 against 900/10 = 90, so 25 gives
  // 1000 x 250 and the spare 650 is split into 325 above and below. Tall: 1000/10 = 100 against
  // 900/30 = 30, so 30 gives 300 x 900 with 350 on each side. The path and bitmap of `box` are
  // fillers and are not compared.
  const Case cases[] = {
      {"wide", 40, 10, {688, 198 + 325, 1000, 250, "", nullptr}},
      {"tall", 10, 30, {688 + 350, 198, 300, 900, "", nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".png";
    // Only the picture's size matters, so nothing is drawn on it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.w, c.h);
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    LetterReport r;
    sample_employee(r.vars, 0);
    r.report.set_image(kLogoControl, path);
    const std::vector<ImageItem> images = header_images(r);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].x, c.box.x);
    EXPECT_EQ(images[0].y, c.box.y);
    EXPECT_EQ(images[0].width, c.box.width);
    EXPECT_EQ(images[0].height, c.box.height);
  }
}

TEST(ReportFields, DesignFonts) {
  LetterReport r;
  print_letter(r, 0, 1);
  const FontSpec regular{"Arial", 8, false, 0, 0};
  const FontSpec bold{"Arial", 8, true, 0, 0};
  // Bold items are recognised by their printed text, so the entries must match the sample values
  // after any cut; the company name is exactly the 40 characters its control prints. The name's
  // literal is split after \xCD because the following A would otherwise be read as another hex
  // digit.
  const std::set<std::string> bold_texts = {"INDUSTRIAS ALIMENTICIAS DEL VALLE S.A.S.", "890.123.456-7",
                                            "G\xD3MEZ P\xC9REZ MAR\xCD" "A FERNANDA", "Deduciones", "Salario",
                                            "Devengados", "Concepto", "Descripcion", "Horas", "Valor",
                                            "Promedio", "Neto"};
  for (const PageItem& item : r.report.current_page().items) {
    // std::get throws if the item is an image. None is expected, because no logo was set.
    const auto& t = std::get<TextItem>(item);
    EXPECT_EQ(t.font, bold_texts.count(t.text) != 0 ? bold : regular) << t.text;
  }
}

TEST(ReportFields, ReplacedFontsLeaveTheConceptLineBandAndTheTwoHeadings) {
  LetterReport r;
  const FontSpec chosen{"Courier New", 10, false, 0x000080, 0x1000};
  // Bands and controls share one numbering, so the loop to the highest number reaches them all. A
  // layout with a different last number has to update this check and the list at the end of the
  // test.
  ASSERT_EQ(r.report.highest_number(), 70);
  for (int n = 1; n <= r.report.highest_number(); ++n) r.report.set_font(n, chosen);
  print_letter(r, 0, 2);
  int headings = 0;
  for (const PageItem& item : r.report.current_page().items) {
    const auto& t = std::get<TextItem>(item);
    if (t.text == "Devengados" || t.text == "Horas") {
      ++headings;
      EXPECT_EQ(t.font, (FontSpec{"Arial", 8, true, 0, 0})) << t.text;
    } else {
      EXPECT_EQ(t.font, chosen) << t.text;
    }
  }
  // Without this count the test would also pass if a heading were missing or its text had changed.
  EXPECT_EQ(headings, 2);
  // The band keeps its design font, yet the texts printed in it were checked above to have the
  // chosen one: the controls carry their own font.
  EXPECT_EQ(r.report.font_of(kConceptLineBand), (FontSpec{"Arial", 8, false, 0, 0}));
  for (int n : {1, 5, 53, 2, 46, 70}) EXPECT_EQ(r.report.font_of(n), chosen) << n;
}

TEST(ReportFields, LandscapeTurnsThePaperOnly) {
  LetterReport portrait, landscape;
  // Called before anything is printed, and it must change the page already in progress, not just
  // the next one.
  landscape.report.set_landscape();
  EXPECT_EQ(landscape.report.current_page().width, 11000);
  EXPECT_EQ(landscape.report.current_page().height, 8500);
  // One line: with three, the totals band no longer fits on the shorter page.
  print_letter(portrait, 0, 1);
  print_letter(landscape, 0, 1);
  portrait.report.end_page();
  landscape.report.end_page();
  ASSERT_EQ(landscape.sink.pages.size(), 1u);
  EXPECT_EQ(landscape.sink.pages[0].width, 11000);
  EXPECT_EQ(landscape.sink.pages[0].height, 8500);
  // Drops the first line of the dump and compares the rest, so the items must sit at the same
  // places on both papers. It suits a dump of one page only, as the first line of a second page
  // would stay in.
  const auto body = [](const std::string& d) { return d.substr(d.find('\n')); };
  EXPECT_EQ(body(landscape.dump_all()), body(portrait.dump_all()));
  // The page begun after end_page() must still be landscape.
  EXPECT_EQ(landscape.report.current_page().width, 11000);
}

}  // namespace
}  // namespace koru2::test
