#include "gui/gui_front.h"

#include <filesystem>
#include <iostream>

#include "gui/desktop_open.h"
#include "gui/device_dialog.h"
#include "gui/message_box.h"
#include "gui/preview_window.h"
#include "gui/toolkit.h"
#include "host/destination.h"
#include "platform/files/stop_request.h"
#include "platform/front/printer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

std::unique_ptr<GuiFront> GuiFront::open(std::string& error) {
  if (!start_toolkit(error)) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GuiFront>(new GuiFront());
}

void GuiFront::attach(HostConfig& config) {
  config.device_dialog = [this](DeviceChoice& choice) { return device_dialog(choice); };
  keep_ = run_files(config.db, config.trace_file, config.sql_log);
  config.lasting_name = [this](const std::string& name) { return names_.long_name_of(name); };
  config.windows = this;
  config.previews = this;
}

// The current printer is the run's thread's: the dialog is given its name and gives one back.
bool GuiFront::device_dialog(DeviceChoice& choice) {
  std::string printer = cp1252_to_utf8(current_printer().device());
  if (!memory_read_) offer_remembered(choice, printer);
  bool accepted = false;
  const DialogChecks checks{keep_, names_, &memory_};
  call_on_toolkit([&] { accepted = run_device_dialog(choice, printer, checks); });
  if (!accepted) return false;
  current_printer().set_device(utf8_to_cp1252(printer));
  chosen_ = choice;
  remember_choice(choice, printer);
  return true;
}

// Once, before the first dialog: the user's last choice, where the command line left a field to
// its default.
void GuiFront::offer_remembered(DeviceChoice& choice, std::string& printer) {
  memory_read_ = true;
  std::string why;
  memory_ = read_remembered(state_folder(), why);
  if (!why.empty()) std::cerr << "koru2: " << why << '\n';  // not a message: the name
  if (!given_.destination && !memory_.destination.empty()) choice.destination = memory_.destination;
  if (!given_.file && !memory_.file.empty()) choice.output = memory_.file;
  if (!given_.driver && !memory_.driver.empty()) choice.driver = memory_.driver;
  if (!given_.copies && memory_.copies > 0) choice.copies = memory_.copies;
  if (!given_.printer && !memory_.printer.empty()) printer = memory_.printer;
  if (!given_.split && !memory_.split.empty()) choice.split = memory_.split;
}

void GuiFront::remember_choice(const DeviceChoice& choice, const std::string& printer) {
  memory_.destination = choice.destination;
  const std::string file = long_name_of(choice.output);
  memory_.file = file.empty() ? file : absolute_path(file);
  memory_.driver = choice.driver;
  memory_.copies = choice.copies;
  memory_.printer = printer;
  // The pattern's folder, like the print file's, as the absolute folder it named.
  memory_.split = choice.split.empty() ? choice.split : absolute_path(choice.split);
  save_memory();
}

void GuiFront::save_memory() {
  std::string why;
  if (!write_remembered(state_folder(), memory_, why)) {
    std::cerr << "koru2: " << _f("the device dialog's choice is not remembered: {}", why) << '\n';  // not a message: the name
  }
}

bool GuiFront::after_run(const std::vector<std::string>& files, bool printed, const std::string& more) {
  if (!chosen_ || files.empty()) return false;
  // The print file, or an export's index and first page: what the dialog asks about next time.
  const std::optional<Destination> destination = parse_destination(chosen_->destination);
  const OutputName names = destination ? output_name(*destination) : OutputName::Nothing;
  const bool to_file = printed && names == OutputName::PrintFile;
  if (to_file) remember_written(memory_, file_as_it_is(absolute_path(files.back())));
  if (names == OutputName::PagePrefix) {
    for (const std::string& f : files) {
      if (f.ends_with(".wsy") || f.ends_with("001.wmf")) remember_written(memory_, file_as_it_is(absolute_path(f)));
    }
  }
  save_memory();
  if (!to_file) return false;
  const std::string& file = files.back();
  call_on_toolkit([&] {
    // One file a letter: the last file is their index.
    std::string text = chosen_->split.empty()
                           // TRANSLATORS: the print file's path
                           ? _f("The letters were printed to the file {}.", file)
                           // TRANSLATORS: the index file of the letters' files
                           : _f("The letters were printed to one file each, listed in {}.", file);
    if (!more.empty()) text += "\n\n" + more;
    const int answer = show_choice_box(text, "document-save", {_("_Open"), _("Show the _folder"), _("_Close")}, 2);
    if (answer == 2) return;
    const std::string folder = std::filesystem::path(absolute_path(file)).parent_path().string();
    const std::string why = open_on_desktop(answer == 0 ? file : folder);
    if (!why.empty()) show_message_box(utf8_to_cp1252(why), "", Icon::Error);
  });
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
