#pragma once
// The toolkit under the windowed front: its own thread, which opens the display and turns the
// main loop for the whole process, so that the windows answer while the run works; calls
// handed to that thread from the run's; a modal window's loop; placing windows.

#include <functional>
#include <string>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace koru2::gui {

// The window title of a box whose caption is empty.
inline constexpr const char* kApplicationName = "koru2";

// Starts the toolkit's thread and opens the display there, once per process. False with one
// line in `error` when there is no display to open (neither DISPLAY nor WAYLAND_DISPLAY set,
// or it refuses).
bool start_toolkit(std::string& error);

// Ends the toolkit's thread (the windows must be gone); the program's last word to it.
void stop_toolkit();

// Whether the caller is the toolkit's thread.
bool on_toolkit_thread();

// Runs `work` on the toolkit's thread and returns when it has run. On that thread itself it
// runs at once.
void call_on_toolkit(const std::function<void()>& work);

// Hands `work` to the toolkit's thread and returns at once.
void post_to_toolkit(std::function<void()> work);

// Handles every pending event of the main context, so that what changed is painted. From
// another thread, waits until the toolkit's thread has done so.
void settle();

// Turns the main loop until the widget's window has painted what changed, then until idle.
// The toolkit paints on its frame clock's beat, which an idle main context does not wait for;
// a window that is not on the screen gives up after a quarter of a second. Toolkit thread.
void paint(Gtk::Widget& widget);

// Turns the main loop until `answered()` is true: the modal loop of a dialog or the preview.
// Toolkit thread.
void run_until(const std::function<bool()>& answered);

// Shows the window centred on its monitor and paints it. The toolkit lets no program place a
// window on Wayland, where the compositor does; on X11 the window is moved once it has its size.
void present_centred(Gtk::Window& window);

}  // namespace koru2::gui
