// The console front: message boxes and the stop dialog as lines on the error stream, the
// progress window as a bar that is drawn only when the error stream is a terminal, and the print
// preview answered from the command line.
#include "apphost/console_front.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>

#include "platform/text/cp1252.h"

namespace koru2 {

namespace {

// "caption: text", or the text alone when there is no caption (Windows-1252 in, as given).
std::string titled(std::string_view caption, std::string_view text) {
  if (caption.empty()) return std::string(text);
  std::string line(caption);
  line += ": ";
  line += text;
  return line;
}

class ConsoleProgressWindow;

// The bar of this thread that holds an unfinished terminal line, if any: a message or a prompt
// first ends that line, so that it does not run on after the bar.
thread_local ConsoleProgressWindow* t_open_line = nullptr;

// A bar on the error stream: "Generando Reporte [#######.............]  35%", redrawn in place
// on its own line and ended with a line feed when the window closes or goes away. Nothing is
// written when the stream is not a terminal, so captured or redirected output stays clean.
class ConsoleProgressWindow final : public ProgressWindow {
 public:
  ConsoleProgressWindow(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  ~ConsoleProgressWindow() override { close(); }

  // Ends the bar's line; the next redraw starts the bar again on a line of its own.
  void end_line() {
    if (drawn_) err_ << '\n' << std::flush;
    drawn_ = false;
    if (t_open_line == this) t_open_line = nullptr;
  }

  void open() override { open_ = true; }
  void set_title(std::string_view title) override { title_ = cp1252_to_utf8(title); }
  void set_text(int, std::string_view) override {}  // the bar carries no text lines

  void redraw(std::uint8_t thermometer) override {
    if (!open_ || !terminal_) return;
    const int value = thermometer > 100 ? 100 : thermometer;
    const int filled = value * kWidth / 100;
    std::string line = "\r";
    if (!title_.empty()) line += title_ + " ";
    line += '[';
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kWidth - filled), '.');
    line += "] ";
    const std::string pct = std::to_string(value);
    line.append(3 - pct.size(), ' ');
    line += pct + "%";
    err_ << line << std::flush;
    drawn_ = true;
    t_open_line = this;
  }

  void close() override {
    end_line();
    open_ = false;
  }

 private:
  static constexpr int kWidth = 30;
  std::ostream& err_;
  bool terminal_;
  bool open_ = false;
  bool drawn_ = false;
  std::string title_;
};

void end_open_line() {
  if (t_open_line != nullptr) t_open_line->end_line();
}

// The preview of the console: it cannot show the pages, so "ask" tells where their pictures
// are and reads the answer from a line of input.
class ConsolePreview final : public Preview {
 public:
  ConsolePreview(PreviewAnswer answer, std::istream& in, std::ostream& out)
      : answer_(answer), in_(in), out_(out) {}

  void init(const std::vector<std::string>& pages) override {
    pages_ = pages.size();
    folder_.clear();
    if (!pages.empty()) {
      folder_ = std::filesystem::path(cp1252_to_utf8(pages.front())).parent_path().string();
    }
  }
  void set_option(int, bool) override {}

  std::uint8_t show(int, int, int, int) override {
    switch (answer_) {
      case PreviewAnswer::Print:
        return 1;
      case PreviewAnswer::Close:
        return 0;
      case PreviewAnswer::Ask:
        break;
    }
    end_open_line();
    out_ << "Vista previa: " << pages_ << (pages_ == 1 ? " página" : " páginas");
    if (!folder_.empty()) out_ << "; las imágenes de las páginas están en " << folder_;
    out_ << "\n¿Imprimir? [s/N] " << std::flush;
    std::string reply;
    if (!std::getline(in_, reply)) {
      out_ << '\n';
      return 0;
    }
    return is_yes(reply) ? 1 : 0;
  }

  void close() override {}

 private:
  static bool is_yes(std::string_view reply) {
    std::size_t b = 0;
    while (b < reply.size() && std::isspace(static_cast<unsigned char>(reply[b]))) ++b;
    std::size_t e = reply.size();
    while (e > b && std::isspace(static_cast<unsigned char>(reply[e - 1]))) --e;
    std::string word;
    for (char c : reply.substr(b, e - b)) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "s" || word == "si" || word == "sí" || word == "y" || word == "yes";
  }

  PreviewAnswer answer_;
  std::istream& in_;
  std::ostream& out_;
  std::size_t pages_ = 0;
  std::string folder_;
};

}  // namespace

ConsoleWindows::ConsoleWindows(std::ostream& err, StopAnswer on_stop, std::vector<std::string>& shown)
    : err_(err), on_stop_(on_stop), shown_(shown) {}

void ConsoleWindows::message_box(std::string_view text, std::string_view caption, Icon) {
  const std::string line = titled(caption, text);
  shown_.push_back(line);
  end_open_line();
  err_ << cp1252_to_utf8(line) << '\n' << std::flush;
}

StopAnswer ConsoleWindows::stop_dialog(std::string_view message) {
  shown_.emplace_back(message);
  end_open_line();
  err_ << cp1252_to_utf8(message) << '\n' << std::flush;
  return on_stop_;
}

std::unique_ptr<ProgressWindow> ConsoleWindows::make_progress_window() {
  // Only the process's own standard error can be a terminal; any other stream is a capture.
  const bool terminal = err_.rdbuf() == std::cerr.rdbuf() && ::isatty(STDERR_FILENO) == 1;
  return std::make_unique<ConsoleProgressWindow>(err_, terminal);
}

ConsolePreviews::ConsolePreviews(PreviewAnswer answer, std::istream& in, std::ostream& out)
    : answer_(answer), in_(in), out_(out) {}

std::unique_ptr<Preview> ConsolePreviews::make_preview() {
  return std::make_unique<ConsolePreview>(answer_, in_, out_);
}

}  // namespace koru2
