#pragma once
// Shared pieces of the report tests: the letter's variables bound to its fields, a page
// collector, real metrics and images, and golden dumps.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "layout/letter_layout.h"
#include "platform/date/day_number.h"
#include "platform/picture/picture.h"
#include "platform/render/page_pictures.h"
#include "platform/report/report.h"
#include "platform/text/fixed_text.h"

namespace koru2::test {

// The letter's printed variables, with the widths and kinds of the working state.
struct LetterVars {
  Cstring<101> EMPRESA;
  Cstring<17> NIT;
  Cstring<16> CIUDAD;
  Cstring<51> FECHA;
  Cstring<51> APENMB;
  Cstring<21> EMP_EMPLEADO;
  Cstring<21> EMP_CCOSTO;
  Cstring<31> CCOSTO;
  std::int32_t FCHINIV = 0, FCHFINV = 0, FCHSALR = 0, FCHREGR = 0, F_REGRESO = 0;
  String<100> PAGOPARCIAL;
  double DIAS_DINERO = 0;
  std::int32_t DIA_DF = 0, DIA_H = 0;
  Cstring<16> TSALARIO;
  double SALARIO = 0, SALPRO = 0;
  Cstring<5> CPT_CONCEPTO;
  Cstring<30> DESCCPTO;
  Cstring<416> HRS;  // as the letter holds it: room for every digit of any hours
  std::int32_t VALOR = 0, VALOR_DED = 0, NETO = 0;
  double HORAS_T = 0, VALOR_T = 0, DEDUC_T = 0, NETO_T = 0;
  String<50> FIRMAVOBO;
  String<50> TEXTORC;
  Cstring<256> DESCPMTO;
};

template <std::size_t N>
Binding bind(const Cstring<N>& v) { return {BindKind::CString, v.data, N}; }
template <std::size_t N>
Binding bind(const String<N>& v) { return {BindKind::String, v.data, N}; }
inline Binding bind(const std::int32_t& v) { return {BindKind::Long, &v, sizeof v}; }
inline Binding bind(const double& v) { return {BindKind::Real, &v, sizeof v}; }
inline Binding bind_date(const std::int32_t& v) { return {BindKind::Date, &v, sizeof v}; }

// The variable of `v` each field prints.
inline Binding field_binding(LetterField field, const LetterVars& v) {
  switch (field) {
    using enum LetterField;
    case LOC_EMPRESA: return bind(v.EMPRESA);
    case LOC_NIT: return bind(v.NIT);
    case LOC_CIUDAD: return bind(v.CIUDAD);
    case LOC_FECHA: return bind(v.FECHA);
    case LOC_APENMB: return bind(v.APENMB);
    case EMP_EMPLEADO: return bind(v.EMP_EMPLEADO);
    case EMP_CCOSTO: return bind(v.EMP_CCOSTO);
    case LOC_CCOSTO: return bind(v.CCOSTO);
    case FCHINIV: return bind_date(v.FCHINIV);
    case FCHFINV: return bind_date(v.FCHFINV);
    case FCHSALR: return bind_date(v.FCHSALR);
    case FCHREGR: return bind_date(v.FCHREGR);
    case F_REGRESO: return bind_date(v.F_REGRESO);
    case LOC_PAGOPARCIAL: return bind(v.PAGOPARCIAL);
    case LOC_DIAS_DINERO: return bind(v.DIAS_DINERO);
    case LOC_DIA_DF: return bind(v.DIA_DF);
    case LOC_DIA_H: return bind(v.DIA_H);
    case LOC_TSALARIO: return bind(v.TSALARIO);
    case LOC_SALARIO: return bind(v.SALARIO);
    case LOC_SALPRO: return bind(v.SALPRO);
    case CPT_CONCEPTO: return bind(v.CPT_CONCEPTO);
    case GLO_DESCCPTO: return bind(v.DESCCPTO);
    case GLO_HRS: return bind(v.HRS);
    case GLO_VALOR: return bind(v.VALOR);
    case GLO_VALOR_DED: return bind(v.VALOR_DED);
    case GLO_NETO: return bind(v.NETO);
    case LOC_HORAS_T: return bind(v.HORAS_T);
    case LOC_VALOR_T: return bind(v.VALOR_T);
    case LOC_DEDUC_T: return bind(v.DEDUC_T);
    case LOC_NETO_T: return bind(v.NETO_T);
    case LOC_FIRMAVOBO: return bind(v.FIRMAVOBO);
    case KORU2_TEXTORC: return bind(v.TEXTORC);
    case GLO_DESCPMTO: return bind(v.DESCPMTO);
  }
  ADD_FAILURE() << "letter field without a variable: " << static_cast<int>(field);
  return {};
}

// The bindings of the layout's field controls, in its order.
inline std::vector<Binding> bind_letter(const LetterVars& v) {
  std::vector<Binding> out;
  for (const LetterField field : letter_fields()) out.push_back(field_binding(field, v));
  return out;
}

struct CollectingSink : PageSink {
  std::vector<Page> pages;
  void page_finished(const Page& page) override { pages.push_back(page); }
};

// One set of real metrics and one image loader for the whole test program.
inline TextMetrics& metrics() {
  static const std::unique_ptr<TextMetrics> m = make_pango_metrics();
  return *m;
}
inline ImageLoader& images() {
  static const std::unique_ptr<ImageLoader> l = make_pixbuf_loader();
  return *l;
}

inline std::string source_path(std::string_view relative) {
  return std::string(KORU2_SOURCE_DIR) + "/" + std::string(relative);
}

// The letter report over a set of variables, open, collecting its pages.
struct LetterReport {
  LetterVars vars;
  CollectingSink sink;
  Report report{letter_layout(), bind_letter(vars), metrics(), images()};
  LetterReport() {
    report.open();
    report.set_page_sink(&sink);
  }
  // The finished pages' dumps, the source folder written as "$SRC" so that goldens hold no
  // path of this machine.
  std::string dump_all() const {
    std::string out;
    for (const Page& p : sink.pages) out += dump(p);
    const std::string root = KORU2_SOURCE_DIR;
    for (std::size_t at = out.find(root); at != std::string::npos; at = out.find(root, at))
      out.replace(at, root.size(), "$SRC");
    return out;
  }
};

// Hours as the concept lines keep them: "n9.2" text.
inline std::string format_hours(double hours) { return format_picture("n9.2", hours); }

// Two sample employees' letter values (which = 0 or 1); concept lines come from sample_line.
inline void sample_employee(LetterVars& v, int which) {
  v.EMPRESA = "INDUSTRIAS ALIMENTICIAS DEL VALLE S.A.S.";
  v.NIT = "890.123.456-7";
  v.CIUDAD = "Medell\xEDn,";
  v.TSALARIO = "Salario Mensual";
  v.FIRMAVOBO = "VoBo Director Relaciones Industriales";
  v.TEXTORC = "Recibi Conforme";
  if (which == 0) {
    v.FECHA = "18 de Marzo de 2024";
    v.APENMB = "G\xD3MEZ P\xC9REZ MAR\xCD" "A FERNANDA";
    v.EMP_EMPLEADO = "1020304050";
    v.EMP_CCOSTO = "ADM01";
    v.CCOSTO = "ADMINISTRACION Y FINANZAS";
    v.FCHINIV = day_number(2, 1, 2023);
    v.FCHFINV = day_number(1, 31, 2024);
    v.FCHSALR = day_number(3, 18, 2024);
    v.FCHREGR = day_number(4, 9, 2024);
    v.PAGOPARCIAL = "Le Restan por Tomar de Este Periodo 003 dias";
    v.DIAS_DINERO = 0;
    v.DIA_DF = 12;
    v.DIA_H = 15;
    v.SALARIO = 2850000;
    v.DESCPMTO = "Area : PRODUCCION,Centro de Costo : ADMINISTRACION Y FINANZAS";
  } else {
    v.FECHA = "2 de Abril de 2024";
    v.APENMB = "RAMIREZ LONDO\xD1O CARLOS ANDRES";
    v.EMP_EMPLEADO = "77";
    v.EMP_CCOSTO = "PRD";
    v.CCOSTO = "PLANTA";
    v.FCHINIV = day_number(7, 15, 2022);
    v.FCHFINV = day_number(7, 14, 2023);
    v.FCHSALR = day_number(4, 8, 2024);
    v.FCHREGR = day_number(4, 30, 2024);
    v.PAGOPARCIAL = "";
    v.DIAS_DINERO = 5;
    v.DIA_DF = 10;
    v.DIA_H = 15;
    v.SALARIO = 1300000;
    v.DESCPMTO = "Area : PLANTA";
  }
  v.F_REGRESO = v.FCHREGR - 1;
  v.HORAS_T = v.VALOR_T = v.DEDUC_T = v.NETO_T = 0;
}

// Concept line i of a letter: an earning line with hours, then deductions, and so on.
inline void sample_line(LetterVars& v, int i) {
  struct Line { const char* code; const char* desc; double hours; std::int32_t earned, deducted; double average; };
  static const Line lines[] = {
      {"001", "SUELDO BASICO", 96, 1140000, 0, 0},
      {"110", "VACACIONES DISFRUTADAS", 120, 1425000, 0, 2850000},
      {"301", "APORTE SALUD", 0, 0, 57000, 0},
      {"302", "APORTE PENSION", 0, 0, 57000, 0},
      {"405", "PRESTAMO EMPRESA", 0, 0, 150000, 0},
  };
  const Line& l = lines[i % std::size(lines)];
  v.CPT_CONCEPTO = l.code;
  v.DESCCPTO = l.desc;
  v.HRS = format_hours(l.hours);
  v.VALOR = l.earned;
  v.VALOR_DED = l.deducted;
  v.NETO = l.earned - l.deducted;
  v.SALPRO = l.average;
  v.HORAS_T += l.hours;
  v.VALOR_T += l.earned;
  v.DEDUC_T += l.deducted;
  v.NETO_T += l.earned - l.deducted;
}

// One letter as the letter loop prints it: header, body, the lines, and the totals when there
// is at least one line.
inline void print_letter(LetterReport& r, int which, int lines) {
  sample_employee(r.vars, which);
  r.report.print_band(kHeaderBand);
  r.report.print_band(kBodyBand);
  for (int i = 0; i < lines; ++i) {
    sample_line(r.vars, i);
    r.report.print_band(kConceptLineBand);
  }
  if (lines > 0) r.report.print_band(kTotalsBand);
}

// Compares `actual` with tests/report/golden/<name>.txt; with KORU2_UPDATE_GOLDENS=1 in the
// environment it writes the file instead.
inline void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = source_path("tests/report/golden/" + name + ".txt");
  const char* update = std::getenv("KORU2_UPDATE_GOLDENS");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden " << path << " (run with KORU2_UPDATE_GOLDENS=1 to write it)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden " << name;
}

}  // namespace koru2::test
