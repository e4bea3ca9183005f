#pragma once
// The current printer, shared by the whole process (the host's later printing uses it too),
// and the service that sends page pictures to it.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace koru2 {

struct PrinterSettings {
  std::string device;        // device name, Windows-1252
  int copies = 1;
  bool print_to_file = false;
  std::string file_name;     // print-to-file name
};

// The process's current printer settings; every access is guarded for threads.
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

CurrentPrinter& current_printer();

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Sends the page pictures to the printer described by `settings`. `driver` names the
  // printer device used for print to file ("PDF", "PostScript"). False with a one-line
  // `error` on failure.
  virtual bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
                     std::string& error) = 0;
};

}  // namespace koru2
