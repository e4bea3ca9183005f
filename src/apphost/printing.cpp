// The print service of the reference host. Print to file plays the page pictures into the
// print-to-file name (PDF, or PostScript when the printer device names it), once per copy.
// A real printer gets the pages as one PDF job through the system's print service (CUPS),
// with the copies as a job option so that the printer does the copying, collated: a letter of
// two pages comes out 1, 2, 1, 2. A job refused says why in the printer's own words; a job sent
// to a paused queue is accepted and waits there, which the receipt says.
#include "apphost/printing.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "apphost/data_layer_p.h"
#include "apphost/split_print.h"
#include "platform/files/stop_request.h"
#include "platform/front/preview.h"
#include "platform/files/temp_folder.h"
#include "platform/render/output.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

constexpr const char* kJobTitle = "CARTAS DE VACACIONES";


struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

std::string last_cups_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : ippErrorString(cupsLastError());
}

// What the print service says of a queue: whether it is paused (jobs wait in it), whether it
// takes jobs, and the printer's own words on its state (printer-state-message, else its
// state reasons).
struct QueueState {
  bool known = false;
  bool paused = false;
  bool accepting = true;
  std::string message;
};

QueueState queue_state(http_t* http, const cups_dest_t& dest) {
  QueueState state;
  const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  char assembled[HTTP_MAX_URI];
  if (uri == nullptr) {
    httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", dest.name);
    uri = assembled;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = cupsDoRequest(http, request, "/");  // takes the request
  if (response == nullptr) return state;
  if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    state.known = true;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
      state.paused = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      state.accepting = ippGetBoolean(a, 0) != 0;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
      if (const char* text = ippGetString(a, 0, nullptr)) state.message = text;
    }
    // A queue paused without a word of why says only "Paused", which the line says already.
    if (same_ascii_letters(state.message, "paused")) state.message.clear();
    if (state.message.empty()) {
      if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
          const std::string_view reason = ippGetString(a, i, nullptr);
          if (reason == "none" || reason == "paused") continue;
          state.message += (state.message.empty() ? "" : ", ") + std::string(reason);
        }
      }
    }
  }
  ippDelete(response);
  return state;
}

// The flag the print library looks at while it connects, set by interrupt_statements() (a
// signal's watcher, a Cancel) for as long as the connection is being made.
class ConnectCancel final : public Interruptible {
 public:
  ConnectCancel() : registered_(register_interruptible(this)) {
    if (stop_asked()) interrupt();  // asked for before the flag was there to be set
  }
  ~ConnectCancel() {
    if (registered_) unregister_interruptible(this);
  }
  ConnectCancel(const ConnectCancel&) = delete;
  ConnectCancel& operator=(const ConnectCancel&) = delete;
  void interrupt() noexcept override { std::atomic_ref<int>(flag_).store(1); }
  int* flag() { return &flag_; }

 private:
  alignas(std::atomic_ref<int>::required_alignment) int flag_ = 0;
  bool registered_;
};

// The connection to the print service. A service that does not answer is waited for up to
// 30 s; a stop ends the wait at once (null is then the answer, and stop_asked() says why).
HttpPtr connect_to_service() {
  ConnectCancel cancel;
  return HttpPtr(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, cancel.flag()));
}

// Every wait for the print service's answer on a connection looks for a stop five times a
// second, and a stop ends it; a service silent for 30 s on end has failed.
class Patience {
 public:
  explicit Patience(http_t* http) { httpSetTimeout(http, 0.2, &Patience::wait_more, this); }

 private:
  using Clock = std::chrono::steady_clock;
  static int wait_more(http_t*, void* self) {
    auto* p = static_cast<Patience*>(self);
    const Clock::time_point now = Clock::now();
    if (now - p->last_call_ > std::chrono::milliseconds(500)) p->silent_since_ = now;  // a new silence
    p->last_call_ = now;
    return !stop_asked() && now - p->silent_since_ < std::chrono::seconds(30);
  }
  Clock::time_point silent_since_{}, last_call_{};
};

