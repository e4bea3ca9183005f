// One run of the letters with the reference host: the options checked, the host opened on the
// database, KORU2 called on this thread, and what came of it gathered into the result. The
// program `koru2 run` and the library's callers go this one way.
#include <koru2/letters.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "apphost/parts.h"
#include "host/host.h"
#include "letters/letters_p.h"
#include "platform/files/stop_request.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

// The program's exit statuses.
enum ExitStatus : int {
  kExitCompleted = 0,    // the run completed and every delivery step succeeded
  kExitFailed = 1,       // any other failure, a failed delivery included
  kExitUsage = 2,        // a bad option
  kExitCancelled = 3,    // the run was cancelled, or no employee qualified
  kExitEndedByUser = 4,  // the user chose to end the application at a stop dialog
};

// Where the run's lines go when the caller gave no stream: nowhere.
struct Discard final : std::streambuf {
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The cancel flag of the caller, for the stops of this thread while the run lasts.
struct CancelScope {
  explicit CancelScope(const std::atomic<bool>* flag) { set_thread_cancel(flag); }
  ~CancelScope() { set_thread_cancel(nullptr); }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
};

// One line of the run on `err`, as the program writes its lines.
void say(std::ostream& err, const std::string& line) {
  err << "koru2: " << line << '\n';  // not a message: the program's name before one
}

LetterResult refused(int status, const std::string& line, std::ostream& err) {
  LetterResult r;
  r.exit_status = status;
  r.failures.push_back(line);
  say(err, line);
  return r;
}

// A run stopped before it began (a database or a print service slow to answer): nothing was
// made, and the result says who stopped it.
LetterResult stopped_before_the_run() {
  LetterResult r;
  const int stop = stop_requested();
  r.signal = stop > 0 ? stop : 0;
  r.cancelled = r.signal == 0;
  r.exit_status = r.signal != 0 ? 128 + r.signal : kExitCancelled;
  r.summary = r.cancelled ? _("no letters (cancelled)") : _("the run was stopped");
  return r;
}

LetterResult run_once(const LetterOptions& o, const RunSetup& setup, std::ostream& err) {
  letters::Prepared prepared;
  TempFolder alias;  // the short name of a long print file, for the run
  std::string error;
  if (!letters::prepare(o, setup.long_print_file, prepared, alias, error)) return refused(kExitUsage, error, err);
  for (const std::string& note : prepared.notes) say(err, note);
  HostConfig& config = prepared.config;
  prepared.print_file_label = setup.print_file_label;
  config.progress_bar = setup.progress_bar;
  config.err = &err;
  config.progress = o.progress;
  if (setup.attach) setup.attach(config);
  // The run in parts on as many threads, when there is more than one core to give it.
  PartedRun parts(o.jobs > 0 ? o.jobs : usable_cores());
  config.part = parts.first_role();

  // The caller's flag stops the connection to the database too.
  const CancelScope cancel(o.cancel);
  auto host = AppHost::open(config, error);
  if (!host) {
    if (stop_asked()) return stopped_before_the_run();
    return refused(kExitFailed, error, err);
  }
  letters::fill_values(o, prepared, *host);

  LetterResult r;
  const auto started = std::chrono::steady_clock::now();
  parts.run(*host, config, o.cancel);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  r.ran = true;
  r.response = host->GLOBALRESPONSE;
  r.letters = host->last_run.letters;
  r.pages = host->last_run.pages;
  r.exported_pages = static_cast<int>(host->delivery().exported.written.size());
  r.printed = host->delivery().printed;
  r.ended_by_user = host->application_ended();
  r.failures = host->failures();
  r.files = letters::files_written(*host, prepared);
  for (const std::string& m : host->messages()) r.messages.push_back(cp1252_to_utf8(m));

  // A stop asked for by a signal, by the caller's flag, or by the user at a windowed front's
  // progress window.
  const int stop = stop_requested();
  r.signal = stop > 0 ? stop : 0;
  r.cancelled = stop == kStopByUser || (stop == 0 && o.cancel != nullptr && o.cancel->load());
  if (r.signal != 0 || r.cancelled) {
    // A run cut short: its page folder and its print's temporary file went on its way out; an
    // export it had begun goes too, as a part of an export passes for a whole one.
    if (host->GLOBALRESPONSE != 1 || !host->failures().empty()) {
      host->remove_stopped_export();
      r.files.clear();
      r.exported_pages = 0;
    }
    r.exit_status = r.signal != 0 ? 128 + r.signal : kExitCancelled;
    r.summary = r.cancelled ? _("no letters (cancelled)") : _("the run was stopped");
    return r;
  }
  r.summary = letters::summary(*host, prepared, o.no_device);
  r.warnings = letters::half_empty_warnings(*host);
  for (const std::string& w : r.warnings) say(err, _f("warning: {}", w));
  // A job the printer's paused queue holds: the clerk learns it will not print yet.
  if (const std::string& waiting = host->delivery().print.waiting; !waiting.empty()) {
    say(err, waiting);
    r.notices.push_back(waiting);
  }
  if (r.ended_by_user) r.exit_status = kExitEndedByUser;
  else if (!r.failures.empty()) r.exit_status = kExitFailed;  // a print, a print job or an export failed, among others
  else r.exit_status = host->GLOBALRESPONSE == 1 ? kExitCompleted : kExitCancelled;
  return r;
}

}  // namespace

LetterResult run_letters(const LetterOptions& options, const RunSetup& setup) {
  Discard nowhere;
  std::ostream discard(&nowhere);
  std::ostream& err = options.err ? *options.err : discard;
  try {
    return run_once(options, setup, err);
  } catch (const StopRequested&) {
    return stopped_before_the_run();
  } catch (const std::bad_alloc&) {
    return refused(kExitFailed, _("out of memory"), err);
  } catch (const std::exception& e) {
    return refused(kExitFailed, e.what(), err);
  }
}

LetterResult run_letters(const LetterOptions& options) { return run_letters(options, RunSetup{}); }

}  // namespace koru2
