// The console front: message boxes and the stop dialog as lines on the error stream, the
// progress window as a bar that is drawn only when the error stream is a terminal, and the print
// preview answered from the command line.
#include "apphost/console_front.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/files/stop_request.h"
#include "platform/profile/page_progress.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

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

using Clock = std::chrono::steady_clock;

// "4.2 s" under a minute, then "m:ss", from an hour on "h:mm:ss".
std::string clock_text(Clock::duration d) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  const long long s = tenths < 0 ? 0 : tenths / 10;
  char buf[32];
  if (s < 60)
    std::snprintf(buf, sizeof buf, "%lld.%lld s", s, static_cast<long long>(tenths < 0 ? 0 : tenths % 10));
  else if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return buf;
}

// The time a stage has taken and, once part of it is done, the time its rate leaves.
std::string times_text(Clock::duration elapsed, double done_share) {
  std::string text = "  " + clock_text(elapsed);
  if (done_share > 0 && done_share < 1) {
    const auto left = std::chrono::duration_cast<Clock::duration>(elapsed * ((1 - done_share) / done_share));
    text += _f(", {} left", clock_text(left));
  }
  return text;
}

// A bar on the error stream, redrawn in place on its own line: while the letters are printed
// "Generando Reporte [#######.............]  35%  0:04, 0:07 left" (the title is the letter's,
// the rest in the user's language), then for each stage that goes page by page (exporting,
// printing) a line of its own, "Printing page 120 of 300 [...]  40%  0:02, 0:03 left". A
// stage's last line stays when the next one starts; the bar
// is ended with a line feed when the window closes or goes away. Nothing is written when the
// stream is not a terminal, so captured or redirected output stays clean.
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

  void open() override {
    if (!open_ && terminal_) {
      progress::set_page_listener(&ConsoleProgressWindow::on_page, this);
      listening_ = true;
    }
    open_ = true;
    opened_ = Clock::now();
  }
  void set_title(std::string_view title) override { title_ = cp1252_to_utf8(title); }
  void set_text(int, std::string_view) override {}  // the bar carries no text lines

  void redraw(std::uint8_t thermometer) override {
    throw_if_stop_requested();
    if (!open_ || !terminal_) return;
    if (stage_) return;  // the letters are done; the page stages own the line
    const int value = thermometer > 100 ? 100 : thermometer;
    std::string line = title_.empty() ? std::string() : title_ + " ";
    draw(line, value, times_text(Clock::now() - opened_, value / 100.0));
  }

  void close() override {
    end_line();
    if (listening_) progress::set_page_listener(nullptr, nullptr);
    listening_ = false;
    open_ = false;
  }

 private:
  static void on_page(progress::PageStage stage, std::size_t done, std::size_t total, void* context) {
    static_cast<ConsoleProgressWindow*>(context)->page(stage, done, total);
  }

  void page(progress::PageStage stage, std::size_t done, std::size_t total) {
    if (!open_ || !terminal_ || total == 0) return;
    const Clock::time_point now = Clock::now();
    if (!stage_ || *stage_ != stage) {
      end_line();  // the letters' or the last stage's line stays as it ended
      stage_ = stage;
      stage_started_ = now;
      first_done_ = done;
      last_drawn_ = {};
    }
    // A few redraws a second are enough, and the last page always shows.
    if (done < total && now - last_drawn_ < std::chrono::milliseconds(100)) return;
    last_drawn_ = now;
    const std::string label = (stage == progress::PageStage::Export ? _f("Exporting page {} of {}", done, total)
                                                                    : _f("Printing page {} of {}", done, total)) + " ";
    // The time of the pages after the first seen gives the rate of the rest.
    const std::size_t counted = done - std::min(done, first_done_);
    const std::size_t to_count = total - std::min(total, first_done_);
    const double share = to_count > 0 ? static_cast<double>(counted) / static_cast<double>(to_count) : 1.0;
    const int value = static_cast<int>(done * 100 / total);
    draw(label, value > 100 ? 100 : value, times_text(now - stage_started_, done >= total ? 1.0 : share));
    // A finished stage keeps its line: whatever the run writes next starts on a line of its own.
    if (done >= total) end_line();
  }

  void draw(const std::string& label, int value, const std::string& times) {
    const int filled = value * kWidth / 100;
    std::string line = "\r" + label;
    line += '[';
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kWidth - filled), '.');
    line += "] ";
    const std::string pct = std::to_string(value);
    line.append(3 - pct.size(), ' ');
    line += pct + "%" + times;
    // Blanks over what a longer line drawn before left on the right.
    if (drawn_ && line.size() < drawn_size_) line.append(drawn_size_ - line.size(), ' ');
    drawn_size_ = line.size();
    err_ << line << std::flush;
    drawn_ = true;
    t_open_line = this;
  }

  static constexpr int kWidth = 30;
  std::ostream& err_;
  bool terminal_;
  bool open_ = false;
  bool drawn_ = false;
  std::size_t drawn_size_ = 0;
  std::string title_;
  Clock::time_point opened_{};
  bool listening_ = false;
  std::optional<progress::PageStage> stage_;
  Clock::time_point stage_started_{}, last_drawn_{};
  std::size_t first_done_ = 0;
};

