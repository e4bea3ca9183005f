// The progress window: a Gtk::Fixed holding the design's controls, sized and placed in dialog
// units. The run's side (GuiProgressWindow) hands every change to the toolkit's thread, where
// the window (ProgressView) lives; the count goes over without waiting, a few times a second.
#include "gui/progress_window.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "apphost/data_layer.h"
#include "gui/dialog_units.h"
#include "gui/progress_text.h"
#include "gui/toolkit.h"
#include "layout/progress_layout.h"
#include "platform/files/stop_request.h"
#include "platform/profile/page_progress.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

using Clock = std::chrono::steady_clock;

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

// The design's button in the language of the windows, with its key.
std::string cancel_caption(const std::string& design) { return design == "Cancel" ? _("_Cancel") : design; }

}  // namespace

// What the run has counted, written by the run's thread and read by the toolkit's.
struct ProgressCount {
  std::atomic<long> done{0}, total{0};
  // After the letters: the pages exported, then printed.
  enum Stage : int { Letters, Export, Print };
  std::atomic<int> stage{Letters};
  std::atomic<long> pages_done{0}, pages_total{0};
  std::atomic<int> thermometer{0};
  std::atomic<bool> update_pending{false};
};

// The window itself, on the toolkit's thread.
class ProgressView {
 public:
  explicit ProgressView(std::shared_ptr<ProgressCount> count) : count_(std::move(count)) {}
  ~ProgressView() { close(); }

  void open() {
    if (window_) return;
    const WindowLayout& design = progress_layout();
    window_ = std::make_unique<Gtk::Window>();
    window_->add_css_class("koru2-progress");
    window_->set_title(cp1252_to_utf8(design.title));
    window_->set_resizable(false);
    // Closing the window asks, as its Cancel does.
    window_->signal_close_request().connect(
        [this] {
          ask_to_stop();
          return true;
        },
        false);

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
    opened_ = Clock::now();
    present_centred(*window_);
  }

  void set_title(const std::string& title) {
    if (!window_) return;
    window_->set_title(title);
    paint(*window_);
  }

  void set_text(int control, const std::string& text) {
    if (!window_) return;
    if (control == kProgressUserText) user_text_ = text;
    if (control == kProgressPercentText) percent_text_ = text;
    show_count();
    paint(*window_);
  }

  // The count, the bar and the time left as the run has them now.
  void show_count() {
    count_->update_pending = false;
    if (!window_) return;
    const int stage = count_->stage;
    const Clock::time_point now = Clock::now();
    if (stage != shown_stage_) {
      shown_stage_ = stage;
      stage_started_ = now;
    }
    const bool pages = stage != ProgressCount::Letters;
    const ProgressShown shown =
        pages ? pages_shown(stage == ProgressCount::Export ? PageWork::Export : PageWork::Print, count_->pages_done,
                            count_->pages_total, now - stage_started_)
              : progress_shown(count_->done, count_->total, count_->thermometer, now - opened_);
    if (bar_ != nullptr) bar_->set_fraction(shown.percent / 100.0);
    // The run's own texts are the letters'; the page stages say theirs.
    const std::string& top = stopping_                          ? stopping_text()
                             : pages || user_text_.empty() ? shown.count
                                                                 : user_text_;
    const std::string& below = pages || percent_text_.empty() ? shown.percent_and_time : percent_text_;
    for (auto& [number, label] : labels_) {
      if (number == kProgressUserText) label->set_text(top);
      if (number == kProgressPercentText) label->set_text(below);
    }
  }

  void redraw() {
    // A count that comes while the last one is painted (the paint turns the loop) is shown
    // once that paint is done.
    if (painting_) {
      again_ = true;
      count_->update_pending = false;
      return;
    }
    painting_ = true;
    struct Done {
      ProgressView& view;
      ~Done() {
        view.painting_ = false;
        if (view.close_pending_) view.close();
      }
    } done{*this};
    do {
      again_ = false;
      redraw_once();
    } while (again_ && window_ && !close_pending_);
  }

  void redraw_once() {
    show_count();
    if (!window_) return;
    // Put away for the preview, the window comes back while the pages are printed after it.
    if (!window_->get_visible() && count_->stage == ProgressCount::Print) {
      present_centred(*window_);
      return;
    }
    if (window_->get_visible()) paint(*window_);
  }

  void hide() {
    if (question_) question_->hide();
    if (window_) window_->hide();
  }

  void close() {
    // Asked while a count is painted (the paint turns the loop, which runs the call): the
    // window goes once that paint is done.
    if (painting_) {
      close_pending_ = true;
      if (window_) window_->hide();
      return;
    }
    close_pending_ = false;
    question_.reset();
    if (!window_) return;
    window_->destroy();
    window_.reset();
    bar_ = nullptr;
    cancel_ = nullptr;
    labels_.clear();
    settle();
  }

 private:
  static const std::string& stopping_text() {
    static const std::string text = _("Stopping…");
    return text;
  }

