#pragma once
// The host's device dialog in a window: where the letters go (destination, file, printer,
// copies), the replacement font and the orientation.

#include <string>
#include <vector>

#include "apphost/app_host.h"
#include "gui/device_checks.h"
#include "gui/remembered.h"

namespace koru2::gui {

// Shows the dialog with the choice's values and the current printer's name (UTF-8); on
// "Aceptar" writes the fields back into `choice` and the printer field into `printer`, and
// answers true, once the choice has passed the checks that can be made before the run (a
// refusal is said in the dialog, which stays). "Cancelar", Escape or closing the window answers false and changes nothing.
// Toolkit thread.
struct DialogChecks {
  std::vector<KeptFile> keep;  // the run's own files, never the output
  ShortNames& names;           // the short names long paths are given, kept for the run
  const Remembered* memory = nullptr;  // the files the dialog's runs wrote: others are not replaced unasked
};
bool run_device_dialog(DeviceChoice& choice, std::string& printer, const DialogChecks& checks);

}  // namespace koru2::gui
