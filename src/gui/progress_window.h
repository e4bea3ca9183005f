#pragma once
// The progress window of the windowed front, built from the window design: each control at
// its place in dialog units of the system's dialog font, the window centred on the screen. It
// lives on the toolkit's thread and answers there while the run works: it counts the letters
// ("Carta n de N"), shows the percentage and the time left, and its Cancel (or closing it)
// asks whether to stop the run, which then ends as an interrupt ends it, cancelled.

#include <memory>

#include "platform/front/windows.h"

namespace koru2::gui {

class ProgressView;

// What the front knows of the open progress window, to put it away before the preview.
class ProgressWindows {
 public:
  void opened(const std::shared_ptr<ProgressView>& view);
  // Hides the open window (toolkit thread), which stays hidden until the run closes it.
  void hide_open();

 private:
  std::weak_ptr<ProgressView> open_;
};

std::unique_ptr<ProgressWindow> make_gui_progress_window(ProgressWindows& windows);

}  // namespace koru2::gui
