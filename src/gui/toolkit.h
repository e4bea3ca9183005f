#pragma once
// The toolkit under the windowed front: opening the display, turning its main loop while the
// run is busy, running a modal window's loop until it is answered, placing windows.

#include <functional>
#include <string>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace koru2::gui {

// The window title of a box whose caption is empty.
inline constexpr const char* kApplicationName = "koru2";

// Opens the display and starts the toolkit once per process. False with one line in `error`
// when there is no display to open (neither DISPLAY nor WAYLAND_DISPLAY set, or it refuses).
bool start_toolkit(std::string& error);

// Handles every pending event of the main context, so that what the run changed is painted.
// The run itself processes no window events; this is what lets the windows paint between its
// steps.
void settle();

// Turns the main loop until the widget's window has painted what changed, then until idle.
// The toolkit paints on its frame clock's beat, which an idle main context does not wait for;
// a window that is not on the screen gives up after a quarter of a second.
void paint(Gtk::Widget& widget);

// Turns the main loop until `answered()` is true: the modal loop of a dialog or the preview.
void run_until(const std::function<bool()>& answered);

// Shows the window centred on its monitor and paints it. The toolkit lets no program place a
// window on Wayland, where the compositor does; on X11 the window is moved once it has its size.
void present_centred(Gtk::Window& window);

}  // namespace koru2::gui