// Where the print service is, for error lines: a socket path, or a host with its port.
std::string service_name() {
  const std::string server = cupsServer();
  if (!server.empty() && server.front() == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

// It reads the pages only through the renderer (printing to a file or to a printer alike).
class CupsPrintService final : public HostPrintService, public RendererPageReader {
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
    PrintDocument doc = document;
    doc.archival = doc.archival || archival_;
    const bool ok = settings.print_to_file ? print_to_file(pages, settings, doc, copies, split_, done, error)
                                           : print_to_printer(pages, settings, doc, copies, done, error);
    if (ok) receipt_ = done;
    return ok;
  }
  const PrintReceipt& receipt() const override { return receipt_; }
  void set_archival(bool archival) override { archival_ = archival; }
  void set_split(const std::string& pattern) override { split_ = pattern; }
  bool prints_pdf(const PrinterSettings& settings) const override {
    return !settings.print_to_file || !names_postscript(settings.device);
  }

 private:
  PrintReceipt receipt_;
  bool archival_ = false;
  std::string split_;

  static bool print_to_file(const std::vector<std::string>& pages, const PrinterSettings& settings,
                            const PrintDocument& document, int copies, const std::string& split, PrintReceipt& done,
                            std::string& error) {
    if (!split.empty()) {
      SplitPattern pattern;
      if (!parse_split_pattern(split, pattern, error)) return false;
      if (names_postscript(settings.device)) {
        error = _("one PDF a letter is written as PDF only, not as PostScript");
        return false;
      }
      return print_split(pages, document, pattern, copies, done, error);
    }
    const std::string_view name = rtrim(settings.file_name);
    if (name.empty()) {
      error = _("print to file: no file name was given");
      return false;
    }
    const OutputFormat format = names_postscript(settings.device) ? OutputFormat::PostScript : OutputFormat::Pdf;
    done.name = cp1252_to_utf8(name);
    return play_queued_pages(pages, format, done.name, copies, error, document);
  }

  static bool print_to_printer(const std::vector<std::string>& pages, const PrinterSettings& settings,
                               const PrintDocument& document, int copies, PrintReceipt& done, std::string& error) {
    HttpPtr http = connect_to_service();
    if (!http && stop_asked()) {
      error = _("the print was stopped while the print service was being reached");
      return false;
    }
    if (!http) {
      error = _f("no print service at {}: the print scheduler does not answer", service_name());
      return false;
    }
    Patience patience(http.get());

    std::string printer = cp1252_to_utf8(rtrim(settings.device));
    if (printer.empty()) {
      const char* fallback = cupsGetDefault2(http.get());
      if (fallback == nullptr || *fallback == '\0') {
        error = _f("no printer was named and the print service at {} has no default printer", service_name());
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
    if (dest == nullptr && stop_asked()) {
      error = _f("printer \"{}\": the print was stopped", printer);
      return false;
    }
    if (dest == nullptr) {
      error = _f("printer \"{}\" does not exist at {}", printer, service_name());
      return false;
    }
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest_owner(dest, [](cups_dest_t* d) { cupsFreeDests(1, d); });

    // The job's PDF in a folder of its own, removed with it when the job has been handed over
    // (or has failed).
    TempFolder folder;
    std::string note, why;  // the host said the note before the run, which chooses alike
    const std::string base = choose_temp_base(note);
    if (base.empty() || !folder.make(base, kTempPrefix, why)) {
      error = _f("printer \"{}\": cannot make a temporary folder for the job", printer);
      return false;
    }
    const std::string pdf = folder.file("job.pdf");
    if (!play_queued_pages(pages, OutputFormat::Pdf, pdf, 1, error, document)) {
      error = _f("printer \"{}\": {}", printer, error);
      return false;
    }

    cups_option_t* options = nullptr;
    int num_options = 0;
    num_options = cupsAddOption("copies", std::to_string(copies).c_str(), num_options, &options);
    if (copies > 1) {
      // Copies of the whole job one after another, each in page order, as a clerk files them.
      num_options = cupsAddOption("collate", "true", num_options, &options);
      num_options = cupsAddOption("multiple-document-handling", "separate-documents-collated-copies", num_options,
                                  &options);
    }
    num_options = cupsAddOption("document-format", "application/pdf", num_options, &options);
    const int job = cupsPrintFile2(http.get(), queue.c_str(), pdf.c_str(), kJobTitle, num_options, options);
    const std::string refusal = last_cups_error();
    cupsFreeOptions(num_options, options);
    const QueueState state = queue_state(http.get(), *dest);
    if (job == 0) {
      if (stop_asked()) {
        error = _f("printer \"{}\": the print was stopped", printer);
        return false;
      }
      // The print service's words say what was refused; the printer's own say why.
      error = state.message.empty() || refusal.find(state.message) != std::string::npos
                  ? _f("printer \"{}\": the job was refused: {}", printer, refusal)
                  // TRANSLATORS: the printer's name, the print service's refusal, the printer's own words
                  : _f("printer \"{}\": the job was refused: {} (the printer says: {})", printer, refusal, state.message);
      return false;
    }
    done.name = printer;
    done.job = job;
    if (state.paused) {
      done.waiting = state.message.empty()
                         ? _f("printer \"{}\" is paused: job {} waits in its queue and prints when the printer is resumed",
                              printer, job)
                         // TRANSLATORS: the printer's name, its own words on why it is paused, the job's number
                         : _f("printer \"{}\" is paused ({}): job {} waits in its queue and prints when the printer is "
                              "resumed", printer, state.message, job);
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<HostPrintService> make_print_service() { return std::make_unique<CupsPrintService>(); }

std::string default_printer_name() {
  // Asked on a connection of ours, which a stop can end: a service that does not answer would
  // otherwise hold the run's start for 30 s. Without the service, only the user's own choice in
  // the environment names one.
  if (HttpPtr http = connect_to_service()) {
    const Patience patience(http.get());
    const char* name = cupsGetDefault2(http.get());
    return name ? std::string(name) : std::string();
  }
  const char* lpdest = std::getenv("LPDEST");
  if (lpdest != nullptr && *lpdest != '\0') return lpdest;
  const char* printer = std::getenv("PRINTER");  // "lp" there is the old systems' word for none
  if (printer != nullptr && *printer != '\0' && std::string_view(printer) != "lp") return printer;
  return {};
}

}  // namespace koru2
