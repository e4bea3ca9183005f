#include "gui/printers.h"

#include <cups/cups.h>

namespace koru2::gui {

std::vector<std::string> printer_names() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests(&dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance != nullptr) continue;  // an instance is a set of options, not a printer
    if (d.is_default)
      names.insert(names.begin(), d.name);
    else
      names.emplace_back(d.name);
  }
  cupsFreeDests(count, dests);
  return names;
}

}  // namespace koru2::gui
