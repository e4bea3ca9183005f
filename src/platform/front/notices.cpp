/*
 * Passes lines straight to a sink kept per thread, so no lock is needed.
 */
#include "platform/front/notices.h"

#include <utility>

namespace koru2 {

namespace {
thread_local NoticeSink tls_sink;
}

void set_notice_sink(NoticeSink sink) { tls_sink = std::move(sink); }

void notice(std::string_view line) {
  // Calling an empty std::function would throw.
  if (tls_sink) tls_sink(line);
}

bool notice_sink_set() { return static_cast<bool>(tls_sink); }

}  // namespace koru2
