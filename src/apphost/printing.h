#pragma once
// The reference host's print service: print to file renders the page pictures as PDF (or
// PostScript when the printer device names it) into the print-to-file name, once per copy;
// otherwise the pages go as one job to the named printer through the system's print service.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front/printer.h"
#include "platform/text/ascii.h"

namespace koru2 {

// What the last print delivered, for the host's summary: the print file or the printer and the
// job the print service accepted, the pages it holds and the copies.
struct PrintReceipt {
  bool to_file = false;
  std::string name;  // the print file, or the printer (UTF-8)
  int job = 0;       // the print service's job number (printer only)
  int pages = 0;     // pages in one copy
  int copies = 1;
  // One line for the user when the accepted job will not print yet: the printer's queue is
  // paused, so the job waits in it (printer only; empty otherwise). UTF-8.
  std::string waiting;
  // One PDF a letter: the letters' files and their index, UTF-8 (print to file only).
  std::vector<std::string> files;
  std::string index;
};

class HostPrintService : public PrintService {
 public:
  // Of the last print() that succeeded; cleared when one starts.
  virtual const PrintReceipt& receipt() const = 0;
  // PDFs are written as PDF/A-2b (the device choice's "PDF/A para archivo").
  virtual void set_archival(bool archival) = 0;
  // A print to file writes one PDF a letter, named from the pattern (split_print.h); empty:
  // one file of them all. UTF-8.
  virtual void set_split(const std::string& pattern) = 0;
};

// Whether a print to file with the device `device` is PostScript (else PDF).
inline bool names_postscript(std::string_view device) {
  return ascii_lowered(device).find("postscript") != std::string::npos;
}

// The device of the settings ("PDF" or "PostScript", DVC:GENPRINT) picks the file format.
std::unique_ptr<HostPrintService> make_print_service();

// The system's default printer name, or empty when there is no print service.
std::string default_printer_name();

}  // namespace koru2
