// The diagnostic trace: text lines in the host's trace file RRU that show the vacation records
// the scan selects and the values it computes. It changes nothing in the letter, and a line the
// file does not take is lost without stopping the run.
#include <string>

#include "content/content.h"
#include "content/trace_lines.h"
#include "platform/date/day_number.h"
#include "platform/picture/picture.h"
#include "run/run.h"

namespace koru2 {

void trace_line(Run& run, std::string_view line) {
  if (run.loc().DEBUG == 0) return;
  run.host.rru.LINEA = line;
  run.host.file(FileId::RRU).append();  // a failed append only loses the line
}

namespace {

bool tracing(Run& run) { return run.loc().DEBUG != 0; }

std::string num(long long value) { return std::to_string(value); }
std::string real(double value) { return plain_number(value); }
std::string date(Date value) { return format_d6(value); }

std::string employee(Run& run) { return run.host.emp.EMPLEADO.str(); }

// The key part shared by the lines of a qualifying row.
std::string row_key(Run& run) {
  const VacRecord& vac = run.host.vac;
  const Long year = vac.ANO;
  const Short sequence = vac.CNS;
  return " VAC:ANO " + num(year) + " VAC:CNS " + num(sequence);
}

}  // namespace

void trace_qualifying_row(Run& run) {
  if (!tracing(run)) return;
  const VacRecord& vac = run.host.vac;
  trace_line(run, " inicia QVAC EMPLEADO " + employee(run) + row_key(run) + " VAC:Estado " +
                      vac.ESTADO.str() + " VAC:IND_DINERO " + vac.IND_DINERO.str());
}

void trace_own_key_added(Run& run) {
  if (!tracing(run)) return;
  trace_line(run, " 1-.ADD QVAC EMPLEADO " + employee(run) + row_key(run));
}

void trace_second_key_added(Run& run) {
  if (!tracing(run)) return;
  // The row's own sequence number, not the one of the key added.
  trace_line(run, " 2-ADD QVAC EMPLEADO " + employee(run) + row_key(run));
}

void trace_periods_loaded(Run& run) {
  if (!tracing(run)) return;
  trace_line(run, " ");
  trace_line(run, " EN DIAS_  DESPUES DE OVACACI EMPLEADO " + employee(run) + " LOC:CLASE " +
                      run.loc().CLASE.str() + " nrorecordsvac# " + num(run.state.nrorecordsvac));
}

void trace_period(Run& run) {
  if (!tracing(run)) return;
  const VacRecord& period = run.gloqvac.buffer.RECORD;
  trace_line(run, " EMPLEADO " + employee(run) + " dias_c$ " + real(run.state.dias_c) +
                      " GLOQVAC:F_REG_R " + date(period.F_REG_R) + " GLOQVAC:F_SAL_R " +
                      date(period.F_SAL_R) + " GLOQVAC# " + num(run.state.GLOQVAC) +
                      " GLOQVAC:Ind_Dinero " + period.IND_DINERO.str());
}

void trace_day_counts(Run& run) {
  if (!tracing(run)) return;
  const LocState& loc = run.loc();
  trace_line(run, " FIN DIAS_ EMPLEADO " + employee(run) + " LOC:DIA_H " + num(loc.DIA_H) +
                      " LOC:DIA_DF " + num(loc.DIA_DF) + " LOC:DIA_NH " + num(loc.DIA_NH));
}

void trace_balance_entry(Run& run) {
  if (!tracing(run)) return;
  const VacRecord& vac = run.host.vac;
  const QvacEntry key = run.qvac.buffer;
  trace_line(run, " EMPLEADO " + vac.EMPLEADO.str() + " QVAC:ANO CNS " + num(key.ANO) + num(key.CNS) +
                      " SALDO " + real(run.loc().SALDO) + " VAC:DIAS_P " + real(vac.DIAS_P) +
                      " VAC:DIAS_T " + real(vac.DIAS_T) + " VAC:DIAS_VAC " + real(vac.DIAS_VAC) +
                      " VAC:DIAS_DINERO " + real(vac.DIAS_DINERO) + " VAC:DIAS_DIN " +
                      real(vac.DIAS_DIN) + " VAC:IND_DINERO " + vac.IND_DINERO.str());
}

}  // namespace koru2
