// A modal box is a plain window with an icon, the text and a row of buttons, run in a loop of
// its own until a button answers it.
#include "gui/message_box.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/toolkit.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

constexpr int kNoAnswer = -1;

// What a box takes besides its text: the title bar, the margins, the gaps and the row of
// buttons, with room to spare for a window manager's frame.
constexpr int kBoxChrome = 200;
constexpr int kLeastTextHeight = 80;

struct BoxDesign {
  std::string title;
  std::string text;
  const char* icon = nullptr;        // icon name, or null for none
  std::vector<std::string> buttons;  // the first is the default
  const char* default_style = "suggested-action";  // how the default button stands out
  int on_close = kNoAnswer;          // what closing the box (or Escape) answers; none: refused
};

// The tallest the text may be so that the whole box fits on the window's screen (nine tenths
// of its height): a longer text scrolls inside the box and the buttons stay on the screen.
int text_height_limit(Gtk::Window& window) {
  auto monitors = window.get_display()->get_monitors();
  int screen = 0;
  for (guint i = 0; i < monitors->get_n_items(); ++i) {
    auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(i));
    if (!monitor) continue;
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    screen = screen == 0 ? area.get_height() : std::min(screen, area.get_height());
  }
  if (screen == 0) screen = 768;
  return std::max(kLeastTextHeight, screen * 9 / 10 - kBoxChrome);
}

// Shows the box and answers the index of the button that closed it.
int run_box(const BoxDesign& box) {
  Gtk::Window window;
  window.set_title(box.title);
  window.set_modal(true);
  window.set_resizable(false);
  window.set_deletable(box.on_close != kNoAnswer);
  int answer = kNoAnswer;
  bool answered = false;
  auto answer_with = [&](int a) {
    answer = a;
    answered = true;
  };
  window.signal_close_request().connect(
      [&]() {
        if (box.on_close == kNoAnswer) return true;  // refused: the box wants an answer
        answer_with(box.on_close);
        return false;
      },
      false);

  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
  outer->set_margin(18);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  if (box.icon != nullptr) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(box.icon);
    image->set_pixel_size(48);
    image->set_valign(Gtk::Align::START);
    body->append(*image);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(box.text);
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);  // a statement may hold very long words
  label->set_max_width_chars(60);
  label->set_xalign(0);
  // The text as tall as it is, up to what the screen leaves; beyond that it scrolls.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller->set_propagate_natural_width(true);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(text_height_limit(window));
  scroller->set_has_frame(false);
  scroller->set_overlay_scrolling(false);  // the scroll bar shows that there is more
  scroller->set_hexpand(true);
  scroller->set_child(*label);
  body->append(*scroller);
  outer->append(*body);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  row->set_halign(Gtk::Align::END);
  row->set_homogeneous(true);
  Gtk::Button* first = nullptr;
  for (std::size_t i = 0; i < box.buttons.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(box.buttons[i], true);
    const int index = static_cast<int>(i);
    button->signal_clicked().connect([&answer_with, index] { answer_with(index); });
    row->append(*button);
    if (first == nullptr) first = button;
  }
  outer->append(*row);
  window.set_child(*outer);

  if (box.on_close != kNoAnswer) {
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(
        Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape"),
                              Gtk::CallbackAction::create([&](Gtk::Widget&, const Glib::VariantBase&) {
                                answer_with(box.on_close);
                                return true;
                              })));
    window.add_controller(keys);
  }
  if (first != nullptr) {
    // The default button, which Enter presses, is marked as such and has the focus ring
    // from the start, not only once the keyboard has been used.
    if (box.default_style != nullptr) first->add_css_class(box.default_style);
    window.set_default_widget(*first);
    first->grab_focus();
    window.set_focus_visible(true);
  }
  present_centred(window);
  run_until([&] { return answered; });
  window.hide();
  settle();
  return answer;
}

}  // namespace

void show_message_box(std::string_view text, std::string_view caption, Icon icon) {
  BoxDesign box;
  box.title = caption.empty() ? std::string(kApplicationName) : cp1252_to_utf8(caption);
  box.text = cp1252_to_utf8(text);
  switch (icon) {
    case Icon::Information:
      box.icon = "dialog-information";
      break;
    case Icon::Question:
      box.icon = "dialog-question";
      break;
    case Icon::Error:
      box.icon = "dialog-error";
      break;
    case Icon::None:
      break;
  }
  box.buttons = {_("_OK")};
  box.on_close = 0;
  run_box(box);
}

StopAnswer show_stop_dialog(std::string_view message) {
  BoxDesign box;
  box.title = kApplicationName;
  box.text = cp1252_to_utf8(message);
  box.icon = "dialog-error";
  box.buttons = {_("_End the application"), _("_Continue")};
  box.default_style = "destructive-action";  // Enter ends the application
  return run_box(box) == 0 ? StopAnswer::EndApplication : StopAnswer::Continue;
}

int show_choice_box(const std::string& text, const char* icon, const std::vector<std::string>& buttons, int on_close) {
  BoxDesign box;
  box.title = kApplicationName;
  box.text = text;
  box.icon = icon;
  box.buttons = buttons;
  box.on_close = on_close;
  return run_box(box);
}

}  // namespace koru2::gui
