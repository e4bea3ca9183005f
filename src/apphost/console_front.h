#pragma once
// The console front of the reference host: message boxes and stop dialogs on standard error,
// the progress window as a bar on standard error when it is a terminal, and the print preview
// answered from the command line (print, close, or ask on the terminal).

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "apphost/app_host.h"
#include "platform/front/preview.h"
#include "platform/front/windows.h"

namespace koru2 {

class ConsoleWindows : public Windows {
 public:
  // `shown` receives every message as "caption: text" (Windows-1252). Without `progress_bar`
  // the progress window draws nothing, even on a terminal.
  ConsoleWindows(std::ostream& err, StopAnswer on_stop, std::vector<std::string>& shown, bool progress_bar = true);
  void message_box(std::string_view text, std::string_view caption, Icon icon) override;
  StopAnswer stop_dialog(std::string_view message) override;
  std::unique_ptr<ProgressWindow> make_progress_window() override;

 private:
  std::ostream& err_;
  StopAnswer on_stop_;
  std::vector<std::string>& shown_;
  bool progress_bar_;
};

class ConsolePreviews : public PreviewFactory {
 public:
  ConsolePreviews(PreviewAnswer answer, std::istream& in, std::ostream& out);
  std::unique_ptr<Preview> make_preview() override;

 private:
  PreviewAnswer answer_;
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace koru2
