#pragma once
// The reference host: the application side that the letter module calls, on a real SQL
// database (an SQLite file or a PostgreSQL server), with its settings store, device choice,
// routines, trace file and a console front for the windows and the preview. One host serves
// one thread.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <koru2/letters.h>

#include "apphost/data_layer.h"
#include "apphost/delivery.h"
#include "apphost/printing.h"
#include "host/destination.h"
#include "host/host.h"
#include "platform/front/preview.h"
#include "platform/front/windows.h"

namespace koru2 {

// What the host's device dialog answers (O_GETDEV).
struct DeviceChoice {
  bool chosen = true;               // false: the dialog was cancelled, DVC:PROCESO stays blank
  std::string destination{destination_word(Destination::Disk)};  // a word parse_destination reads
  std::string output = "cartas.pdf";
  std::string driver = "PDF";
  int copies = 1;
  bool replace_font = false;
  std::string typeface;
  int font_size = 0;
  int font_color = 0;
  int font_style = 0;
  bool landscape = false;
  bool archival = false;            // PDFs as PDF/A-2b (not a DVC: value; the print service's)
  std::string split;                // one PDF a letter named from this pattern; empty: one file (UTF-8)
};

// How a host takes part in a run made of parts on several threads (apphost/parts.h): what it
// does otherwise than a host that makes the whole run.
class PartRole {
 public:
  virtual ~PartRole() = default;
  // Whether this is the first part (the host the caller opened).
  virtual bool first() const = 0;
  // The employee statement was taken, `count` counts its rows (-1: it cannot). The rows of its
  // result this part reads: from `first` on, `count` of them (-1: all).
  struct Rows {
    long long first = 0, count = -1;
  };
  virtual Rows employee_rows(const std::function<long long()>& count) = 0;
  // The windows the part's run shows, given the host's own.
  virtual Windows& windows(Windows& own) = 0;
  // A line of the trace (`trace`) or of the statement log: true when the part keeps it for the
  // whole run's file, false when the host writes it there itself.
  virtual bool keeps_line(bool trace, std::string_view line) = 0;
  // A remark of the platform during the run (a logo that cannot be shown), said once a run.
  virtual void notice(std::string_view line) = 0;
  // At each call of the run into the host's data files.
  virtual void between_calls() = 0;
  // The run has ended, its trace and statement log still open: the lines the other parts kept
  // go there through `write` (`trace`: to the trace), after the host's own.
  virtual void run_ending(const std::function<void(bool trace, std::string_view line)>& write) = 0;
};

struct HostConfig {
  std::string db;                   // an SQLite file (UTF-8 path) or a server URI (postgresql://, postgres://)
  DeviceChoice device;
  std::string printer;              // current printer before the run; empty: system default
  PreviewAnswer preview = PreviewAnswer::Print;
  StopAnswer on_sql_error = StopAnswer::EndApplication;
  std::string trace_file = "koru2-trace.txt";
  std::string sql_log;              // empty: no log
  int statement_timeout = 600;      // seconds each user statement may run; 0: no bound
  int busy_timeout = kDefaultBusyTimeout;  // ms an SQLite statement waits for another's lock
  int export_wait = 600;            // seconds an export waits for another run exporting to its prefix
  std::optional<Date> today;        // the run's "today"; default the real date
  std::ostream* err = nullptr;      // message boxes, progress, errors; default std::cerr
  bool progress_bar = true;         // false: no progress bar, even on a terminal (--quiet)
  std::ostream* out = nullptr;      // summary and preview prompts; default std::cout
  std::istream* in = nullptr;       // preview "ask" answers; default std::cin

  // A windowed front replaces the console's: its device dialog (false when cancelled; it may
  // change the choice), its windows and its preview. Null: the console front.
  std::function<bool(DeviceChoice&)> device_dialog;
  Windows* windows = nullptr;
  PreviewFactory* previews = nullptr;
  // The name a short output name the front made stands for (UTF-8 both), for what must outlast
  // the run: the export's index and the names the run reports. Empty: a name stands for itself.
  std::function<std::string(const std::string&)> lasting_name;
  // Told how the run goes on (the share of the employees read, the pages exported and
  // printed); empty: nothing is told.
  std::function<void(const LetterProgress&)> progress;
  // The host makes one part of a run made of parts; null: the whole run.
  PartRole* part = nullptr;
};

// What the last run delivered, from the file service's and the print service's results.
struct DeliveryReport {
  bool exporting = false;             // the destination exported the pages (Destination::Export)
  ExportResult exported;              // what the export wrote
  bool printed = false;               // the pages went to the print file or the printer
  PrintReceipt print;                 // where, when printed
  bool print_failed = false;          // the preview asked for printing and it failed
  std::vector<std::string> failures;  // each delivery step that failed, one line each (UTF-8)
  long long settlement_rows = 0;      // settlement movements read for the letters
  int company_rows = 0;               // company-data records found in the company table
};

class AppHost : public Host {
 public:
  // Opens the database; on failure returns null and sets `error` to one line.
  static std::unique_ptr<AppHost> open(const HostConfig& config, std::string& error);
  ~AppHost() override;

  // Loads the CPR row of GLO's period into the CPR buffer (cleared when there is none).
  virtual void load_period_control() = 0;
  // Whether the user chose to end the application at a stop dialog during the last run.
  virtual bool application_ended() const = 0;
  // Failures reported by the last run (report_failure / report_print_failure), one line each.
  virtual const std::vector<std::string>& failures() const = 0;
  // After a run stopped by a signal: removes the page files and the index its export wrote,
  // as an export cut short is no export.
  virtual void remove_stopped_export() = 0;
  // What the last run delivered and which of its delivery steps failed.
  virtual const DeliveryReport& delivery() const = 0;
  // Messages shown in message boxes and stop dialogs during this host's life, as
  // "caption: text" (Windows-1252), for the summary and for tests.
  virtual const std::vector<std::string>& messages() const = 0;

  // The device the run prints on, as the device dialog left it.
  virtual const DeviceChoice& device_choice() const = 0;
  // Stores the letter's settings that are not stored yet with their defaults, outside any run,
  // saying nothing of a store that fails (the run says it).
  virtual void store_letter_settings() = 0;
  // The run's view, begun now and shared with other hosts' (DataLayer::share_view), and a
  // host's view begun as one shared so. False with one line in `error`.
  virtual bool share_view(std::string& token, std::string& error) = 0;
  virtual bool join_view(const std::string& token, std::string& error) = 0;
  // What the other parts of a run made of parts read, for what the run says of its letters.
  virtual void add_part_reads(long long settlement_rows, int company_rows) = 0;
};

// Creates the schema in an empty (or new) database. False with one line in `error`.
bool create_schema(const std::string& db, std::string& error);

}  // namespace koru2
