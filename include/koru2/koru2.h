#pragma once
// koru2, the vacation letters of a payroll selection, for a host application that calls it.
//
// The host implements koru2::Host (its record buffers, files, global values, routines and the
// platform services of koru2/host/host.h), binds it on the calling thread and calls KORU2:
//
//   MyHost host;
//   if (!koru2::bind(host)) return 1;  // built against other headers than the library's
//   KORU2();
//   koru2::unbind();
//
// Two threads with two hosts run two independent runs. Link with koru2::koru2 (CMake) or
// `pkg-config --cflags --libs koru2`.

#include "koru2/version.h"
#include "host/host.h"
#include "platform/files/file_service.h"
#include "platform/front/preview.h"
#include "platform/front/printer.h"
#include "platform/front/windows.h"

extern "C" {
// One letter run with the host bound on the calling thread.
void KORU2(void);
// Binds `host` on the calling thread (null unbinds). `interface_version` is the
// KORU2_HOST_INTERFACE_VERSION the host was compiled with: 0 when bound, -1 (and nothing
// bound) when it is not the library's.
int koru2_bind_host(koru2::Host* host, int interface_version);
}

namespace koru2 {

// Binds the host on this thread; false when the library was built for another host interface.
inline bool bind(Host& host) { return koru2_bind_host(&host, KORU2_HOST_INTERFACE_VERSION) == 0; }
inline void unbind() { koru2_bind_host(nullptr, KORU2_HOST_INTERFACE_VERSION); }

}  // namespace koru2
