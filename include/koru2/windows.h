#pragma once
/// @file
/// @brief The window facility as the letter sees it: message boxes, the stop dialog and the
/// progress window.

#include <cstdint>
#include <memory>
#include <string_view>

namespace koru2 {

/// The picture of a message box.
enum class Icon { None, Information, Question, Error };
/// What the user answers at a stop dialog.
enum class StopAnswer {
  EndApplication,  ///< end the application: the run ends, the host's end_application() is called
  Continue         ///< go on with the run
};

/// The progress window of one run, made by Windows::make_progress_window(). The run opens it
/// before the first letter and destroys it when it ends (which hides it); every call comes on
/// the run's thread.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  /// Shows the window.
  virtual void open() = 0;
  /// The window's title, Windows-1252 ("Generando Reporte").
  virtual void set_title(std::string_view title) = 0;
  /// The text of a control of the progress window's design (2: the line under the bar).
  virtual void set_text(int control, std::string_view text) = 0;
  /// Shows `thermometer`, the share done out of 100.
  virtual void redraw(std::uint8_t thermometer) = 0;
  /// Hides the window (the run itself destroys it instead).
  virtual void close() = 0;
};

/// The windows of a host (Host::windows()). Texts are Windows-1252; every call comes on the
/// run's thread.
class Windows {
 public:
  virtual ~Windows() = default;
  /// A modal box with one OK button; returns when the user has closed it.
  virtual void message_box(std::string_view text, std::string_view caption, Icon icon) = 0;
  /// Shows a failure (a refused statement, with the database's text) and asks whether to end
  /// the application or to continue.
  virtual StopAnswer stop_dialog(std::string_view message) = 0;
  /// A new progress window for a run, owned by the run. May return null: the run then shows
  /// no progress.
  virtual std::unique_ptr<ProgressWindow> make_progress_window() = 0;
};

}  // namespace koru2
