// The preview window: a tool bar above a scrolled page view. show() runs the window's own loop
// until the user prints or closes.
#include "gui/preview_window.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gui/page_view.h"
#include "gui/toolkit.h"

namespace koru2::gui {

namespace {

// The run switches these on before it shows the preview.
constexpr int kOptionNavigation = 1;
constexpr int kOptionZoom = 2;

constexpr int kDefaultWidth = 720;
constexpr int kDefaultHeight = 860;

struct ZoomChoice {
  Zoom zoom;
  const char* label;
  const char* key;
};
constexpr std::array<ZoomChoice, 3> kZooms{{
    {Zoom::WholePage, "Página completa", "<Control>1"},
    {Zoom::PageWidth, "Ancho de página", "<Control>2"},
    {Zoom::Actual, "100 %", "<Control>3"},
}};

class PreviewWindow {
 public:
  PreviewWindow(const std::vector<std::string>& pages, bool navigation, bool zooming, Zoom zoom, int first)
      : pages_(pages) {
    fit_default_size();
    window_.signal_close_request().connect(
        [this] {
          finish(0);
          return false;
        },
        false);

    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    bar->set_margin(6);
    if (navigation) {
      bar->append(*tool("go-first-symbolic", "Primera página (Inicio)", [this] { go(0); }));
      bar->append(*tool("go-previous-symbolic", "Página anterior (Re Pág)", [this] { go(page_ - 1); }));
      bar->append(page_label_);
      bar->append(*tool("go-next-symbolic", "Página siguiente (Av Pág)", [this] { go(page_ + 1); }));
      bar->append(*tool("go-last-symbolic", "Última página (Fin)", [this] { go(count() - 1); }));
    } else {
      bar->append(page_label_);
    }
    page_label_.set_width_chars(16);
    if (zooming) {
      bar->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
      Gtk::ToggleButton* group = nullptr;
      for (std::size_t i = 0; i < kZooms.size(); ++i) {
        auto* b = Gtk::make_managed<Gtk::ToggleButton>(kZooms[i].label);
        b->set_tooltip_text(std::string(kZooms[i].label) + " (Ctrl+" + std::to_string(i + 1) + ")");
        b->set_focus_on_click(false);
        if (group == nullptr)
          group = b;
        else
          b->set_group(*group);
        const Zoom z = kZooms[i].zoom;
        b->signal_toggled().connect([this, b, z] {
          if (b->get_active()) set_zoom(z);
        });
        zoom_buttons_[i] = b;
        bar->append(*b);
      }
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    bar->append(*spacer);
    auto* print = Gtk::make_managed<Gtk::Button>("_Imprimir", true);
    print->add_css_class("suggested-action");
    print->set_tooltip_text("Imprimir las páginas (Ctrl+P)");
    print->set_focus_on_click(false);
    print->signal_clicked().connect([this] { finish(1); });
    bar->append(*print);
    outer->append(*bar);

    scroller_.set_child(view_);
    scroller_.set_vexpand(true);
    outer->append(scroller_);
    window_.set_child(*outer);
    add_keys(navigation, zooming);

    page_ = std::clamp(first - 1, 0, std::max(count() - 1, 0));
    set_zoom(zoom);
    show_current();
  }

  std::uint8_t run() {
    present_centred(window_);
    view_.grab_focus();
    run_until([this] { return answered_; });
    window_.hide();
    settle();
    return answer_;
  }

 private:
  int count() const { return static_cast<int>(pages_.size()); }

  // The default size, or nine tenths of a smaller screen.
  void fit_default_size() {
    int width = kDefaultWidth, height = kDefaultHeight;
    auto monitors = window_.get_display()->get_monitors();
    if (monitors->get_n_items() > 0) {
      auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
      if (monitor) {
        Gdk::Rectangle area;
        monitor->get_geometry(area);
        width = std::min(width, area.get_width() * 9 / 10);
        height = std::min(height, area.get_height() * 9 / 10);
      }
    }
    window_.set_default_size(width, height);
  }

  Gtk::Button* tool(const char* icon, const char* tip, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_icon_name(icon);
    b->set_tooltip_text(tip);
    b->set_focus_on_click(false);
    b->signal_clicked().connect(std::move(action));
    return b;
  }

  void add_keys(bool navigation, bool zooming) {
    auto keys = Gtk::ShortcutController::create();
    // Before the scrolled window, which would take the page keys to scroll.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto bind = [&](const char* trigger, std::function<void()> action) {
      keys->add_shortcut(
          Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                Gtk::CallbackAction::create([action](Gtk::Widget&, const Glib::VariantBase&) {
                                  action();
                                  return true;
                                })));
    };
    if (navigation) {
      bind("Page_Down", [this] { go(page_ + 1); });
      bind("Page_Up", [this] { go(page_ - 1); });
      bind("Home", [this] { go(0); });
      bind("End", [this] { go(count() - 1); });
    }
    if (zooming) {
      for (const ZoomChoice& z : kZooms) bind(z.key, [this, zoom = z.zoom] { set_zoom(zoom); });
    }
    bind("<Control>p", [this] { finish(1); });
    bind("Escape", [this] { finish(0); });
    window_.add_controller(keys);
  }

