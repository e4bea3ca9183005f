#pragma once
// The host's device dialog in a window: where the letters go (destination, file, printer,
// copies), the replacement font and the orientation.

#include <string>

#include "apphost/app_host.h"

namespace koru2::gui {

// Shows the dialog with the choice's values and the current printer's name (UTF-8); on
// "Aceptar" writes the fields back into `choice` and the printer field into `printer`, and
// answers true. "Cancelar", Escape or closing the window answers false and changes nothing.
// Toolkit thread.
bool run_device_dialog(DeviceChoice& choice, std::string& printer);

}  // namespace koru2::gui
