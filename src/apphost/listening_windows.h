#pragma once
// The windows of a host whose caller follows the run: the progress window it makes tells the
// caller each step of the bar, and the pages exported and printed, besides drawing itself.

#include <functional>
#include <memory>

#include <koru2/letters.h>

#include "platform/front/windows.h"

namespace koru2 {

class ListeningWindows final : public Windows {
 public:
  ListeningWindows(Windows& inner, std::function<void(const LetterProgress&)> listener);
  void message_box(std::string_view text, std::string_view caption, Icon icon) override;
  StopAnswer stop_dialog(std::string_view message) override;
  std::unique_ptr<ProgressWindow> make_progress_window() override;

 private:
  Windows& inner_;
  std::function<void(const LetterProgress&)> listener_;
};

}  // namespace koru2
