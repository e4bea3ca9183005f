#pragma once
// One run of KORU2: the host it serves and the resources it creates, declared in their order
// of creation so that they are released in the reverse order on every way out. The letter's
// code sees the run, its state and the report's interface; what the report is made of is in
// run/report_resource.h, for the code that makes it and hands its pages on.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "platform/report/report.h"
#include "run/state.h"

namespace koru2 {

// The report's makings (run/report_resource.h) and the front's windows (platform/front/),
// named here so that the letter's code does not include them.
struct ReportResource;
class ProgressWindow;
class CountingProgress;
class Preview;
struct PrintBookmark;

struct Run {
  explicit Run(Host& h);
  ~Run();

  Host& host;
  // 1-3: the statement buffers.
  Cstring<10040> SQL;
  Cstring<10040> SQL_VSY;
  Cstring<10040> ORDEN_SQL;
  // 4: the report, built from the letter layout, not yet opened.
  std::unique_ptr<ReportResource> report;
  // 5: the progress window, built, not yet opened.
  std::unique_ptr<ProgressWindow> progress;
  CountingProgress* counting = nullptr;  // the same window, when it shows the count too
  // 6: the preview queue, one page file name per entry.
  std::vector<std::string> preview_queue;
  // 7: the preview object.
  std::unique_ptr<Preview> preview;
  // 8, 9: the keys of the balance and the vacation periods.
  Queue<QvacEntry> qvac;
  Queue<GloqvacEntry> gloqvac;
  // 10: flags, counters and intermediate values.
  LetterState state;
  // The printer has been switched for the run and not yet set back.
  bool printer_prepared = false;
  // Where each letter begins in the preview queue and whose it is, for the printed
  // document's bookmarks.
  std::vector<PrintBookmark> letters;
  // Logo files the run could not reach and has said so, once each.
  std::set<std::string> unreachable_logos;
  // The logo file whose picture the letter header shows; empty: none.
  std::string shown_logo;

  LocState& loc() { return state.loc; }
  Report& rpt();
};

// Thrown by the early return: unwinds to KORU2, which answers the host and releases the run.
struct EarlyReturn {
  bool restore_printer = false;  // the run was ended by the letter routine
};
// Thrown when the user chose, at a stop dialog, to end the application.
struct EndApplication {};

// Shows the logo file `logo` (Windows-1252) in the letter header: left as it was when no file
// is there, cleared when the file cannot be shown (it would be another company's logo).
void show_logo(Run& run, std::string_view logo);

// The single way out of a run; never returns to its caller.
[[noreturn]] void early_return(Run& run, bool ended_by_letter_routine = false);

}  // namespace koru2
