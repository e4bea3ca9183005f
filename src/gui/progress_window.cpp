// The progress window: a Gtk::Fixed holding the design's controls, sized and placed in dialog
// units. The run never turns the main loop, so every change is followed by paint().
#include "gui/progress_window.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <string>
#include <string_view>
#include <vector>

#include "gui/dialog_units.h"
#include "gui/toolkit.h"
#include "layout/progress_layout.h"
#include "platform/text/cp1252.h"

namespace koru2::gui {

namespace {

// Controls keep the box the design gives them: no padding or minimum size of the theme's may
// grow a button past its dialog units, and the bar fills its box as a thermometer does.
std::string control_css(int bar_height) {
  const std::string h = std::to_string(bar_height) + "px";
  return ".koru2-progress button { min-height: 0; min-width: 0; padding: 0; }"
         ".koru2-progress label { min-height: 0; }"
         ".koru2-progress progressbar > trough { min-width: 0; min-height: " +
         h +
         "; border-radius: 3px; }"
         ".koru2-progress progressbar > trough > progress { min-width: 0; min-height: " +
         h + "; border-radius: 3px; }";
}

// One style sheet for the display; the first window's units size the bar (the dialog font is
// the same for every window of the process).
void install_css(Gtk::Widget& widget, int bar_height) {
  static bool installed = false;
  if (installed) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(control_css(bar_height));
  Gtk::StyleContext::add_provider_for_display(widget.get_display(), provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

class GuiProgressWindow final : public ProgressWindow {
 public:
  ~GuiProgressWindow() override { close(); }

  void open() override {
    if (window_) return;
    const WindowLayout& design = progress_layout();
    window_ = std::make_unique<Gtk::Window>();
    window_->add_css_class("koru2-progress");
    window_->set_title(cp1252_to_utf8(design.title));
    window_->set_resizable(false);
    window_->set_deletable(false);
    // The run reads no input from the window: closing it is refused like its Cancel button.
    window_->signal_close_request().connect([] { return true; }, false);

    const DialogUnits du = dialog_units_of(*window_);
    for (const WindowControlDef& c : design.controls) {
      if (c.kind == WindowControlKind::ProgressBar) install_css(*window_, du.y(c.height));
    }
    auto* fixed = Gtk::make_managed<Gtk::Fixed>();
    fixed->set_size_request(du.x(design.width), du.y(design.height));
    for (const WindowControlDef& c : design.controls) {
      Gtk::Widget* w = make_control(c);
      w->set_size_request(du.x(c.width), du.y(c.height));
      fixed->put(*w, du.x(c.x), du.y(c.y));
    }
    window_->set_child(*fixed);
    present_centred(*window_);
  }

  void set_title(std::string_view title) override {
    if (!window_) return;
    window_->set_title(cp1252_to_utf8(title));
    paint(*window_);
  }

  void set_text(int control, std::string_view text) override {
    if (!window_) return;
    for (auto& [number, label] : labels_) {
      if (number == control) label->set_text(cp1252_to_utf8(text));
    }
    paint(*window_);
  }

  void redraw(std::uint8_t thermometer) override {
    if (!window_ || bar_ == nullptr) return;
    const int value = thermometer > 100 ? 100 : thermometer;
    bar_->set_fraction(value / 100.0);
    paint(*window_);
  }

  void close() override {
    if (!window_) return;
    window_->destroy();
    window_.reset();
    bar_ = nullptr;
    labels_.clear();
    settle();
  }

 private:
  Gtk::Widget* make_control(const WindowControlDef& c) {
    switch (c.kind) {
      case WindowControlKind::ProgressBar: {
        bar_ = Gtk::make_managed<Gtk::ProgressBar>();
        bar_->set_fraction(0);
        return bar_;
      }
      case WindowControlKind::Button: {
        // Shown as the design has it; the run never looks at it, so pressing it does nothing.
        auto* button = Gtk::make_managed<Gtk::Button>(cp1252_to_utf8(c.text));
        button->set_focus_on_click(false);
        return button;
      }
      case WindowControlKind::Text:
        break;
    }
    auto* label = Gtk::make_managed<Gtk::Label>(cp1252_to_utf8(c.text));
    label->set_justify(c.centered ? Gtk::Justification::CENTER : Gtk::Justification::LEFT);
    label->set_halign(c.centered ? Gtk::Align::CENTER : Gtk::Align::START);
    label->set_xalign(c.centered ? 0.5f : 0.0f);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    labels_.emplace_back(c.number, label);
    return label;
  }

  std::unique_ptr<Gtk::Window> window_;
  Gtk::ProgressBar* bar_ = nullptr;
  std::vector<std::pair<int, Gtk::Label*>> labels_;
};

}  // namespace

std::unique_ptr<ProgressWindow> make_gui_progress_window() { return std::make_unique<GuiProgressWindow>(); }

}  // namespace koru2::gui
