#pragma once
/// @file
/// @brief koru2, the vacation letters of a payroll selection, for a host application that
/// calls the letter module itself.
///
/// The host implements koru2::Host (koru2/host.h: its record buffers, files, global values,
/// routines and platform services), binds it on the calling thread and calls KORU2:
///
///     MyHost host;
///     if (!koru2::bind(host)) return 1;  // built against other headers than the library's
///     KORU2();
///     koru2::unbind();
///
/// Two threads with two hosts run two independent runs. A program that wants the letters of a
/// payroll database without a host of its own calls koru2::run_letters (koru2/letters.h), or
/// koru2_letters_run from C (koru2/koru2_c.h). Link with koru2::koru2 (CMake) or
/// `pkg-config --cflags --libs koru2`.

#include <koru2/api.h>
#include <koru2/host.h>
#include <koru2/version.h>

extern "C" {
/// One letter run with the host bound on the calling thread: the letter calls the host's
/// routines and files, prints its letters, delivers its pages and sets GLOBALRESPONSE. Does
/// nothing when no host is bound. Never throws.
KORU2_API void KORU2(void);
/// Binds `host` on the calling thread (null unbinds); the host must outlive the binding.
/// `interface_version` is the KORU2_HOST_INTERFACE_VERSION the host was compiled with: 0 when
/// bound, -1 (and nothing bound) when it is not the library's.
KORU2_API int koru2_bind_host(koru2::Host* host, int interface_version);
}

namespace koru2 {

/// Binds the host on this thread; false when the library was built for another host interface.
inline bool bind(Host& host) { return koru2_bind_host(&host, KORU2_HOST_INTERFACE_VERSION) == 0; }
/// Unbinds the host of this thread.
inline void unbind() { koru2_bind_host(nullptr, KORU2_HOST_INTERFACE_VERSION); }

}  // namespace koru2