  Gtk::Widget* make_control(const WindowControlDef& c) {
    switch (c.kind) {
      case WindowControlKind::ProgressBar: {
        bar_ = Gtk::make_managed<Gtk::ProgressBar>();
        bar_->set_fraction(0);
        return bar_;
      }
      case WindowControlKind::Button: {
        cancel_ = Gtk::make_managed<Gtk::Button>(cancel_caption(cp1252_to_utf8(c.text)), true);
        cancel_->set_focus_on_click(false);
        cancel_->signal_clicked().connect([this] { ask_to_stop(); });
        return cancel_;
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

  // One question; the window stays and the run goes on while it waits for its answer.
  void ask_to_stop() {
    if (stopping_ || !window_) return;
    if (question_) {
      question_->present();
      return;
    }
    question_ = std::make_unique<Gtk::MessageDialog>(*window_, _("Stop making the letters?"), false,
                                                     Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    question_->set_title(kApplicationName);
    question_->set_secondary_text(_("The letters made so far are not printed."));
    question_->add_button(_("_Keep going"), Gtk::ResponseType::NO);
    auto* stop = question_->add_button(_("_Stop"), Gtk::ResponseType::YES);
    stop->add_css_class("destructive-action");
    question_->set_default_response(Gtk::ResponseType::NO);
    question_->signal_response().connect([this](int response) {
      const bool stop_now = response == Gtk::ResponseType::YES;
      // The dialog goes once the toolkit is back in its loop, not inside its own signal.
      post_to_toolkit([this] { question_.reset(); });
      if (question_) question_->hide();
      if (stop_now) stop_run();
    });
    present_centred(*question_);
  }

  // The way an interrupt ends a run: the request, and the statement that runs now stopped.
  void stop_run() {
    stopping_ = true;
    request_stop(kStopByUser);
    interrupt_statements();
    if (cancel_ != nullptr) cancel_->set_sensitive(false);
    show_count();
  }

  std::shared_ptr<ProgressCount> count_;
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<Gtk::MessageDialog> question_;
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  std::vector<std::pair<int, Gtk::Label*>> labels_;
  std::string user_text_, percent_text_;
  Clock::time_point opened_{}, stage_started_{};
  int shown_stage_ = ProgressCount::Letters;
  bool painting_ = false, close_pending_ = false, again_ = false;
  bool stopping_ = false;
};

void ProgressWindows::opened(const std::shared_ptr<ProgressView>& view) { open_ = view; }

void ProgressWindows::hide_open() {
  if (auto view = open_.lock()) view->hide();
}

namespace {

// The run's side: every call goes to the toolkit's thread. The count goes over without
// waiting and at most a few times a second; the rest waits until the window has it.
class GuiProgressWindow final : public ProgressWindow, public CountingProgress {
 public:
  explicit GuiProgressWindow(ProgressWindows& windows) : windows_(windows) {}
  ~GuiProgressWindow() override { close(); }

  void open() override {
    if (view_) return;
    // The pages exported and printed after the letters are counted here too (this thread's).
    progress::set_page_listener(&GuiProgressWindow::on_page, this);
    listening_ = true;
    view_ = std::make_shared<ProgressView>(count_);
    std::shared_ptr<ProgressView> view = view_;
    call_on_toolkit([this, view] {
      view->open();
      windows_.opened(view);
    });
  }

  void set_title(std::string_view title) override {
    if (!view_) return;
    const std::string text = cp1252_to_utf8(title);
    call_on_toolkit([view = view_, &text] { view->set_title(text); });
  }

  void set_text(int control, std::string_view text) override {
    if (!view_) return;
    const std::string utf8 = cp1252_to_utf8(text);
    call_on_toolkit([view = view_, control, &utf8] { view->set_text(control, utf8); });
  }

  void count(long done, long total) override {
    count_->done.store(done, std::memory_order_relaxed);
    count_->total.store(total, std::memory_order_relaxed);
    const Clock::time_point now = Clock::now();
    if (now - last_sent_ < std::chrono::milliseconds(100)) return;
    send(now);
  }

  void redraw(std::uint8_t thermometer) override {
    throw_if_stop_requested();  // asked to stop at the window: the run ends here
    count_->thermometer = thermometer > 100 ? 100 : thermometer;
    send(Clock::now());
  }

  void close() override {
    if (listening_) progress::set_page_listener(nullptr, nullptr);
    listening_ = false;
    if (!view_) return;
    std::shared_ptr<ProgressView> view = std::move(view_);
    call_on_toolkit([&view] {
      view->close();
      view.reset();  // gone on the toolkit's thread, as its widgets must be
    });
  }

 private:
  static void on_page(progress::PageStage stage, std::size_t done, std::size_t total, void* context) {
    static_cast<GuiProgressWindow*>(context)->pages(stage, done, total);
  }

  void pages(progress::PageStage stage, std::size_t done, std::size_t total) {
    const int now_stage = stage == progress::PageStage::Export ? ProgressCount::Export : ProgressCount::Print;
    count_->pages_done.store(static_cast<long>(done), std::memory_order_relaxed);
    count_->pages_total.store(static_cast<long>(total), std::memory_order_relaxed);
    // A new stage shows at once; then a few times a second.
    const bool new_stage = count_->stage.exchange(now_stage) != now_stage;
    const Clock::time_point now = Clock::now();
    if (!new_stage && now - last_sent_ < std::chrono::milliseconds(100)) return;
    send(now);
  }

  void send(Clock::time_point now) {
    if (!view_ || count_->update_pending.exchange(true)) return;
    last_sent_ = now;
    post_to_toolkit([view = std::weak_ptr<ProgressView>(view_)] {
      if (auto v = view.lock()) v->redraw();
    });
  }

  ProgressWindows& windows_;
  std::shared_ptr<ProgressCount> count_ = std::make_shared<ProgressCount>();
  std::shared_ptr<ProgressView> view_;
  Clock::time_point last_sent_{};
  bool listening_ = false;
};

}  // namespace

std::unique_ptr<ProgressWindow> make_gui_progress_window(ProgressWindows& windows) {
  return std::make_unique<GuiProgressWindow>(windows);
}

}  // namespace koru2::gui
