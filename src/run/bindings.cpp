// The letter report's bound fields, tied to the working state and the host's buffers.
#include <stdexcept>
#include <vector>

#include "layout/letter_layout.h"
#include "run/report_resource.h"
#include "run/run.h"

namespace koru2 {

namespace {

// The binding keeps the buffer's address and its capacity N, not the present length. The report
// looks for the terminating zero at each print, within N bytes, so a later change of the variable
// shows.
template <std::size_t N>
Binding bind(const Cstring<N>& v) { return {BindKind::CString, v.data, N}; }
// No terminating zero is looked for here: all N bytes are the text, and the report drops the
// trailing blanks.
template <std::size_t N>
Binding bind(const String<N>& v) { return {BindKind::String, v.data, N}; }
Binding bind(const Long& v) { return {BindKind::Long, &v, sizeof v}; }
Binding bind(const Real& v) { return {BindKind::Real, &v, sizeof v}; }
// The report reads this kind as a 32-bit integer, just as it reads a Long; the field's picture
// decides whether the number prints as a date.
Binding bind_date(const Date& v) { return {BindKind::Date, &v, sizeof v}; }

// The variable each field prints.
Binding field_binding(LetterField field, const Run& run) {
  // References, not copies: the bindings point into these objects, so a local copy would leave
  // them dangling.
  const LetterState& s = run.state;
  const LocState& loc = s.loc;
  const Host& h = run.host;
  switch (field) {
    using enum LetterField;
    case LOC_EMPRESA: return bind(loc.EMPRESA);
    case LOC_NIT: return bind(loc.NIT);
    case LOC_CIUDAD: return bind(loc.CIUDAD);
    case LOC_FECHA: return bind(loc.FECHA);
    case LOC_APENMB: return bind(loc.APENMB);
    case EMP_EMPLEADO: return bind(h.emp.EMPLEADO);
    case EMP_CCOSTO: return bind(h.emp.CCOSTO);
    case LOC_CCOSTO: return bind(loc.CCOSTO);
    case FCHINIV: return bind_date(s.FCHINIV);
    case FCHFINV: return bind_date(s.FCHFINV);
    case FCHSALR: return bind_date(s.FCHSALR);
    case FCHREGR: return bind_date(s.FCHREGR);
    case F_REGRESO: return bind_date(s.F_REGRESO);
    case LOC_PAGOPARCIAL: return bind(loc.PAGOPARCIAL);
    case LOC_DIAS_DINERO: return bind(loc.DIAS_DINERO);
    case LOC_DIA_DF: return bind(loc.DIA_DF);
    case LOC_DIA_H: return bind(loc.DIA_H);
    case LOC_TSALARIO: return bind(loc.TSALARIO);
    case LOC_SALARIO: return bind(loc.SALARIO);
    case LOC_SALPRO: return bind(loc.SALPRO);
    case CPT_CONCEPTO: return bind(h.cpt.CONCEPTO);
    case GLO_DESCCPTO: return bind(s.glo.DESCCPTO);
    case GLO_HRS: return bind(s.glo.HRS);
    case GLO_VALOR: return bind(s.glo.VALOR);
    case GLO_VALOR_DED: return bind(s.glo.VALOR_DED);
    case GLO_NETO: return bind(s.glo.NETO);
    case LOC_HORAS_T: return bind(loc.HORAS_T);
    case LOC_VALOR_T: return bind(loc.VALOR_T);
    case LOC_DEDUC_T: return bind(loc.DEDUC_T);
    case LOC_NETO_T: return bind(loc.NETO_T);
    case LOC_FIRMAVOBO: return bind(loc.FIRMAVOBO);
    case KORU2_TEXTORC: return bind(s.koru2.TEXTORC);
    // Unlike the other GLO_ fields, which come from the working state, this one is read from the
    // host's own group.
    case GLO_DESCPMTO: return bind(h.glo.DESCPMTO);
  }
  // Reached only by a value that matches no case above.
  throw std::logic_error("letter field without a variable");
}

}  // namespace

// `run` must stay alive and in place while a report uses the result.
std::vector<Binding> letter_bindings(Run& run) {
  std::vector<Binding> out;
  // The order matters: a control's field index picks its binding by position, so index 2 prints
  // the third field listed.
  for (const LetterField field : letter_fields()) out.push_back(field_binding(field, run));
  return out;
}

}  // namespace koru2
