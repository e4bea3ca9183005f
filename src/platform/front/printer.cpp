/*
 * Guards a set of printer settings with a mutex and picks, for each thread, which set applies.
 */
#include "platform/front/printer.h"

namespace koru2 {

// Returns a copy made under the lock. Changing that copy and passing it to set() overwrites what
// another thread stored in between; the single-field setters avoid this.
PrinterSettings CurrentPrinter::get() const {
  std::lock_guard lock(mutex_);
  return settings_;
}
void CurrentPrinter::set(const PrinterSettings& s) {
  std::lock_guard lock(mutex_);
  settings_ = s;
}
std::string CurrentPrinter::device() const {
  std::lock_guard lock(mutex_);
  return settings_.device;
}
void CurrentPrinter::set_device(std::string_view name) {
  std::lock_guard lock(mutex_);
  settings_.device = name;
}
void CurrentPrinter::set_copies(int copies) {
  std::lock_guard lock(mutex_);
  settings_.copies = copies;
}
void CurrentPrinter::set_print_to_file(bool on) {
  std::lock_guard lock(mutex_);
  settings_.print_to_file = on;
}
void CurrentPrinter::set_file_name(std::string_view name) {
  std::lock_guard lock(mutex_);
  settings_.file_name = name;
}

namespace {
thread_local CurrentPrinter* tls_printer = nullptr;
}

CurrentPrinter& current_printer() {
  if (tls_printer) return *tls_printer;
  thread_local CurrentPrinter own;
  return own;
}

// The pointer is not owned, so the printer must outlive its binding.
void bind_printer(CurrentPrinter* printer) { tls_printer = printer; }

}  // namespace koru2
