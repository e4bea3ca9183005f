// The letter module's entry points of libkoru2.so: KORU2 and the host binding.
#include <koru2/koru2.h>

#include "host/host.h"
#include "run/koru2.h"

extern "C" void KORU2(void) { koru2::run_koru2(); }

// The host binding of the calling thread, for hosts that load the library. A host compiled
// against another host interface would read and write its buffers at other offsets: refused.
extern "C" int koru2_bind_host(koru2::Host* host, int interface_version) {
  if (interface_version != KORU2_HOST_INTERFACE_VERSION) return -1;
  koru2::bind_host(host);
  return 0;
}
