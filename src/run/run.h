#pragma once
// One run of KORU2: the host it serves and the resources it creates, declared in their order
// of creation so that they are released in the reverse order on every way out.

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/front/preview.h"
#include "platform/front/printer.h"
#include "platform/front/windows.h"
#include "platform/report/report.h"
#include "platform/render/render.h"
#include "run/state.h"

namespace koru2 {

// The report with what it needs: font metrics, the image decoder, the folder of the run's page
// pictures and the writer that turns finished pages into them.
struct ReportResource {
  std::unique_ptr<TextMetrics> metrics;
  std::unique_ptr<ImageLoader> images;
  std::unique_ptr<PageFolder> folder;
  std::unique_ptr<Report> report;
  std::unique_ptr<MetafilePageSink> sink;
  explicit ReportResource(std::vector<Binding> bindings);
};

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

  LocState& loc() { return state.loc; }
  Report& rpt() { return *report->report; }
};

// The 37 fields the letter report binds, in the layout's order.
std::vector<Binding> letter_bindings(Run& run);

// Thrown by the early return: unwinds to KORU2, which answers the host and releases the run.
struct EarlyReturn {
  bool restore_printer = false;  // the run was ended by the letter routine
};
// Thrown when the user chose, at a stop dialog, to end the application.
struct EndApplication {};

// The single way out of a run; never returns to its caller.
[[noreturn]] void early_return(Run& run, bool ended_by_letter_routine = false);

}  // namespace koru2
