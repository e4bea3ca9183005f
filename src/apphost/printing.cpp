// The print service of the reference host. Print to file plays the page pictures into the
// print-to-file name (PDF, or PostScript when the printer device names it), once per copy.
// A real printer gets the pages as one PDF job through the system's print service (CUPS),
// with the copies as a job option so that the printer does the copying.
#include "apphost/printing.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/render/render.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

constexpr const char* kJobTitle = "CARTAS DE VACACIONES";

bool names_postscript(std::string_view device) {
  return ascii_lowered(device).find("postscript") != std::string::npos;
}

// A folder of its own under the system's temporary folder for the job's PDF, removed with its
// contents when the job has been handed over (or has failed).
class JobFolder {
 public:
  JobFolder() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "koru2-job-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~JobFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

std::string last_cups_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : ippErrorString(cupsLastError());
}

// Where the print service is, for error lines: a socket path, or a host with its port.
std::string service_name() {
  const std::string server = cupsServer();
  if (!server.empty() && server.front() == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

class CupsPrintService final : public HostPrintService {
 public:
  bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
             const PrintDocument& document, std::string& error) override {
    error.clear();
    receipt_ = {};
    const int copies = std::max(settings.copies, 1);
    PrintReceipt done;
    done.to_file = settings.print_to_file;
    done.pages = static_cast<int>(pages.size());
    done.copies = copies;
    const bool ok = settings.print_to_file ? print_to_file(pages, settings, document, copies, done, error)
                                           : print_to_printer(pages, settings, document, copies, done, error);
    if (ok) receipt_ = done;
    return ok;
  }
  const PrintReceipt& receipt() const override { return receipt_; }

 private:
  PrintReceipt receipt_;

  static bool print_to_file(const std::vector<std::string>& pages, const PrinterSettings& settings,
                            const PrintDocument& document, int copies, PrintReceipt& done, std::string& error) {
    const std::string_view name = rtrim(settings.file_name);
    if (name.empty()) {
      error = "print to file: no file name was given";
      return false;
    }
    const OutputFormat format = names_postscript(settings.device) ? OutputFormat::PostScript : OutputFormat::Pdf;
    done.name = cp1252_to_utf8(name);
    return play_queued_pages(pages, format, done.name, copies, error, document);
  }

  static bool print_to_printer(const std::vector<std::string>& pages, const PrinterSettings& settings,
                               const PrintDocument& document, int copies, PrintReceipt& done, std::string& error) {
    HttpPtr http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              30000, nullptr));
    if (!http) {
      error = "no print service at " + service_name() + ": the print scheduler does not answer";
      return false;
    }

    std::string printer = cp1252_to_utf8(rtrim(settings.device));
    if (printer.empty()) {
      const char* fallback = cupsGetDefault2(http.get());
      if (fallback == nullptr || *fallback == '\0') {
        error = "no printer was named and the print service at " + service_name() + " has no default printer";
        return false;
      }
      printer = fallback;
    }
    std::string queue = printer, instance;
    if (const std::size_t slash = printer.find('/'); slash != std::string::npos) {
      queue = printer.substr(0, slash);
      instance = printer.substr(slash + 1);
    }
    cups_dest_t* dest = cupsGetNamedDest(http.get(), queue.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (dest == nullptr) {
      error = "printer \"" + printer + "\" does not exist at " + service_name();
      return false;
    }
    cupsFreeDests(1, dest);

    JobFolder folder;
    if (!folder.ok()) {
      error = "printer \"" + printer + "\": cannot make a temporary folder for the job";
      return false;
    }
    const std::string pdf = folder.file("job.pdf");
    if (!play_queued_pages(pages, OutputFormat::Pdf, pdf, 1, error, document)) {
      error = "printer \"" + printer + "\": " + error;
      return false;
    }

    cups_option_t* options = nullptr;
    int num_options = 0;
    num_options = cupsAddOption("copies", std::to_string(copies).c_str(), num_options, &options);
    num_options = cupsAddOption("document-format", "application/pdf", num_options, &options);
    const int job = cupsPrintFile2(http.get(), queue.c_str(), pdf.c_str(), kJobTitle, num_options, options);
    cupsFreeOptions(num_options, options);
    if (job == 0) {
      error = "printer \"" + printer + "\": the job was refused: " + last_cups_error();
      return false;
    }
    done.name = printer;
    done.job = job;
    return true;
  }
};

}  // namespace

std::unique_ptr<HostPrintService> make_print_service() { return std::make_unique<CupsPrintService>(); }

std::string default_printer_name() {
  const char* name = cupsGetDefault();
  return name ? std::string(name) : std::string();
}

}  // namespace koru2
