// The smallest host: no data, no progress window, no preview. Three runs: a device dialog the
// user cancels, one that prints to a file while no employee qualifies, and one whose employee
// file answers that the user ended the application at the host's own stop dialog. None may
// crash; each gives the answer this program checks.
#include <koru2/koru2.h>

#include <cstdio>

namespace {

struct Rows final : koru2::HostFile {
  int answer = koru2::kEndOfRows;  // what next() answers
  int statement(std::string_view) override { return 0; }
  std::string error_text() const override { return {}; }
  std::string file_error_text() const override { return {}; }
  int next() override { return answer; }
  int fetch() override { return koru2::kRecordNotFound; }
  void clear() override {}
  std::int64_t count() override { return 0; }
  int append() override { return 0; }
};

struct Console final : koru2::Windows, koru2::PreviewFactory, koru2::PrintService, koru2::Clock {
  void message_box(std::string_view text, std::string_view caption, koru2::Icon) override {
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
  koru2::Date today() override { return 80000; }
  koru2::Time time_of_day() override { return 1; }
};

struct TinyHost final : koru2::Host {
  Rows employees, others;
  Console console;
  std::unique_ptr<koru2::FileService> files = koru2::make_posix_file_service();
  bool choose_device = false;
  bool ended = false;
  koru2::HostFile& file(koru2::FileId id) override { return id == koru2::FileId::EMP ? employees : others; }
  void O_GETDEV() override {
    if (!choose_device) return;  // cancelled: DVC:PROCESO stays blank
    dvc.PROCESO = "Reporte";
    dvc.DESTINO = "Disco";
    dvc.GENPRINT = "PDF";
    dvc.TMPFILE = "consumer.pdf";
    dvc.NCOPIAS = 1;
  }
  std::string LEERVSV(std::string_view, koru2::Byte, std::string_view, std::string_view,
                      std::string_view default_value) override {
    return std::string(default_value);
  }
  std::string FNSQLFMT(std::string_view value) override { return "'" + std::string(value) + "'"; }
  koru2::Byte O_TRAEDST_DTX(std::string_view, std::string_view, std::string_view) override { return 2; }
  void O_VACACI(koru2::Queue<koru2::GloqvacEntry>&) override {}
  koru2::Real O_FACTOR(std::string_view) override { return 1; }
  koru2::Byte O_CNSHSL() override { return 1; }
  koru2::FileService& file_service() override { return *files; }
  koru2::Windows& windows() override { return console; }
  koru2::PreviewFactory& previews() override { return console; }
  koru2::PrintService& print_service() override { return console; }
  koru2::Clock& clock() override { return console; }
  void end_application() override { ended = true; }
  void report_failure(std::string_view what) override {
    std::printf("failure: %.*s\n", int(what.size()), what.data());
  }
  void report_print_failure(std::string_view) override {}
};

}  // namespace

int main() {
  TinyHost host;
  if (!koru2::bind(host)) {
    std::puts("the library was built for another host interface");
    return 1;
  }
  KORU2();  // the device dialog cancelled
  const bool cancelled = host.GLOBALRESPONSE == 2 && !host.ended;
  host.choose_device = true;
  KORU2();  // to a file, nobody qualifies
  const bool nobody = host.GLOBALRESPONSE == 2 && !host.ended && host.last_run.letters == 0;
  host.employees.answer = koru2::kEndApplication;
  KORU2();  // the host's own stop dialog ends the application
  const bool ended = host.ended;
  koru2::unbind();
  std::printf("koru2 %s answered %d\n", KORU2_VERSION_STRING, int(host.GLOBALRESPONSE));
  return cancelled && nobody && ended ? 0 : 1;
}
