/*
 * Asks CUPS for its destinations afresh on each call, to list printers or to explain why one would
 * refuse a job. The two functions share no state, so a listed name may be unknown when checked
 * later. Both copy their results into strings before freeing the CUPS array.
 */
#include "gui/printers.h"

#include <cups/cups.h>

#include <string_view>

#include "platform/voice/voice.h"

namespace koru2::gui {

std::vector<std::string> printer_names() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests(&dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance != nullptr) continue;  // an instance is a set of options, not a printer
    // Service order b, a (default), c gives a, b, c.
    if (d.is_default)
      names.insert(names.begin(), d.name);
    else
      names.emplace_back(d.name);
  }
  cupsFreeDests(count, dests);
  return names;
}

std::string printer_problem(const std::string& name) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests(&dests);
  std::string problem;
  // A zero count alone may just mean no printers; only an error status above the successful ones
  // means failure.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    problem = _f("The print service cannot be reached: {}", cupsLastErrorString());
  } else if (name.empty() && cupsGetDest(nullptr, nullptr, count, dests) == nullptr) {
    problem = _("No printer is named and there is no default printer.");
  } else if (cups_dest_t* d = cupsGetDest(name.empty() ? nullptr : name.c_str(), nullptr, count, dests); d == nullptr) {
    // The name is never empty here: the branch above took that case.
    problem = _f("The print service does not know the printer {}.", name);
  } else {
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", d->num_options, d->options);
    // A printer that doesn't report this option counts as accepting.
    if (accepting != nullptr && std::string_view(accepting) == "false") {
      const char* reason = cupsGetOption("printer-state-message", d->num_options, d->options);
      if (reason == nullptr || *reason == '\0') reason = cupsGetOption("printer-state-reasons", d->num_options, d->options);
      problem = reason != nullptr && *reason != '\0' ? _f("The printer {} does not accept jobs: {}", d->name, reason)
                                                     : _f("The printer {} does not accept jobs.", d->name);
    }
  }
  // `d` and `reason` point into this array, so it is freed only after the message is built.
  cupsFreeDests(count, dests);
  return problem;
}

}  // namespace koru2::gui
