// Settlement concept lines: the employee's movements of the host's current payroll period,
// grouped by concept, one line for each concept whose values add up to more than zero, and the
// totals of the printed lines for the totals band.
#include <string>

#include "content/content.h"
#include "layout/letter_layout.h"
#include "platform/decimal/decimal.h"
#include "platform/picture/picture.h"
#include "run/run.h"

namespace koru2 {

namespace {

// The movements of the employee in the EMP buffer for the period in GLO, ordered by concept
// and then movement type. Every value goes through FNSQLFMT exactly as it is held.
std::string settlement_statement(Run& run) {
  Host& h = run.host;
  std::string sql = "SELECT * FROM MLQ  WHERE  MLQ.TIPO_NOM = ";
  sql += h.FNSQLFMT(h.glo.TIPO_NOM.view());
  sql += " AND ";
  sql += " MLQ.CLASE_NOM = ";
  sql += h.FNSQLFMT(h.glo.CLASE_NOM.view());
  sql += " AND ";
  sql += " MLQ.ANO = ";
  sql += h.FNSQLFMT(h.glo.ANO.view());
  sql += " AND ";
  sql += " MLQ.MES = ";
  sql += h.FNSQLFMT(h.glo.MES.view());
  sql += " AND ";
  sql += " MLQ.PERIODO = ";
  sql += h.FNSQLFMT(h.glo.PRD.view());
  sql += " AND ";
  sql += " MLQ.EMPLEADO = ";
  sql += h.FNSQLFMT(h.emp.EMPLEADO.view());
  sql += " AND ";
  sql += " MLQ.ESTADO = ";
  sql += h.FNSQLFMT("");
  sql += " ORDER BY MLQ.CONCEPTO,MLQ.TIPO_C";
  return sql;
}

// Reads the next movement into the MLQ buffer; at the end the statement has no row left.
void read_movement(Run& run) {
  if (next_row(run.host.file(FileId::MLQ)) != 0) run.loc().FIN_MLQ = 1;
}

// A group starts from the movement in the buffer: its concept, its movement type and its base.
void start_group(Run& run) {
  const MlqRecord& mlq = run.host.mlq;
  LocState& loc = run.loc();
  run.host.glo.W_CONCEPTO = mlq.CONCEPTO.view();
  loc.TIPO_C = mlq.TIPO_C.view();
  loc.BASE_CPT = mlq.BASE;
  loc.HORAS_CPT = 0;
  loc.VALOR_CPT = 0;
}

// The vacation concept of the setting, compared without trailing blanks and in capitals. An
// empty setting names no concept, not even one with a blank code.
bool is_vacation_concept(const Run& run) {
  const std::string vacation = upper(run.state.loc.CPTVAC.trimmed());
  return !vacation.empty() && vacation == upper(run.host.glo.W_CONCEPTO.trimmed());
}

void print_line(Run& run) {
  Host& h = run.host;
  LocState& loc = run.loc();
  GloState& glo = run.state.glo;

  h.cpt.clear();
  h.cpt.CONCEPTO = h.glo.W_CONCEPTO.view();
  // A concept missing from CPT still prints its line, with blank code and description.
  if (h.file(FileId::CPT).fetch() != 0) h.cpt.clear();

  glo.DESCCPTO = h.cpt.DESCRIPCION.view();  // the field holds 29 characters
  glo.HRS = format_picture("n9.2", loc.HORAS_CPT);

  glo.VALOR = 0;
  glo.VALOR_DED = 0;
  const Long value = to_long(loc.VALOR_CPT);
  if (loc.TIPO_C == std::string_view("1")) {
    glo.VALOR = value;
  } else {
    glo.VALOR_DED = value;
  }

  const Long earned = glo.VALOR;
  const Long deducted = glo.VALOR_DED;
  loc.HORAS_T += loc.HORAS_CPT;
  loc.VALOR_T += earned;
  loc.DEDUC_T += deducted;
  loc.NETO_T += static_cast<Real>(earned) - static_cast<Real>(deducted);

  run.rpt().print_band(kConceptLineBand);
}

// The group in hand has ended: it prints when its values add up to more than zero.
void end_group(Run& run) {
  LocState& loc = run.loc();
  if (!(loc.VALOR_CPT > 0)) return;
  loc.SALPRO = 0;
  if (is_vacation_concept(run)) loc.SALPRO = loc.BASE_CPT * loc.FACTOR;
  ++loc.NRO_LINEAS;
  print_line(run);
}

}  // namespace

void print_concept_lines(Run& run) {
  LocState& loc = run.loc();
  Host& h = run.host;
  loc.HORAS_CPT = 0;
  loc.VALOR_CPT = 0;
  loc.HORAS_T = 0;
  loc.VALOR_T = 0;
  loc.DEDUC_T = 0;
  loc.NETO_T = 0;
  loc.FIN_MLQ = 0;

  run.SQL = settlement_statement(run);
  // When the data layer refuses the statement and the user goes on, the reads below answer
  // whatever the data layer answers.
  hand_statement(run, FileId::MLQ, run.SQL.view());

  read_movement(run);
  start_group(run);
  while (loc.FIN_MLQ == 0) {
    if (h.mlq.CONCEPTO == h.glo.W_CONCEPTO) {
      const Real hours = h.mlq.HORAS;
      const Real value = h.mlq.VALOR;
      loc.HORAS_CPT += hours;
      loc.VALOR_CPT += value;
    }
    read_movement(run);
    if (loc.FIN_MLQ == 0 && h.mlq.CONCEPTO == h.glo.W_CONCEPTO) continue;
    end_group(run);
    // After the last group the buffer is not a movement of this statement: GLO:W_CONCEPTO keeps
    // the last group's code.
    if (loc.FIN_MLQ == 0) {
      start_group(run);
    } else {
      loc.HORAS_CPT = 0;
      loc.VALOR_CPT = 0;
    }
  }
}

}  // namespace koru2
