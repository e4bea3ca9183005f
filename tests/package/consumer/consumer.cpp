// The smallest host: no data, a device dialog the user cancels. KORU2 runs and answers the host
// with response 2 (cancelled), which is what this program checks.
#include <koru2/koru2.h>

#include <cstdio>

namespace {

// Implements the host interface with stubs that hold no rows, files or printer, and runs KORU2 on
// it once. main binds the host, calls KORU2, unbinds and turns the response into the exit status.
// The way to response 2 is the device dialog: O_GETDEV returns without filling anything in, which
// counts as a cancel. One NoRows object stands for every table, and one Console serves windows,
// previews, printing and the clock.
struct NoRows final : koru2::HostFile {
  int statement(std::string_view) override { return 0; }
  std::string error_text() const override { return {}; }
  std::string file_error_text() const override { return {}; }
  int next() override { return 1; }
  int fetch() override { return 1; }
  void clear() override {}
  std::int64_t count() override { return 0; }
  int append() override { return 0; }
};

struct Console final : koru2::Windows, koru2::PreviewFactory, koru2::PrintService, koru2::Clock {
  void message_box(std::string_view text, std::string_view caption, koru2::Icon) override {
    // A string_view need not end in a zero byte, so printf gets its length as the precision.
    std::printf("%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
  }
  koru2::StopAnswer stop_dialog(std::string_view) override { return koru2::StopAnswer::EndApplication; }
  std::unique_ptr<koru2::ProgressWindow> make_progress_window() override { return nullptr; }
  std::unique_ptr<koru2::Preview> make_preview() override { return nullptr; }
  bool print(const std::vector<std::string>&, const koru2::PrinterSettings&, const koru2::PrintDocument&,
             std::string& error) override {
    error = "no printer";
    return false;
  }
  koru2::Date today() override { return 0; }
  koru2::Time time_of_day() override { return 0; }
};

// The answers agree with each other: nothing exists or opens, the size is -1 and the last error is
// file not found.
struct Files final : koru2::FileService {
  bool exists(std::string_view) override { return false; }
  bool open(std::string_view, koru2::ShareMode) override { return false; }
  std::int64_t size() override { return -1; }
  void close() override {}
  bool copy(std::string_view, std::string_view) override { return false; }
  bool remove(std::string_view) override { return false; }
  bool create(std::string_view) override { return false; }
  bool append_line(std::string_view) override { return false; }
  int last_error() const override { return koru2::kFileNotFound; }
};

struct TinyHost final : koru2::Host {
  NoRows rows;
  Console console;
  Files files;
  // Raised by end_application; main demands that a cancelled dialog leaves it false.
  bool ended = false;
  koru2::HostFile& file(koru2::FileId) override { return rows; }
  void O_GETDEV() override {}  // the device dialog, cancelled: DVC:PROCESO stays blank
  std::string LEERVSV(std::string_view, koru2::Byte, std::string_view, std::string_view,
                      std::string_view default_value) override {
    // No settings are stored, so the caller's own default comes back.
    return std::string(default_value);
  }
  std::string FNSQLFMT(std::string_view value) override { return "'" + std::string(value) + "'"; }
  koru2::Byte O_TRAEDST_DTX(std::string_view, std::string_view, std::string_view) override { return 2; }
  void O_VACACI(koru2::Queue<koru2::GloqvacEntry>&) override {}
  koru2::Real O_FACTOR(std::string_view) override { return 1; }
  koru2::Byte O_CNSHSL() override { return 1; }
  koru2::FileService& file_service() override { return files; }
  koru2::Windows& windows() override { return console; }
  koru2::PreviewFactory& previews() override { return console; }
  koru2::PrintService& print_service() override { return console; }
  koru2::Clock& clock() override { return console; }
  void end_application() override { ended = true; }
  // Only prints; the exit status rests on the response and on ended.
  void report_failure(std::string_view what) override {
    std::printf("failure: %.*s\n", int(what.size()), what.data());
  }
  void report_print_failure(std::string_view) override {}
};

}  // namespace

int main() {
  // Static, so the host lives on for as long as it is bound.
  static TinyHost host;
  // On a refused bind KORU2 is not called, and the program ends with 1.
  if (!koru2::bind(host)) {
    std::puts("the library was built for another host interface");
    return 1;
  }
  KORU2();
  koru2::unbind();
  // GLOBALRESPONSE is a field of the host itself, so it can still be read after unbind().
  std::printf("koru2 %s answered %d\n", KORU2_VERSION_STRING, int(host.GLOBALRESPONSE));
  return host.GLOBALRESPONSE == 2 && !host.ended ? 0 : 1;
}