  void go(int page) {
    page = std::clamp(page, 0, std::max(count() - 1, 0));
    if (page == page_) return;
    page_ = page;
    show_current();
  }

  void show_current() {
    const std::string number = count() == 0
                                   ? std::string("Sin páginas")
                                   : "Página " + std::to_string(page_ + 1) + " de " + std::to_string(count());
    page_label_.set_text(number);
    window_.set_title("Vista previa - " + number);
    if (count() > 0) view_.show_page(pages_[static_cast<std::size_t>(page_)]);
  }

  void set_zoom(Zoom zoom) {
    view_.set_zoom(zoom);
    scroller_.set_policy(zoom == Zoom::Actual ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::NEVER,
                         zoom == Zoom::WholePage ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC);
    for (std::size_t i = 0; i < kZooms.size(); ++i) {
      if (zoom_buttons_[i] != nullptr && kZooms[i].zoom == zoom && !zoom_buttons_[i]->get_active())
        zoom_buttons_[i]->set_active(true);
    }
  }

  void finish(std::uint8_t answer) {
    if (answered_) return;
    answer_ = answer;
    answered_ = true;
  }

  std::vector<std::string> pages_;
  Gtk::Window window_;
  Gtk::Label page_label_;
  Gtk::ScrolledWindow scroller_;
  PageView view_;
  std::array<Gtk::ToggleButton*, 3> zoom_buttons_{};
  int page_ = 0;
  bool answered_ = false;
  std::uint8_t answer_ = 0;
};

// The run's side: the window is made, shown and closed on the toolkit's thread.
class GuiPreview final : public Preview {
 public:
  explicit GuiPreview(ProgressWindows& progress) : progress_(progress) {}
  ~GuiPreview() override { close(); }

  void init(const std::vector<std::string>& pages) override { pages_ = pages; }

  void set_option(int option, bool on) override {
    if (option == kOptionNavigation) navigation_ = on;
    if (option == kOptionZoom) zooming_ = on;
  }

  std::uint8_t show(int zoom, int first_page, int, int) override {
    // One page at a time: the pages across and down are always one.
    std::uint8_t answer = 0;
    call_on_toolkit([&] {
      progress_.hide_open();  // never behind the preview
      window_ =
          std::make_unique<PreviewWindow>(pages_, navigation_, zooming_, zoom_from_number(zoom), first_page);
      answer = window_->run();
    });
    return answer;
  }

  void close() override {
    if (!window_) return;
    call_on_toolkit([&] {
      window_.reset();
      settle();
    });
  }

 private:
  ProgressWindows& progress_;
  std::vector<std::string> pages_;
  bool navigation_ = false;
  bool zooming_ = false;
  std::unique_ptr<PreviewWindow> window_;
};

}  // namespace

std::unique_ptr<Preview> make_gui_preview(ProgressWindows& progress) { return std::make_unique<GuiPreview>(progress); }

}  // namespace koru2::gui
