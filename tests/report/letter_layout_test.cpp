// The letter design and the progress window design against the counts of the design tables.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "layout/letter_layout.h"
#include "layout/progress_layout.h"

namespace koru2 {
namespace {

// Pins the letter design and the progress window to literal values, without opening a report, so a
// failure here points at the design data and not at the printing. Control numbers run on from band
// to band, so find_control searches the bands in order and returns the control itself. The tests
// that use it assert that the result is not null before they read it, because an unknown number
// gives null. The band and numbering tests walk the nested lists themselves, since one band and
// two controls have no positive number to look up.
const ControlDef* find_control(int number) {
  for (const BandDef& b : letter_layout().bands)
    for (const ControlDef& c : b.controls)
      if (c.number == number) return &c;
  return nullptr;
}

TEST(LetterLayout, PageAndAreas) {
  const ReportLayout& l = letter_layout();
  EXPECT_EQ(l.name, "P1$REPORT");
  EXPECT_EQ(l.paper_width, 8500);
  EXPECT_EQ(l.paper_height, 11000);
  EXPECT_EQ(l.paper_code, 256);
  EXPECT_EQ(l.detail.x, 344);
  EXPECT_EQ(l.detail.y, 104);
  EXPECT_EQ(l.detail.width, 7785);
  EXPECT_EQ(l.detail.height, 10331);
  // The margins: right 371, bottom 565.
  EXPECT_EQ(l.paper_width - l.detail.x - l.detail.width, 371);
  // The design stores no margins; they are what the detail area leaves of the paper: 11000 - 104 -
  // 10331 = 565 below it.
  EXPECT_EQ(l.paper_height - l.detail.y - l.detail.height, 565);
  // The footer must stay clear of the detail area, which ends at 104 + 10331 = 10435, and must end
  // on the paper: 10469 + 254 = 10723.
  EXPECT_EQ(l.footer.x, 354);
  EXPECT_EQ(l.footer.y, 10469);
  EXPECT_EQ(l.footer.width, 7823);
  EXPECT_EQ(l.footer.height, 254);
  EXPECT_EQ(l.font, (FontSpec{"Arial", 8, false, 0, 0}));
}

TEST(LetterLayout, Bands) {
  struct Case { int number; const char* label; int x, y, width, height; bool own_font; bool starts_page; std::size_t controls; };
  // Order counts, because the bands are compared by position. The control counts tie in with the
  // numbering test: 3 + 42 + 7 + 17 = 69 controls, less 2 without a number, plus 3 numbered bands,
  // make 70.
  const Case cases[] = {
      {1, "?CABECERA", 0, 0, kNotGiven, 1108, false, true, 3},
      {5, "?UNNAMED", -54, 0, 7823, 3215, true, false, 42},
      {-1, "", 0, 0, kNotGiven, 146, true, false, 7},
      {53, "?UNNAMED:3", 8, 8, 7823, 3154, false, false, 17},
  };
  const auto& bands = letter_layout().bands;
  // An assertion, not an expectation: the loop indexes cases by the band's position and would run
  // past its end if the design gained a band.
  ASSERT_EQ(bands.size(), std::size(cases));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const BandDef& b = bands[i];
    const Case& c = cases[i];
    SCOPED_TRACE(c.number);
    EXPECT_EQ(b.number, c.number);
    EXPECT_EQ(b.label, c.label);
    EXPECT_EQ(b.x, c.x);
    EXPECT_EQ(b.y, c.y);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    // Whether a band has a font of its own is checked apart from its value, because that font
    // equals the report's and comparing fonts alone would not show the difference.
    EXPECT_EQ(b.font.has_value(), c.own_font);
    if (b.font) {
      EXPECT_EQ(*b.font, (FontSpec{"Arial", 8, false, 0, 0}));
    }
    EXPECT_EQ(b.starts_page, c.starts_page);
    EXPECT_EQ(b.controls.size(), c.controls);
  }
}

// Bands and controls share one sequence, a band taking its number just before its controls: band
// 1, controls 2 to 4, band 5, controls 6 to 45, the unnumbered band's controls 46 to 52, band 53,
// controls 54 to 70. Inserting a numbered control therefore shifts the numbers after it.
TEST(LetterLayout, NumberingIsOneToSeventyInDeclarationOrder) {
  std::vector<int> numbers;
  int unnumbered = 0;
  std::vector<std::string> unnumbered_texts;
  for (const BandDef& b : letter_layout().bands) {
    if (b.number > 0) numbers.push_back(b.number);
    for (const ControlDef& c : b.controls) {
      if (c.number > 0) {
        numbers.push_back(c.number);
        EXPECT_FALSE(c.label.empty()) << c.number;
      } else {
        ++unnumbered;
        // The texts are kept because a control with neither number nor label can be told apart
        // only by what it prints.
        unnumbered_texts.emplace_back(c.text);
        EXPECT_TRUE(c.label.empty());
      }
    }
  }
  ASSERT_EQ(numbers.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_EQ(unnumbered, 2);
  EXPECT_EQ(unnumbered_texts, (std::vector<std::string>{"Devengados", "Horas"}));
}

// A field control holds an index into the list of names, and the fixture's bindings follow the
// same order. The indexes must run 0 to 36 without a gap or a swap, or a control would print
// another variable's value.
TEST(LetterLayout, FieldControlsBindTheThirtySevenFieldsInOrder) {
  const auto names = letter_field_names();
  ASSERT_EQ(names.size(), 37u);
  EXPECT_EQ(names.front(), "LOC:EMPRESA");
  EXPECT_EQ(names.back(), "GLO:DESCPMTO");
  int expected = 0;
  for (const BandDef& b : letter_layout().bands)
    for (const ControlDef& c : b.controls) {
      if (c.kind != ControlKind::Field) {
        EXPECT_EQ(c.field, -1) << c.number;
        continue;
      }
      EXPECT_EQ(c.field, expected) << c.number;
      // A field control's label is "?" and its variable, with a ":2" for a second binding.
      ASSERT_LT(c.field, 37);
      const std::string label(c.label);
      // rfind with start position 0 can match only at the very beginning, so this is a prefix
      // test. It accepts "?FCHSALR:2" for FCHSALR without spelling out the suffix.
      EXPECT_EQ(label.rfind("?" + std::string(names[c.field]), 0), 0u) << label;
      ++expected;
    }
  EXPECT_EQ(expected, 37);
  // Four dates are printed in two places, and each place has its own index, so their names must
  // appear twice in the list.
  std::multiset<std::string_view> twice(names.begin(), names.end());
  for (const char* name : {"FCHSALR", "F_REGRESO", "FCHFINV", "FCHINIV"}) EXPECT_EQ(twice.count(name), 2u);
}

TEST(LetterLayout, Controls) {
  struct Case { int number; ControlKind kind; const char* text; const char* picture; int x, y, w, h; Align align; int offset; bool bold, hidden; };
  const auto T = ControlKind::Text, F = ControlKind::Field, I = ControlKind::Image;
  const auto L = Align::Left, R = Align::Right, C = Align::Center;
  // Marks a box whose width and height the design leaves open; its text then decides the width.
  const int d = kNotGiven;
  const Case cases[] = {
      {2, I, "", "", 344, 94, 1000, 900, L, 0, false, false},
      {3, F, "", "s40", 1656, 188, 3573, 135, C, 0, true, false},
      {6, F, "", "s20", 167, 281, d, d, L, 0, false, false},
      {8, T, "Se\xF1or(a) :", "", 177, 969, 1115, 177, L, 0, false, false},
      {14, F, "", "d6.", 5542, 1510, 688, 177, L, 10, false, false},
      {15, T, "y el ", "", 177, 1698, d, d, L, 0, false, false},
      {17, F, "", "d6.", 2135, 1698, 677, 177, R, 60, false, false},
      {19, T, " hasta el ", "", 2813, 1698, 479, 177, L, 0, false, false},
      {32, T, "Periodo de Causaci\xF3n :", "", 3469, 2292, d, d, L, 0, false, false},
      {45, T, "Neto", "", 6031, 3042, 458, 177, L, 0, true, false},
      {49, F, "", "N9.2b", 2490, 10, 823, 167, R, 0, false, false},
      {52, F, "", "n-11b", 5729, 10, 823, 167, R, 0, false, true},
      {55, F, "", "n9.2", 2479, 63, 823, 167, R, 0, false, false},
      {70, F, "", "s255", 104, 2969, d, d, L, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ControlDef* ctl = find_control(c.number);
    // The lines below read through the pointer, so a missing control ends the test here.
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->kind, c.kind);
    EXPECT_EQ(ctl->text, c.text);
    EXPECT_EQ(ctl->picture, c.picture);
    EXPECT_EQ(ctl->x, c.x);
    EXPECT_EQ(ctl->y, c.y);
    EXPECT_EQ(ctl->width, c.w);
    EXPECT_EQ(ctl->height, c.h);
    EXPECT_EQ(ctl->align, c.align);
    EXPECT_EQ(ctl->offset, c.offset);
    EXPECT_EQ(ctl->bold, c.bold);
    EXPECT_EQ(ctl->hidden, c.hidden);
  }
  // The table samples 14 of the 69 controls. These totals, where a true flag adds 1, catch a
  // hidden or bold flag set or lost elsewhere; with control 52 hidden above, a total of 1 also
  // proves that no other control is.
  int hidden = 0, bold = 0;
  for (const BandDef& b : letter_layout().bands)
    for (const ControlDef& c : b.controls) {
      hidden += c.hidden;
      bold += c.bold;
    }
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(bold, 13);
}

TEST(LetterLayout, RuledLinesAreUnderscores) {
  struct Case { int number; std::size_t count; };
  for (const Case& c : {Case{60, 101}, Case{61, 101}, Case{62, 101}, Case{66, 34}, Case{67, 35}}) {
    const ControlDef* ctl = find_control(c.number);
    ASSERT_NE(ctl, nullptr);
    // A rule is ordinary text, so its length on paper comes from the number of underscores and the
    // font. The count is spelled out because 34 and 35 look alike in a literal.
    EXPECT_EQ(ctl->text, std::string(c.count, '_')) << c.number;
  }
}

// Sentences are assembled from separate controls with dates between them, so leading commas and
// trailing blanks belong to the text: control 13 ends in a blank, and control 18 opens with a
// comma.
TEST(LetterLayout, FixedTexts) {
  struct Case { int number; const char* text; };
  const Case cases[] = {
      {13, "Con la presente le informamos que Ud. sale a disfrutar de sus vacaciones por el periodo causado entre el "},
      {18, ", a partir del proximo"},
      {22, ". Debe regresar a sus labores el"},
      {63, "El suscrito Trabajador hace constar que en esta fecha recibio de la empresa el valor correspondiente a las vacaciones"},
      {64, "a que se ha hecho acreedor y que seran disfrutadas de acuerdo a los datos de este comprobante."},
      {54, "Total ...."},
      {59, "Observaciones :"},
      {65, "Atentamente,"},
  };
  for (const Case& c : cases) {
    const ControlDef* ctl = find_control(c.number);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->text, c.text) << c.number;
  }
}

TEST(ProgressLayout, Window) {
  const WindowLayout& w = progress_layout();
  EXPECT_EQ(w.name, "P1$PROGRESSWINDOW");
  EXPECT_EQ(w.title, "Progress...");
  EXPECT_EQ(w.width, 142);
  EXPECT_EQ(w.height, 59);
  EXPECT_TRUE(w.centered);
  struct Case { int number; const char* label; WindowControlKind kind; int x, y, width, height; const char* text; bool centered; };
  const Case cases[] = {
      {1, "?PROGRESS:THERMOMETER", WindowControlKind::ProgressBar, 15, 15, 111, 12, "", false},
      {2, "?PROGRESS:USERSTRING", WindowControlKind::Text, 0, 3, 141, 10, "", true},
      {3, "?PROGRESS:PCTTEXT", WindowControlKind::Text, 0, 30, 141, 10, "", true},
      {4, "?PROGRESS:CANCEL", WindowControlKind::Button, 45, 42, 50, 15, "Cancel", false},
  };
  // Guards the indexing of cases in the loop and the reads of the first control after it.
  ASSERT_EQ(w.controls.size(), std::size(cases));
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    const WindowControlDef& c = w.controls[i];
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(c.number, cases[i].number);
    EXPECT_EQ(c.label, cases[i].label);
    EXPECT_EQ(c.kind, cases[i].kind);
    EXPECT_EQ(c.x, cases[i].x);
    EXPECT_EQ(c.y, cases[i].y);
    EXPECT_EQ(c.width, cases[i].width);
    EXPECT_EQ(c.height, cases[i].height);
    EXPECT_EQ(c.text, cases[i].text);
    EXPECT_EQ(c.centered, cases[i].centered);
  }
  // The bar's range is 0 to 100, so a position on it reads directly as a percentage.
  EXPECT_EQ(w.controls[0].range_low, 0);
  EXPECT_EQ(w.controls[0].range_high, 100);
}

}  // namespace
}  // namespace koru2
