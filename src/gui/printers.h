#pragma once
// The printers the system's print service knows, for the device dialog to offer.

#include <string>
#include <vector>

namespace koru2::gui {

// Names (UTF-8) as the print service lists them, the default first; empty when there is no
// print service or it has no printer.
std::vector<std::string> printer_names();

// Why a job for the printer `name` (UTF-8; empty: the default printer) would not be taken:
// no print service, no printer named and no default, a printer the service does not know, or
// one that refuses jobs (with the printer's own reason). Empty when it would be taken.
std::string printer_problem(const std::string& name);

}  // namespace koru2::gui
