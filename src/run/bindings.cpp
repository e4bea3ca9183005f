// The letter report's 37 bound fields, tied to the working state and the host's buffers.
#include <stdexcept>
#include <string_view>

#include "layout/letter_layout.h"
#include "run/report_resource.h"
#include "run/run.h"

namespace koru2 {

namespace {

// The binding keeps the address of the bytes, not a copy, so the variable must stay in place while
// the report uses it. The length is the whole array: a Cstring<20> passes 20, its terminating zero
// included, though it holds 19 characters.
template <std::size_t N>
Binding bind(const Cstring<N>& v) { return {BindKind::CString, v.data, N}; }
// Here all N bytes are text padded with blanks, with no terminating zero to stop at.
template <std::size_t N>
Binding bind(const String<N>& v) { return {BindKind::String, v.data, N}; }
Binding bind(const Long& v) { return {BindKind::Long, &v, sizeof v}; }
Binding bind(const Real& v) { return {BindKind::Real, &v, sizeof v}; }
// Named apart from the overloads, so that the caller states that a value prints as a date.
Binding bind_date(const Date& v) { return {BindKind::Date, &v, sizeof v}; }

}  // namespace

// Run's constructor calls this in its body, once the host reference and the state exist.
std::vector<Binding> letter_bindings(Run& run) {
  LetterState& s = run.state;
  LocState& loc = s.loc;
  Host& h = run.host;
  struct Named { std::string_view name; Binding binding; };
  // Entries pair with the layout by position, so a field printed twice, such as FCHSALR, needs two
  // entries. A prefix does not tell the owner: GLO:DESCCPTO lives in the run's state, GLO:DESCPMTO
  // in the host.
  const Named table[] = {
      {"LOC:EMPRESA", bind(loc.EMPRESA)},     {"LOC:NIT", bind(loc.NIT)},
      {"LOC:CIUDAD", bind(loc.CIUDAD)},       {"LOC:FECHA", bind(loc.FECHA)},
      {"LOC:APENMB", bind(loc.APENMB)},       {"EMP:EMPLEADO", bind(h.emp.EMPLEADO)},
      {"EMP:CCOSTO", bind(h.emp.CCOSTO)},     {"LOC:CCOSTO", bind(loc.CCOSTO)},
      {"FCHINIV", bind_date(s.FCHINIV)},      {"FCHFINV", bind_date(s.FCHFINV)},
      {"FCHSALR", bind_date(s.FCHSALR)},      {"FCHREGR", bind_date(s.FCHREGR)},
      {"F_REGRESO", bind_date(s.F_REGRESO)},  {"FCHSALR", bind_date(s.FCHSALR)},
      {"F_REGRESO", bind_date(s.F_REGRESO)},  {"FCHFINV", bind_date(s.FCHFINV)},
      {"FCHINIV", bind_date(s.FCHINIV)},      {"LOC:PAGOPARCIAL", bind(loc.PAGOPARCIAL)},
      {"LOC:DIAS_DINERO", bind(loc.DIAS_DINERO)}, {"LOC:DIA_DF", bind(loc.DIA_DF)},
      {"LOC:DIA_H", bind(loc.DIA_H)},         {"LOC:TSALARIO", bind(loc.TSALARIO)},
      {"LOC:SALARIO", bind(loc.SALARIO)},     {"LOC:SALPRO", bind(loc.SALPRO)},
      {"CPT:CONCEPTO", bind(h.cpt.CONCEPTO)}, {"GLO:DESCCPTO", bind(s.glo.DESCCPTO)},
      {"GLO:HRS", bind(s.glo.HRS)},           {"GLO:VALOR", bind(s.glo.VALOR)},
      {"GLO:VALOR_DED", bind(s.glo.VALOR_DED)}, {"GLO:NETO", bind(s.glo.NETO)},
      {"LOC:HORAS_T", bind(loc.HORAS_T)},     {"LOC:VALOR_T", bind(loc.VALOR_T)},
      {"LOC:DEDUC_T", bind(loc.DEDUC_T)},     {"LOC:NETO_T", bind(loc.NETO_T)},
      {"LOC:FIRMAVOBO", bind(loc.FIRMAVOBO)}, {"KORU2:TEXTORC", bind(s.koru2.TEXTORC)},
      {"GLO:DESCPMTO", bind(h.glo.DESCPMTO)},
  };
  const auto names = letter_field_names();
  // Checked first, so that table[i] below stays within bounds. run_koru2 catches the throw and
  // answers the host with response 2.
  if (names.size() != std::size(table)) throw std::logic_error("letter bindings out of step");
  std::vector<Binding> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Equal counts can still hide a swap: with the layout's first two fields exchanged, LOC:NIT
    // would meet LOC:EMPRESA at i = 0 and throw.
    if (names[i] != table[i].name) throw std::logic_error("letter bindings out of step");
    out.push_back(table[i].binding);
  }
  return out;
}

}  // namespace koru2
