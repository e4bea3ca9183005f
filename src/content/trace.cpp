// The diagnostic trace. (First cut.)
#include "content/content.h"
#include "run/run.h"

namespace koru2 {
void trace_line(Run&, std::string_view) {}
}  // namespace koru2
