#pragma once
// The window facility as the letter sees it: message boxes, the stop dialog and the progress
// window. A console front and a windowed front implement it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace koru2 {

enum class Icon { None, Information, Question, Error };
enum class StopAnswer { EndApplication, Continue };

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void open() = 0;
  virtual void set_title(std::string_view title) = 0;          // Windows-1252
  virtual void set_text(int control, std::string_view text) = 0;
  virtual void redraw(std::uint8_t thermometer) = 0;           // shows the value out of 100
  virtual void close() = 0;
};

class Windows {
 public:
  virtual ~Windows() = default;
  // A modal box with one OK button; returns when the user has closed it. Texts Windows-1252.
  virtual void message_box(std::string_view text, std::string_view caption, Icon icon) = 0;
  // Shows a failure and asks whether to end the application or to continue.
  virtual StopAnswer stop_dialog(std::string_view message) = 0;
  virtual std::unique_ptr<ProgressWindow> make_progress_window() = 0;
};

}  // namespace koru2
