#pragma once
// The current printer, one for each host binding (the host's later printing on its thread
// uses it too); the service that sends page pictures to it is the public koru2/printing.h.

#include <koru2/printing.h>

#include <mutex>
#include <string>
#include <string_view>

namespace koru2 {

// Current printer settings; every access is guarded for threads.
class CurrentPrinter {
 public:
  PrinterSettings get() const;
  void set(const PrinterSettings& s);
  std::string device() const;
  void set_device(std::string_view name);
  void set_copies(int copies);
  void set_print_to_file(bool on);
  void set_file_name(std::string_view name);

 private:
  mutable std::mutex mutex_;
  PrinterSettings settings_;
};

// The current printer of the calling thread: the one bound with bind_printer (the bound
// host's), else the thread's own.
CurrentPrinter& current_printer();
// Binds a printer to the calling thread (null: the thread's own again).
void bind_printer(CurrentPrinter* printer);

}  // namespace koru2
