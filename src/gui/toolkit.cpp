// The toolkit on a thread of its own, started without an application object: the run owns
// its thread and never turns the main loop; the toolkit's thread does, all the time, and every
// window lives there. The run hands its calls over and waits for them (a box, the preview) or
// not (the progress window's count).
#include "gui/toolkit.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/voice/voice.h"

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

namespace {

struct Toolkit {
  std::mutex mutex;
  std::condition_variable changed;
  enum class State { Off, Starting, Running, Failed, Ended } state = State::Off;
  std::thread::id thread_id;
  std::thread* thread = nullptr;  // never destroyed while the process lives: it may be running
  GMainLoop* loop = nullptr;
};

Toolkit& toolkit() {
  static Toolkit* t = new Toolkit;
  return *t;
}

// Runs `call` on the toolkit's thread from its loop, whoever hands it over: an idle source of
// the main context (g_main_context_invoke would run it on the caller's thread whenever the
// caller could take the context).
void hand_over(GSourceFunc call, gpointer data, GDestroyNotify forget) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, call, data, forget);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void toolkit_thread() {
  Toolkit& t = toolkit();
  // The main context is this thread's from the start, before anyone can hand a call over.
  g_main_context_acquire(nullptr);
  const bool opened = gtk_init_check();
  if (opened) Gtk::init_gtkmm_internals();
  {
    const std::lock_guard lock(t.mutex);
    t.state = opened ? Toolkit::State::Running : Toolkit::State::Failed;
    if (opened) t.loop = g_main_loop_new(nullptr, false);
  }
  t.changed.notify_all();
  if (opened) g_main_loop_run(t.loop);
  g_main_context_release(nullptr);
}

// A call handed over and waited for: the caller sleeps until the toolkit's thread has run it.
struct Handed {
  const std::function<void()>* work = nullptr;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
};

}  // namespace

bool start_toolkit(std::string& error) {
  Toolkit& t = toolkit();
  std::unique_lock lock(t.mutex);
  if (t.state == Toolkit::State::Running) return true;
  const char* x11 = env("DISPLAY");
  const char* wayland = env("WAYLAND_DISPLAY");
  if (x11 == nullptr && wayland == nullptr) {
    error = _("--gui: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return false;
  }
  if (t.state != Toolkit::State::Off) {
    error = _f("--gui: cannot open the display {}", wayland != nullptr ? wayland : x11);
    return false;
  }
  g_set_prgname(kApplicationName);
  g_set_application_name(kApplicationName);
  t.state = Toolkit::State::Starting;
  // The toolkit's thread takes no stop signal: those go to the run's thread, whose waiting
  // system calls they interrupt.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  t.thread = new std::thread(toolkit_thread);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  t.thread_id = t.thread->get_id();
  t.changed.wait(lock, [&] { return t.state != Toolkit::State::Starting; });
  if (t.state == Toolkit::State::Running) {
    // A process that ends without a word to its windows ends the toolkit's thread first,
    // before the toolkit's libraries go.
    std::atexit(stop_toolkit);
    return true;
  }
  t.thread->join();
  error = _f("--gui: cannot open the display {}", wayland != nullptr ? wayland : x11);
  return false;
}

void stop_toolkit() {
  Toolkit& t = toolkit();
  {
    const std::lock_guard lock(t.mutex);
    if (t.state != Toolkit::State::Running) return;
    t.state = Toolkit::State::Ended;
  }
  g_main_loop_quit(t.loop);
  g_main_context_wakeup(nullptr);
  t.thread->join();
}

bool on_toolkit_thread() { return toolkit().thread != nullptr && std::this_thread::get_id() == toolkit().thread_id; }

void call_on_toolkit(const std::function<void()>& work) {
  if (on_toolkit_thread()) {
    work();
    return;
  }
  Handed handed;
  handed.work = &work;
  hand_over(
      +[](gpointer data) -> gboolean {
        auto* h = static_cast<Handed*>(data);
        try {
          (*h->work)();
        } catch (...) {
          h->failure = std::current_exception();
        }
        {
          const std::lock_guard lock(h->mutex);
          h->done = true;
        }
        h->done_changed.notify_all();
        return G_SOURCE_REMOVE;
      },
      &handed, nullptr);
  std::unique_lock lock(handed.mutex);
  handed.done_changed.wait(lock, [&] { return handed.done; });
  if (handed.failure) std::rethrow_exception(handed.failure);
}

void post_to_toolkit(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  hand_over(
      +[](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {  // nobody waits for it: what failed is the window's to show
        }
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void settle() {
  if (!on_toolkit_thread()) {
    call_on_toolkit([] { settle(); });
    return;
  }
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, false);
}

void paint(Gtk::Widget& widget) {
  GtkWidget* w = widget.gobj();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
  if (clock == nullptr || !gtk_widget_get_mapped(w)) {
    settle();
    return;
  }
  // What the wait needs is held apart from the widget: a call handed over meanwhile may close
  // its window.
  GdkDisplay* display = gtk_widget_get_display(w);
  g_object_ref(clock);
  struct Wait {
    bool painted = false;
    bool late = false;
  } wait;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](Wait* state) { state->painted = true; }), &wait);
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
  g_object_unref(clock);
  if (!wait.late) g_source_remove(timer);
  settle();
  gdk_display_sync(display);  // the server has the pixels before we go on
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
