#pragma once
// The host as the letter sees it (the public koru2/host.h), and the library's own side of the
// host binding: the host of the calling thread and the current printer of each host.

#include <koru2/host.h>

namespace koru2 {

// The host of the calling thread (null when none is bound). Binding a host also makes its
// printer the thread's current printer.
void bind_host(Host* host);
Host* bound_host();

class CurrentPrinter;
// The current printer of a host (printer_settings/set_printer_settings in the public header).
CurrentPrinter& printer_of(const Host& host);

}  // namespace koru2
