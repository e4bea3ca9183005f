#pragma once
// The reference host's print service: print to file renders the page pictures as PDF (or
// PostScript when the printer device names it) into the print-to-file name, once per copy;
// otherwise the pages go as one job to the named printer through the system's print service.

#include <memory>

#include "platform/front/printer.h"

namespace koru2 {

// `driver` is DVC:GENPRINT of the run ("PDF" or "PostScript"); it picks the file format.
std::unique_ptr<PrintService> make_print_service();

// The system's default printer name, or empty when there is no print service.
std::string default_printer_name();

}  // namespace koru2
