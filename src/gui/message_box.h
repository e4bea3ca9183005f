#pragma once
// Modal boxes of the windowed front: a message with its icon and one button, and the stop
// dialog that offers to end the application or to continue. Texts arrive in Windows-1252.

#include <string>
#include <string_view>
#include <vector>

#include "platform/front/windows.h"

namespace koru2::gui {

// Returns when the user has pressed "Aceptar", pressed Escape or closed the box. An empty
// caption titles the box with the application's name.
void show_message_box(std::string_view text, std::string_view caption, Icon icon);

// The stop dialog: "Terminar la aplicación" or "Continuar". It cannot be closed without an
// answer.
StopAnswer show_stop_dialog(std::string_view message);

// A box titled with the application's name, its text (UTF-8) and its buttons (UTF-8, with
// their keys; the first the default); answers the index of the button pressed, `on_close` for
// Escape or closing the box.
int show_choice_box(const std::string& text, const char* icon, const std::vector<std::string>& buttons, int on_close);

}  // namespace koru2::gui
