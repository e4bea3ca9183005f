#pragma once
// The windowed front of the reference host: the device dialog, the progress window, the
// message boxes, the stop dialog and the print preview as real windows. The windows live on
// the toolkit's own thread, which answers them while the run works; the run's calls are handed
// over to it, and the boxes, the dialog and the preview are waited for.

#include <memory>
#include <optional>
#include <string>

#include "apphost/app_host.h"
#include "gui/device_checks.h"
#include "gui/progress_window.h"
#include "gui/remembered.h"
#include "platform/front/preview.h"
#include "platform/front/windows.h"

namespace koru2::gui {

class GuiFront final : public Windows, public PreviewFactory {
 public:
  // Starts the toolkit on the display; null with one line in `error` when there is none.
  static std::unique_ptr<GuiFront> open(std::string& error);

  // Puts the front in place of the console's. The front must outlive the host made from the
  // configuration.
  void attach(HostConfig& config);

  bool device_dialog(DeviceChoice& choice);
  // The name the user gave for an output name the dialog shortened; else the name itself.
  std::string long_name_of(const std::string& output) const { return names_.long_name_of(output); }
  // The choice the device dialog was last answered with "Aceptar", or null.
  const DeviceChoice* chosen() const { return chosen_ ? &*chosen_ : nullptr; }
  // Which of the device's fields the command line (or its configuration file) gave: the
  // others the dialog offers as the user last chose them.
  struct Given {
    bool destination = false, file = false, driver = false, copies = false, printer = false, split = false;
  };
  void given(const Given& given) { given_ = given; }
  // After a run: the files it wrote (UTF-8) are remembered as the dialog's own; when the pages
  // were printed to a file (the last one), one notice names it, says `more` below, and offers
  // to open the file or its folder on the desktop. Whether the notice was shown.
  bool after_run(const std::vector<std::string>& files, bool printed, const std::string& more);
  void message_box(std::string_view text, std::string_view caption, Icon icon) override;
  StopAnswer stop_dialog(std::string_view message) override;
  std::unique_ptr<ProgressWindow> make_progress_window() override;
  std::unique_ptr<Preview> make_preview() override;

 private:
  GuiFront() = default;
  void offer_remembered(DeviceChoice& choice, std::string& printer);
  void remember_choice(const DeviceChoice& choice, const std::string& printer);
  void save_memory();

  std::optional<DeviceChoice> chosen_;
  Given given_;
  Remembered memory_;
  bool memory_read_ = false;
  ProgressWindows progress_;
  std::vector<KeptFile> keep_;  // the run's own files, from the configuration
  ShortNames names_;
};

// Ends the toolkit's thread: the program's last word to its windows, once every front and
// window has gone.
void end_windowed_front();

}  // namespace koru2::gui
