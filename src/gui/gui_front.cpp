#include "gui/gui_front.h"

#include "apphost/data_layer.h"
#include "gui/device_dialog.h"
#include "gui/message_box.h"
#include "gui/preview_window.h"
#include "gui/toolkit.h"
#include "platform/files/stop_request.h"
#include "platform/front/printer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

std::unique_ptr<GuiFront> GuiFront::open(std::string& error) {
  if (!start_toolkit(error)) return nullptr;
  return std::unique_ptr<GuiFront>(new GuiFront());
}

void GuiFront::attach(HostConfig& config) {
  config.device_dialog = [this](DeviceChoice& choice) { return device_dialog(choice); };
  keep_ = {{_("the database"), is_server_uri(config.db) ? std::string() : config.db},
           {_("the trace file"), config.trace_file},
           {_("the statement log"), config.sql_log}};
  config.windows = this;
  config.previews = this;
}

// The current printer is the run's thread's: the dialog is given its name and gives one back.
bool GuiFront::device_dialog(DeviceChoice& choice) {
  std::string printer = cp1252_to_utf8(current_printer().device());
  bool accepted = false;
  const DialogChecks checks{keep_, names_};
  call_on_toolkit([&] { accepted = run_device_dialog(choice, printer, checks); });
  if (!accepted) return false;
  current_printer().set_device(utf8_to_cp1252(printer));
  chosen_ = choice;
  return true;
}

void GuiFront::message_box(std::string_view text, std::string_view caption, Icon icon) {
  call_on_toolkit([&] { show_message_box(text, caption, icon); });
}

StopAnswer GuiFront::stop_dialog(std::string_view message) {
  throw_if_stop_requested();  // a statement stopped by a Cancel ends the run, not at a dialog
  StopAnswer answer = StopAnswer::EndApplication;
  call_on_toolkit([&] { answer = show_stop_dialog(message); });
  return answer;
}

std::unique_ptr<ProgressWindow> GuiFront::make_progress_window() { return make_gui_progress_window(progress_); }

std::unique_ptr<Preview> GuiFront::make_preview() { return make_gui_preview(progress_); }

void end_windowed_front() { stop_toolkit(); }

}  // namespace koru2::gui
