#include "host/host.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/front/printer.h"

namespace koru2 {

namespace {
thread_local Host* tls_host = nullptr;

// The current printer of each host, kept outside the host so that the host interface stays
// as hosts were compiled against it. Never destroyed: a host that outlives the library's own
// static objects still forgets its printer when it goes.
struct Printers {
  std::mutex mutex;
  std::unordered_map<const Host*, std::unique_ptr<CurrentPrinter>> by_host;
};
Printers& printers() {
  static Printers* p = new Printers;
  return *p;
}
}  // namespace

void bind_host(Host* host) {
  tls_host = host;
  bind_printer(host ? &printer_of(*host) : nullptr);
}
Host* bound_host() { return tls_host; }

CurrentPrinter& printer_of(const Host& host) {
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  std::unique_ptr<CurrentPrinter>& printer = p.by_host[&host];
  if (!printer) printer = std::make_unique<CurrentPrinter>();
  return *printer;
}

void forget_printer(const Host& host) {
  Printers& p = printers();
  std::lock_guard lock(p.mutex);
  p.by_host.erase(&host);
}

PrinterSettings printer_settings(const Host& host) { return printer_of(host).get(); }
void set_printer_settings(const Host& host, const PrinterSettings& settings) { printer_of(host).set(settings); }

}  // namespace koru2
