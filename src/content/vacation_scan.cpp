// The vacation record scan. (First cut: every employee row qualifies.)
#include "content/content.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2 {

void next_employee(Run& run) {
  if (run.host.file(FileId::EMP).next() != 0) {
    run.loc().FIN_EMP = 1;
    return;
  }
  progress_step(run);
}

}  // namespace koru2
