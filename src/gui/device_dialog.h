#pragma once
// The host's device dialog in a window: where the letters go (destination, file, printer,
// copies), the replacement font and the orientation.

#include "apphost/app_host.h"

namespace koru2::gui {

// Shows the dialog with the choice's values; on "Aceptar" writes the fields back into `choice`
// and makes the printer field the current printer, and answers true. "Cancelar", Escape or
// closing the window answers false and changes nothing.
bool run_device_dialog(DeviceChoice& choice);

}  // namespace koru2::gui
