// The exported entry points of libkoru2.so: KORU2 and the host binding. Everything else in the
// library is hidden.
#include "host/host.h"
#include "run/koru2.h"

extern "C" __attribute__((visibility("default"))) void KORU2(void) { koru2::run_koru2(); }

// The host binding of the calling thread, for hosts that load the library.
extern "C" __attribute__((visibility("default"))) void koru2_bind_host(koru2::Host* host) {
  koru2::bind_host(host);
}
