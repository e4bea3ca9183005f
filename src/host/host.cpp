#include "host/host.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/front/printer.h"

namespace koru2 {

namespace {
thread_local Host* tls_host = nullptr;

// The current printer of each host, kept outside the host so that the host interface stays
// as hosts were compiled against it.
std::mutex g_printers_mutex;
std::unordered_map<const Host*, std::unique_ptr<CurrentPrinter>> g_printers;
}  // namespace

void bind_host(Host* host) {
  tls_host = host;
  bind_printer(host ? &printer_of(*host) : nullptr);
}
Host* bound_host() { return tls_host; }

CurrentPrinter& printer_of(const Host& host) {
  std::lock_guard lock(g_printers_mutex);
  std::unique_ptr<CurrentPrinter>& p = g_printers[&host];
  if (!p) p = std::make_unique<CurrentPrinter>();
  return *p;
}

void forget_printer(const Host& host) {
  std::lock_guard lock(g_printers_mutex);
  g_printers.erase(&host);
}

}  // namespace koru2
