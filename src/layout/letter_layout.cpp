/*
 * Keeps the letter's printed design as compile-time tables and turns them into a ReportLayout the
 * first time one is asked for. Each band row points to its table of control rows. One walk over
 * these tables checks the numbering, another lists the field behind each field control, and
 * build() walks them again to fill the layout. As build() hands out field indexes from a running
 * counter, it must visit the rows in the same order as the walk behind kBoundFields. The field and
 * name lists follow from the same rows, so an edited row reaches them and the layout together.
 */
#include "layout/letter_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace koru2 {
namespace {

// A ruled line drawn with underscores.
template <std::size_t N>
struct Rule {
  // Exactly N characters and no terminating zero, so the text has to be read through view(), which
  // carries the length.
  char chars[N];
  // Being constexpr, it fills the line during compilation, which lets the constexpr rows of
  // kTotals refer to the result.
  constexpr Rule() : chars{} {
    for (char& c : chars) c = '_';
  }
  constexpr std::string_view view() const { return {chars, N}; }
};
// The rules are named constants and not temporaries because the rows of kTotals keep views into
// their characters, which must live as long as the tables do.
constexpr Rule<101> kRule101;
constexpr Rule<34> kRule34;
constexpr Rule<35> kRule35;

// The columns of the control tables below.
constexpr auto txt = ControlKind::Text;
constexpr auto fld = ControlKind::Field;
constexpr auto img = ControlKind::Image;
constexpr auto left = Align::Left;
constexpr auto right = Align::Right;
constexpr auto centre = Align::Center;
// Stands in a size column where the design gives no width or height; build() copies it through
// unchanged, so the layout's reader sees kNotGiven itself.
constexpr std::int32_t dash = kNotGiven;
// Separate bits, so a row can join them as bold | hidden; build() tests each bit by itself. The
// enum is unscoped to let the tables use the bare names.
enum Flags : unsigned { plain = 0, bold = 1, hidden = 2 };

// One line of a control table. The rows are filled by position, so the member order here is the
// column order there; x, y, width and height share a type, and swapping two of them would still
// compile.
struct Row {
  // A control with 0 is left out of the numbering check and uses up no number, as with the
  // headings "Devengados" and "Horas".
  int number;                 // 0: no number
  std::string_view label;
  ControlKind kind;
  // Which of the two it is depends on kind: for a Field it must match a name in
  // KORU2_LETTER_FIELDS exactly, for the other kinds build() copies it as text, which is empty for
  // the image.
  std::string_view content;   // the fixed text, or the name of the bound variable
  std::string_view picture;
  std::int32_t x, y, width, height;
  Align align;
  std::int32_t offset;
  unsigned flags;
};

// Header band CABECERA (1).
constexpr Row kHeader[] = {
    // No. label             kind content         picture  x     y    w     h    align  off flags
    {2, "?IMAGE1",           img, "",             "",      344,  94,  1000, 900, left,   0, plain},
    {3, "?LOC:EMPRESA",      fld, "LOC:EMPRESA",  "s40",   1656, 188, 3573, 135, centre, 0, bold},
    {4, "?LOC:NIT",          fld, "LOC:NIT",      "s16",   1354, 344, 3573, 135, centre, 0, bold},
};

// Letter body band (5).
constexpr Row kBody[] = {
    // No. label             kind content             picture  x     y     w     h    align  off flags
    {6,  "?LOC:CIUDAD",      fld, "LOC:CIUDAD",       "s20",   167,  281,  dash, dash, left,   0, plain},
    {7,  "?LOC:FECHA",       fld, "LOC:FECHA",        "s40",   1531, 271,  2552, 177,  left,   0, plain},
    {8,  "?STRING26",        txt, "Se\xF1or(a) :",    "",      177,  969,  1115, 177,  left,   0, plain},
    {9,  "?LOC:APENMB",      fld, "LOC:APENMB",       "s35",   177,  1156, 2281, 156,  left,   0, bold},
    {10, "?EMP:EMPLEADO",    fld, "EMP:EMPLEADO",     "s12",   2552, 1156, dash, dash, left,   0, plain},
    {11, "?EMP:CCOSTO",      fld, "EMP:CCOSTO",       "s6",    4010, 1156, dash, dash, left,   0, plain},
    {12, "?LOC:CCOSTO",      fld, "LOC:CCOSTO",       "s30",   4563, 1156, dash, dash, left,   0, plain},
    {13, "?STRING27",        txt, "Con la presente le informamos que Ud. sale a disfrutar de sus "
                                  "vacaciones por el periodo causado entre el ",
                                                      "",      177,  1510, 5458, 177,  left,   0, plain},
    {14, "?FCHINIV",         fld, "FCHINIV",          "d6.",   5542, 1510, 688,  177,  left,  10, plain},
    {15, "?STRING30",        txt, "y el ",            "",      177,  1698, dash, dash, left,   0, plain},
    {16, "?FCHFINV",         fld, "FCHFINV",          "d6.",   396,  1698, 635,  177,  left,   0, plain},
    {17, "?FCHSALR",         fld, "FCHSALR",          "d6.",   2135, 1698, 677,  177,  right, 60, plain},
    {18, "?STRING32",        txt, ", a partir del proximo", "", 1021, 1698, 1125, 177, left,   0, plain},
    {19, "?STRING36",        txt, " hasta el ",       "",      2813, 1698, 479,  177,  left,   0, plain},
    {20, "?FCHREGR",         fld, "FCHREGR",          "d6.",   5583, 1698, 708,  177,  left,   0, plain},
    {21, "?F_REGRESO",       fld, "F_REGRESO",        "d6.",   3292, 1698, 667,  177,  right, 60, plain},
    {22, "?STRING37",        txt, ". Debe regresar a sus labores el", "",
                                                               3917, 1698, 1750, 177,  left,   0, plain},
    {23, "?FCHSALR:2",       fld, "FCHSALR",          "d6.",   4750, 2469, dash, dash, right,  0, plain},
    {24, "?F_REGRESO:2",     fld, "F_REGRESO",        "d6.",   5531, 2469, dash, dash, right,  0, plain},
    {25, "?FCHFINV:2",       fld, "FCHFINV",          "d6.",   5563, 2292, dash, dash, left,   0, plain},
    {26, "?FCHINIV:2",       fld, "FCHINIV",          "d6.",   4729, 2292, dash, dash, right,  0, plain},
    {27, "?LOC:PAGOPARCIAL", fld, "LOC:PAGOPARCIAL",  "s100",  188,  1885, 6135, 177,  left,   0, plain},
    {28, "?STRING48",        txt, "Dias Dinero :",    "",      177,  2115, dash, dash, left,   0, plain},
    {29, "?LOC:DIAS_DINERO", fld, "LOC:DIAS_DINERO",  "N6",    1500, 2115, dash, dash, left,   0, plain},
    {30, "?STRING48:2",      txt, "Dias Difrutados :", "",     177,  2292, dash, dash, left,   0, plain},
    {31, "?LOC:DIA_DF:2",    fld, "LOC:DIA_DF",       "N6",    1500, 2292, dash, dash, left,   0, plain},
    {32, "?STRING51",        txt, "Periodo de Causaci\xF3n :", "", 3469, 2292, dash, dash, left, 0, plain},
    {33, "?LOC:DIA_H",       fld, "LOC:DIA_H",        "n6",    1500, 2469, dash, dash, left,   0, plain},
    {34, "?STRING49",        txt, "Dias Habiles :",   "",      177,  2469, dash, dash, left,   0, plain},
    {35, "?STRING54",        txt, "Periodo de Vacaciones :", "", 3469, 2469, dash, dash, left, 0, plain},
    {36, "?LOC:TSALARIO",    fld, "LOC:TSALARIO",     "s20",   177,  2646, dash, dash, left,   0, plain},
    {37, "?LOC:SALARIO",     fld, "LOC:SALARIO",      "n12",   1500, 2646, dash, dash, left,   0, plain},
    {38, "?STRING34",        txt, "Deduciones",       "",      5448, 2833, 990,  167,  left,   0, bold},
    {39, "?STRING63",        txt, "Salario",          "",      6896, 2833, dash, dash, left,   0, bold},
    {0,  "",                 txt, "Devengados",       "",      3708, 2833, 1000, 167,  left,   0, bold},
    {40, "?UNNAMED:4",       txt, "Concepto",         "",      177,  3021, 760,  167,  left,   0, bold},
    {41, "?STRING41",        txt, "Descripcion",      "",      854,  3021, 729,  167,  left,   0, bold},
    {0,  "",                 txt, "Horas",            "",      3208, 3021, 510,  167,  left,   0, bold},
    {42, "?UNNAMED:2",       txt, "Valor",            "",      4021, 3021, 458,  167,  left,   0, bold},
    {43, "?STRING64",        txt, "Promedio",         "",      6875, 3031, dash, dash, left,   0, bold},
    {44, "?STRING35",        txt, "Valor",            "",      5260, 3042, 406,  167,  left,   0, bold},
    {45, "?STRING46",        txt, "Neto",             "",      6031, 3042, 458,  177,  left,   0, bold},
};

// Concept line band (-1), printed once per settlement concept.
constexpr Row kConceptLine[] = {
    // No. label             kind content          picture   x     y   w     h     align  off flags
    {46, "?LOC:SALPRO",      fld, "LOC:SALPRO",    "n12.2b", 6771, 10, dash, dash, left,   0, plain},
    {47, "?CPT:CONCEPTO",    fld, "CPT:CONCEPTO",  "s4",     188,  10, 563,  146,  left,   0, plain},
    {48, "?GLO:DESCCPTO",    fld, "GLO:DESCCPTO",  "s30",    865,  10, 1938, 146,  left,   0, plain},
    {49, "?GLO:HRS",         fld, "GLO:HRS",       "N9.2b",  2490, 10, 823,  167,  right,  0, plain},
    {50, "?GLO:VALOR",       fld, "GLO:VALOR",     "n11b",   3646, 10, 823,  167,  right,  0, plain},
    {51, "?GLO:VALOR_DED",   fld, "GLO:VALOR_DED", "n11b",   4719, 10, 823,  167,  right,  0, plain},
    {52, "?GLO:NETO",        fld, "GLO:NETO",      "n-11b",  5729, 10, 823,  167,  right,  0, hidden},
};

// Totals band (53): the totals row and the closing of the letter.
constexpr Row kTotals[] = {
    // No. label             kind content          picture  x     y     w     h     align  off flags
    {54, "?STRING40",        txt, "Total ....",    "",      708,  63,   1792, 167,  left,   0, plain},
    {55, "?LOC:HORAS_T",     fld, "LOC:HORAS_T",   "n9.2",  2479, 63,   823,  167,  right,  0, plain},
    {56, "?LOC:VALOR_T",     fld, "LOC:VALOR_T",   "n11b",  3635, 63,   823,  167,  right,  0, plain},
    {57, "?LOC:DEDUC_T",     fld, "LOC:DEDUC_T",   "n11b",  4708, 63,   823,  167,  right,  0, plain},
    {58, "?LOC:NETO_T",      fld, "LOC:NETO_T",    "n-11b", 5719, 63,   823,  167,  right,  0, plain},
    {59, "?STRING57",        txt, "Observaciones :", "",    146,  698,  dash, dash, left,   0, plain},
    {60, "?STRING58:2",      txt, kRule101.view(), "",      990,  875,  dash, dash, left,   0, plain},
    {61, "?STRING58",        txt, kRule101.view(), "",      990,  1042, dash, dash, left,   0, plain},
    {62, "?STRING58:3",      txt, kRule101.view(), "",      990,  1219, dash, dash, left,   0, plain},
    {63, "?STRING61",        txt, "El suscrito Trabajador hace constar que en esta fecha recibio de "
                                  "la empresa el valor correspondiente a las vacaciones",
                                                   "",      979,  1479, dash, dash, left,   0, plain},
    {64, "?STRING62",        txt, "a que se ha hecho acreedor y que seran disfrutadas de acuerdo a "
                                  "los datos de este comprobante.",
                                                   "",      979,  1656, dash, dash, left,   0, plain},
    {65, "?STRING39",        txt, "Atentamente,",  "",      167,  2167, dash, dash, left,   0, plain},
    {66, "?STRING44",        txt, kRule34.view(),  "",      1083, 2563, 2104, 177,  left,   0, plain},
    {67, "?STRING45",        txt, kRule35.view(),  "",      4698, 2573, dash, dash, left,   0, plain},
    {68, "?LOC:FIRMAVOBO",   fld, "LOC:FIRMAVOBO", "s50",   1104, 2750, dash, dash, left,   0, plain},
    {69, "?KORU2:TEXTORC",   fld, "KORU2:TEXTORC", "s50",   4708, 2708, dash, dash, left,   0, plain},
    {70, "?GLO:DESCPMTO",    fld, "GLO:DESCPMTO",  "s255",  104,  2969, dash, dash, left,   0, plain},
};

// One band with its controls. Like Row it is filled by position, so its members must keep the
// order of the columns in kBands.
struct BandRow {
  int number;
  std::string_view label;
  std::int32_t x, y, width, height;
  bool own_font;      // Arial 8 regular of its own; otherwise the report font
  bool starts_page;
  // Only refers to a table above and copies nothing; the table must therefore be a namespace-level
  // constant, as the four are.
  std::span<const Row> controls;
};

// The order of the bands counts as much as that of the rows: the numbering and the field indexes
// both run on from one band into the next.
constexpr BandRow kBands[] = {
    // No. label         x    y  width  height own_font starts_page controls
    {1,  "?CABECERA",    0,   0, dash,  1108,  false,   true,       kHeader},
    {5,  "?UNNAMED",     -54, 0, 7823,  3215,  true,    false,      kBody},
    {-1, "",             0,   0, dash,  146,   true,    false,      kConceptLine},
    {53, "?UNNAMED:3",   8,   8, 7823,  3154,  false,   false,      kTotals},
};

// Bands and labelled controls are numbered 1, 2, 3, ... in declaration order.
constexpr bool declared_in_order() {
  // The number expected next. The header band takes 1 and its controls 2 to 4, so the body band
  // must be 5 and its first control 6.
  int next = 1;
  for (const BandRow& band : kBands) {
    // The test for a positive number comes first so that next++ runs only for numbered entries.
    // Band -1 is thus passed over, and its first control, 46, directly follows 45, the last of the
    // body.
    if (band.number > 0 && band.number != next++) return false;
    for (const Row& row : band.controls)
      if (row.number > 0 && row.number != next++) return false;
  }
  // The loop alone would miss entries added or dropped at the very end. With 70 as the last
  // number, next must stop at 71; a new numbered control changes this figure too.
  return next == 71;
}
// Makes a gap, a repeat or a swapped number a build error. Whoever inserts a numbered control has
// to renumber those after it, including any band constants of letter_layout.h that shift.
static_assert(declared_in_order());

// Gives kBoundFields its length, which an array type needs before it can be filled. The header
// band, for instance, adds 2: its image is not counted.
constexpr std::size_t field_control_count() {
  std::size_t count = 0;
  for (const BandRow& band : kBands)
    for (const Row& row : band.controls) count += row.kind == fld ? 1 : 0;
  return count;
}

// The field controls' fields in declaration order; a control naming no field stops the build.
constexpr auto kBoundFields = [] {
  // Sized by the same kind test that guards the filling below, so each slot gets written once and
  // none is left over.
  std::array<LetterField, field_control_count()> fields{};
  std::size_t at = 0;
  // Repeated fields are kept, one entry per control: FCHINIV lands at index 8 for control 14 and
  // again at 16 for control 26. Dropping the second would shift the indexes that build() gives
  // out.
  for (const BandRow& band : kBands)
    for (const Row& row : band.controls)
      if (row.kind == fld) fields[at++] = field_named(row.content);
  return fields;
}();

// Runs parallel to kBoundFields, so one index serves both. The names are looked up from the ids
// and not copied from the rows, which ties them to the list in letter_fields.h.
constexpr auto kBoundFieldNames = [] {
  std::array<std::string_view, kBoundFields.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = field_name(kBoundFields[i]);
  return names;
}();

// Copies the tables into the report engine's own types, band by band and control by control,
// adding the page measures that no table holds.
ReportLayout build() {
  ReportLayout layout;
  layout.name = "P1$REPORT";
  layout.paper_width = 8500;
  layout.paper_height = 11000;
  layout.paper_code = 256;
  layout.detail = {344, 104, 7785, 10331};
  layout.footer = {354, 10469, 7823, 254};
  layout.font = FontSpec{};  // Arial 8, regular, default colour
  // Counts field controls over the whole report and is not reset between bands: LOC:EMPRESA gets
  // 0, LOC:NIT 1, and the body band goes on with LOC:CIUDAD at 2.
  int field = 0;
  for (const BandRow& b : kBands) {
    BandDef band;
    band.number = b.number;
    band.label = b.label;
    band.x = b.x;
    band.y = b.y;
    band.width = b.width;
    band.height = b.height;
    // Set only for bands with a font of their own; the others keep what BandDef starts with. The
    // value equals the report font's today, but a change to layout.font would not carry over to
    // these bands.
    if (b.own_font) band.font = FontSpec{};
    band.starts_page = b.starts_page;
    for (const Row& r : b.controls) {
      ControlDef c;
      c.number = r.number;
      c.label = r.label;
      c.kind = r.kind;
      if (r.kind == fld) {
        // The control stores its position in letter_fields() and not the field's id, so the same
        // variable printed twice has two different indexes.
        c.field = field++;
      } else {
        // Texts and images leave field at its ControlDef default and must not advance the counter,
        // or later field controls would point at the wrong entries.
        c.text = r.content;
      }
      c.picture = r.picture;
      c.x = r.x;
      c.y = r.y;
      c.width = r.width;
      c.height = r.height;
      c.align = r.align;
      c.offset = r.offset;
      // Masking picks out one bit, so a row flagged bold | hidden, value 3, would set both this
      // and hidden below.
      c.bold = (r.flags & bold) != 0;
      c.hidden = (r.flags & hidden) != 0;
      band.controls.push_back(c);
    }
    // Moved because the band is finished with here; its list of controls need not be copied.
    layout.bands.push_back(std::move(band));
  }
  return layout;
}

}  // namespace

// Returns the same object on each call, so callers may keep the reference for as long as the
// program runs.
const ReportLayout& letter_layout() {
  // Built on the first call. The language guarantees that threads arriving together wait for a
  // single build.
  static const ReportLayout layout = build();
  return layout;
}

// The span views a compile-time constant, so it stays valid and can be used before letter_layout()
// has been called.
std::span<const LetterField> letter_fields() { return kBoundFields; }

std::span<const std::string_view> letter_field_names() { return kBoundFieldNames; }

}  // namespace koru2
