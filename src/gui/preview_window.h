#pragma once
// The print preview of the windowed front: one page at a time, with its number of the count,
// the three zoom choices, and "Imprimir", which answers that the user asks for printing.
//
// Keys: Page Down next page, Page Up previous, Home first, End last; Ctrl+1 whole page,
// Ctrl+2 page width, Ctrl+3 100 %; Ctrl+P print; Escape (or closing the window) closes
// without printing.

#include <memory>

#include "gui/progress_window.h"
#include "platform/front/preview.h"

namespace koru2::gui {

// The preview puts the open progress window away while it shows.
std::unique_ptr<Preview> make_gui_preview(ProgressWindows& progress);

}  // namespace koru2::gui
