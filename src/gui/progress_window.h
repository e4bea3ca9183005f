#pragma once
// The progress window of the windowed front, built from the window design: each control at
// its place in dialog units of the system's dialog font, the window centred on the screen.

#include <memory>

#include "platform/front/windows.h"

namespace koru2::gui {

std::unique_ptr<ProgressWindow> make_gui_progress_window();

}  // namespace koru2::gui
