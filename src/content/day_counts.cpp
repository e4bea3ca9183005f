// Vacation day counts. (First cut.)
#include "content/content.h"
#include "run/run.h"

namespace koru2 {
void count_vacation_days(Run&) {}
}  // namespace koru2
