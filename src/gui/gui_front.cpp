/*
 * Connects the host's hooks to real windows: opening starts the toolkit before the object exists,
 * attaching hands that object to the configuration, and later calls pass through it to the
 * functions that show or make each window.
 */
#include "gui/gui_front.h"

#include "gui/device_dialog.h"
#include "gui/message_box.h"
#include "gui/preview_window.h"
#include "gui/progress_window.h"
#include "gui/toolkit.h"

namespace koru2::gui {

std::unique_ptr<GuiFront> GuiFront::open(std::string& error) {
  if (!start_toolkit(error)) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GuiFront>(new GuiFront());
}

void GuiFront::attach(HostConfig& config) {
  config.device_dialog = [this](DeviceChoice& choice) { return device_dialog(choice); };
  config.windows = this;
  config.previews = this;
}

bool GuiFront::device_dialog(DeviceChoice& choice) {
  // Leaving here on a cancel keeps the previously accepted choice in chosen_.
  if (!run_device_dialog(choice)) return false;
  chosen_ = choice;
  return true;
}

void GuiFront::message_box(std::string_view text, std::string_view caption, Icon icon) {
  show_message_box(text, caption, icon);
}

StopAnswer GuiFront::stop_dialog(std::string_view message) { return show_stop_dialog(message); }

std::unique_ptr<ProgressWindow> GuiFront::make_progress_window() { return make_gui_progress_window(); }

std::unique_ptr<Preview> GuiFront::make_preview() { return make_gui_preview(); }

}  // namespace koru2::gui
