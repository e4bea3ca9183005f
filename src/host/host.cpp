#include "host/host.h"

namespace koru2 {

namespace {
thread_local Host* tls_host = nullptr;
}

void bind_host(Host* host) { tls_host = host; }
Host* bound_host() { return tls_host; }

}  // namespace koru2
