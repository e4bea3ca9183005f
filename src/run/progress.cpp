// The progress indicator: counts the employee rows read and moves the bar only when the whole
// percentage changes, so the window is redrawn at most a hundred times in a run.
#include "run/progress.h"

#include "platform/decimal/decimal.h"
#include "platform/front/windows.h"
#include "run/run.h"

namespace koru2 {

void start_progress(Run& run) {
  LocState& loc = run.loc();
  loc.REG_PROCESADOS = 0;
  loc.PORCENTAJE = 0;
  loc.REG_TOTAL = static_cast<Long>(run.host.file(FileId::EMP).count());
}

void progress_step(Run& run) {
  LocState& loc = run.loc();
  ++loc.REG_PROCESADOS;
  if (run.counting != nullptr) run.counting->count(loc.REG_PROCESADOS, loc.REG_TOTAL);
  if (loc.PORCENTAJE >= 100) return;
  const int pct = percent_whole(loc.REG_PROCESADOS, loc.REG_TOTAL);
  loc.PORCENTAJE = static_cast<Byte>(pct > 100 ? 100 : pct);
  if (loc.PORCENTAJE != run.state.thermometer) {
    run.state.thermometer = loc.PORCENTAJE;
    if (run.progress) run.progress->redraw(run.state.thermometer);
  }
}

}  // namespace koru2
