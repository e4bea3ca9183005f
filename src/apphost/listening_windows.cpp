/*
 * Wraps another set of windows so that a callback hears of the run's progress while the wrapped
 * windows go on showing it. Message boxes and stop dialogs pass straight through; a progress
 * window is wrapped in one that forwards each call and also reports. Letter steps arrive through
 * redraw(), page steps through a page listener registered in open(), and both end in tell().
 */
#include "apphost/listening_windows.h"

#include <utility>

#include "platform/profile/page_progress.h"

namespace koru2 {

namespace {

class ListeningProgress final : public ProgressWindow {
 public:
  ListeningProgress(std::unique_ptr<ProgressWindow> inner, const std::function<void(const LetterProgress&)>& listener)
      : inner_(std::move(inner)), listener_(listener) {}
  ~ListeningProgress() override {
    // The page listener holds a bare pointer to this object, so it must be cleared before the
    // object goes; a window never opened leaves the registration alone.
    if (listening_) progress::set_page_listener(nullptr, nullptr);
  }
  void open() override {
    if (inner_) inner_->open();
    // The pages exported and printed after the letters are told to the listener instead of
    // the console's bar.
    progress::set_page_listener(&ListeningProgress::on_page, this);
    listening_ = true;
  }
  void set_title(std::string_view title) override {
    if (inner_) inner_->set_title(title);
  }
  void set_text(int control, std::string_view text) override {
    if (inner_) inner_->set_text(control, text);
  }
  void redraw(std::uint8_t thermometer) override {
    if (inner_) inner_->redraw(thermometer);
    tell({LetterProgress::Stage::Letters, thermometer, 100, thermometer});
  }
  void close() override {
    // The page listener stays registered here, so pages are still reported until destruction.
    if (inner_) inner_->close();
  }

 private:
  static void on_page(progress::PageStage stage, std::size_t done, std::size_t total, void* context) {
    auto* self = static_cast<ListeningProgress*>(context);
    // Rounds down, 3 of 8 pages giving 37; a total of zero gives 0 instead of dividing by it.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    self->tell({stage == progress::PageStage::Export ? LetterProgress::Stage::Export : LetterProgress::Stage::Print,
                static_cast<long long>(done), static_cast<long long>(total), percent});
  }
  void tell(const LetterProgress& p) {
    if (listener_) listener_(p);
  }

  std::unique_ptr<ProgressWindow> inner_;
  // Refers to the callback held by ListeningWindows, which must therefore outlive this window.
  const std::function<void(const LetterProgress&)>& listener_;
  bool listening_ = false;
};

}  // namespace

ListeningWindows::ListeningWindows(Windows& inner, std::function<void(const LetterProgress&)> listener)
    : inner_(inner), listener_(std::move(listener)) {}

void ListeningWindows::message_box(std::string_view text, std::string_view caption, Icon icon) {
  inner_.message_box(text, caption, icon);
}
StopAnswer ListeningWindows::stop_dialog(std::string_view message) { return inner_.stop_dialog(message); }
std::unique_ptr<ProgressWindow> ListeningWindows::make_progress_window() {
  // A null inner window is wrapped too, so the callback is told even when nothing is drawn.
  return std::make_unique<ListeningProgress>(inner_.make_progress_window(), listener_);
}

}  // namespace koru2
