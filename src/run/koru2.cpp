#include "run/koru2.h"

namespace koru2 {
void run_koru2() {}
}  // namespace koru2
