// Settlement concept lines. (First cut.)
#include "content/content.h"
#include "run/run.h"

namespace koru2 {
void print_concept_lines(Run&) {}
}  // namespace koru2