void end_open_line() {
  if (t_open_line != nullptr) t_open_line->end_line();
}

// The preview of the console: it cannot show the pages, so "ask" tells where their pictures
// are and reads the answer from a line of input; then the pictures must be there as files.
class ConsolePreview final : public Preview, public RendererPageReader {
 public:
  ConsolePreview(PreviewAnswer answer, std::istream& in, std::ostream& out)
      : answer_(answer), in_(in), out_(out) {}

  bool reads_pages_through_renderer() const override { return answer_ != PreviewAnswer::Ask; }
  bool prints_unasked() const override { return answer_ == PreviewAnswer::Print; }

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
    out_ << _n("Preview: {} page", "Preview: {} pages", pages_, pages_);
    if (!folder_.empty()) out_ << _f("; the page pictures are in {}", folder_);
    // TRANSLATORS: the answer is read as yes when it is y, yes, s, si or sí.
    out_ << '\n' << _("Print? [y/N] ") << std::flush;
    std::string reply;
    const bool answered = &in_ == &std::cin ? read_terminal_line(reply) : static_cast<bool>(std::getline(in_, reply));
    if (!answered) {
      out_ << '\n';
      throw_if_stop_requested();  // the answer was cut short by a signal
      return 0;
    }
    return is_yes(reply) ? 1 : 0;
  }

  void close() override {}

 private:
  // One line of the process's standard input, waiting in short steps so that a run asked to
  // stop while the question waits ends at once. False at the end of the input or on a stop.
  static bool read_terminal_line(std::string& line) {
    line.clear();
    for (;;) {
      if (stop_asked()) return false;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int r = ::poll(&p, 1, 100);
      if (r < 0 && errno != EINTR) return false;
      if (r <= 0) continue;
      char c = 0;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return !line.empty();
      if (c == '\n') return true;
      line += c;
    }
  }

  static bool is_yes(std::string_view reply) {
    const std::string word = ascii_lowered(trim_ascii_space(reply));
    return word == "s" || word == "si" || word == "sí" || word == "y" || word == "yes";
  }

  PreviewAnswer answer_;
  std::istream& in_;
  std::ostream& out_;
  std::size_t pages_ = 0;
  std::string folder_;
};

}  // namespace

ConsoleWindows::ConsoleWindows(std::ostream& err, StopAnswer on_stop, std::vector<std::string>& shown, bool progress_bar)
    : err_(err), on_stop_(on_stop), shown_(shown), progress_bar_(progress_bar) {}

void ConsoleWindows::message_box(std::string_view text, std::string_view caption, Icon) {
  const std::string line = titled(caption, text);
  shown_.push_back(line);
  end_open_line();
  err_ << cp1252_to_utf8(line) << '\n' << std::flush;
}

StopAnswer ConsoleWindows::stop_dialog(std::string_view message) {
  throw_if_stop_requested();  // a statement stopped by a signal ends the run, not at a dialog
  shown_.emplace_back(message);
  end_open_line();
  err_ << cp1252_to_utf8(message) << '\n' << std::flush;
  return on_stop_;
}

std::unique_ptr<ProgressWindow> ConsoleWindows::make_progress_window() {
  // Only the process's own standard error can be a terminal; any other stream is a capture.
  const bool terminal = progress_bar_ && err_.rdbuf() == std::cerr.rdbuf() && ::isatty(STDERR_FILENO) == 1;
  return std::make_unique<ConsoleProgressWindow>(err_, terminal);
}

ConsolePreviews::ConsolePreviews(PreviewAnswer answer, std::istream& in, std::ostream& out)
    : answer_(answer), in_(in), out_(out) {}

std::unique_ptr<Preview> ConsolePreviews::make_preview() {
  return std::make_unique<ConsolePreview>(answer_, in_, out_);
}

}  // namespace koru2
