#pragma once
// The printers the system's print service knows, for the device dialog to offer.

#include <string>
#include <vector>

namespace koru2::gui {

// Names (UTF-8) as the print service lists them, the default first; empty when there is no
// print service or it has no printer.
std::vector<std::string> printer_names();

}  // namespace koru2::gui
