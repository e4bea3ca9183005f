// Starting the toolkit without an application object: the run owns the thread and calls the
// front when it needs a window, so the front turns the main loop itself.
#include "gui/toolkit.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdlib>

// Last: Xlib's macros (None, Status, True, ...) must not meet the other headers.
#include <gdk/x11/gdkx.h>

namespace koru2::gui {

namespace {

// A variable set to empty text counts as not set.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

// `started` is set only on success, so a call after a failure tries again.
bool start_toolkit(std::string& error) {
  static bool started = false;
  if (started) return true;
  const char* x11 = env("DISPLAY");
  const char* wayland = env("WAYLAND_DISPLAY");
  if (x11 == nullptr && wayland == nullptr) {
    error = "--gui: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  g_set_prgname(kApplicationName);
  g_set_application_name(kApplicationName);
  if (!gtk_init_check()) {
    // At least one of the two is set here; when both are, the Wayland name is the one reported.
    error = std::string("--gui: cannot open the display ") + (wayland != nullptr ? wayland : x11);
    return false;
  }
  // gtk_init_check() starts only the C library; gtkmm's wrappers need their own set-up before the
  // first C++ widget is made.
  Gtk::init_gtkmm_internals();
  started = true;
  return true;
}

void settle() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, false);
}

void paint(Gtk::Widget& widget) {
  GtkWidget* w = widget.gobj();
  // Without a clock or a mapped widget there is no frame to wait for, so only pending events are
  // handled.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
  if (clock == nullptr || !gtk_widget_get_mapped(w)) {
    settle();
    return;
  }
  // Both callbacks write to this local through its address, so the handler and the timer must be
  // gone before the function returns.
  struct Wait {
    bool painted = false;
    bool late = false;
  } wait;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](Wait* state) { state->painted = true; }), &wait);
  // Also wakes the blocking iteration below when no frame comes.
  const guint timer = g_timeout_add(
      250,
      +[](gpointer state) -> gboolean {
        static_cast<Wait*>(state)->late = true;
        return G_SOURCE_REMOVE;
      },
      &wait);
  gtk_widget_queue_draw(w);
  while (!wait.painted && !wait.late) g_main_context_iteration(nullptr, true);
  g_signal_handler_disconnect(clock, handler);
  // A timer that has fired removed itself, and its id must not be removed again.
  if (!wait.late) g_source_remove(timer);
  settle();
  gdk_display_sync(gtk_widget_get_display(w));  // the server has the pixels before we go on
}

// Each turn may block until an event comes, so `answered` must change through something this loop
// handles.
void run_until(const std::function<bool()>& answered) {
  while (!answered()) g_main_context_iteration(nullptr, true);
}

void present_centred(Gtk::Window& window) {
  window.present();
  // The centring below reads the surface's size, which is settled by showing and painting it
  // first.
  paint(window);
  GtkNative* native = GTK_NATIVE(window.gobj());
  GdkSurface* surface = gtk_native_get_surface(native);
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int width = gdk_surface_get_width(surface);
  const int height = gdk_surface_get_height(surface);
  // On a 1920-wide monitor starting at x = 1920, a 720-wide window lands at 1920 + 600 = 2520.
  const int x = area.x + (area.width - width) / 2;
  const int y = area.y + (area.height - height) / 2;
  // A window larger than the monitor is held to its top left corner. Surface sizes are in scaled
  // units while X counts device pixels, hence the factor.
  XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
              (x < area.x ? area.x : x) * scale, (y < area.y ? area.y : y) * scale);
  paint(window);
}

}  // namespace koru2::gui
