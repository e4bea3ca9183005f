// Output devices: what the chosen device means for the printer and the report before the first
// letter, and how the pages are delivered after the last: a function for each destination.
#include "run/devices.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "host/destination.h"
#include "layout/letter_layout.h"
#include "platform/date/day_number.h"
#include "platform/files/file_service.h"
#include "platform/front/preview.h"
#include "platform/front/printer.h"
#include "run/report_resource.h"
#include "run/run.h"
#include "run/run_part.h"

namespace koru2 {

namespace {

// Any value that names no destination gets what every destination gets: the printer.
Destination destination_of(const Run& run) {
  return parse_destination(run.host.dvc.DESTINO.view(), WordReading::Letter).value_or(Destination::Printer);
}
bool exports_pages(const Run& run) { return destination_of(run) == Destination::Export; }

// What the printed document says about itself: the letters of the payroll period of the
// company, dated with the run's date, a bookmark a letter.
PrintDocument printed_document(const Run& run) {
  const GloValues& glo = run.host.glo;
  PrintDocument doc;
  doc.title = "Cartas de vacaciones";
  doc.author = std::string(glo.EMPRESA.trimmed());
  doc.subject = "N\xF3mina " + std::string(glo.TIPO_NOM.trimmed()) + " " +
                std::string(glo.CLASE_NOM.trimmed()) + ", per\xEDodo " +
                std::string(glo.PRD.trimmed()) + " de " + std::string(glo.MES.trimmed()) + "/" +
                std::string(glo.ANO.trimmed());
  if (glo.FECHA != 0) {
    const Ymd date = ymd_of(glo.FECHA);
    doc.year = date.year;
    doc.month = date.month;
    doc.day = date.day;
  }
  doc.bookmarks = run.letters;
  // The language tag as the setting gives it, when it is one (letters, digits and hyphens,
  // beginning with a letter); the letters' own language otherwise.
  const std::string_view tag = run.state.koru2.IDIOMA.trimmed();
  const bool valid = !tag.empty() && std::isalpha(static_cast<unsigned char>(tag.front())) &&
                     std::all_of(tag.begin(), tag.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
                     });
  doc.language = valid ? std::string(tag) : std::string("es-CO");
  return doc;
}

// The pages the preview asked for, and the bookmarks of the letters that begin among them,
// pointing into that part.
std::vector<std::string> chosen_pages(const std::vector<std::string>& queue, const PageRange& range,
                                      PrintDocument& doc) {
  const int count = static_cast<int>(queue.size());
  if (range.all || count == 0) return queue;
  const int first = std::clamp(range.first, 0, count - 1);
  const int last = std::clamp(range.last, first, count - 1);
  std::vector<PrintBookmark> marks;
  for (const PrintBookmark& b : doc.bookmarks) {
    if (b.page < first || b.page > last) continue;
    marks.push_back(b);
    marks.back().page -= first;
  }
  doc.bookmarks = std::move(marks);
  return {queue.begin() + first, queue.begin() + last + 1};
}

bool reads_through_renderer(const RendererPageReader* reader) {
  return reader != nullptr && reader->reads_pages_through_renderer();
}

// The pages need a file each when they are exported by a file service that copies files (a
// host's own), or when the preview or the print service is not known to read them through
// the renderer and may open them itself. A host without a preview has nothing to show them in.
bool pages_need_files(Run& run) {
  if (exports_pages(run)) {
    const auto* exporter = dynamic_cast<const PageExport*>(&run.host.file_service());
    if (exporter == nullptr || !exporter->exports_held_pages()) return true;
  }
  const Preview* preview = run.preview.get();
  if (preview != nullptr && !reads_through_renderer(dynamic_cast<const RendererPageReader*>(preview))) return true;
  return !reads_through_renderer(dynamic_cast<const RendererPageReader*>(&run.host.print_service()));
}

// A run in parts whose pages all go into one PDF of the renderer's writer, unasked, prepares
// them for it as they are made, each part on its own thread; a run in one part plays them when
// it prints them (the same bytes either way).
bool pages_become_one_pdf(Run& run) {
  if (bound_run_part() == nullptr) return false;
  const auto* preview = dynamic_cast<const RendererPageReader*>(run.preview.get());
  if (run.preview && (preview == nullptr || !preview->prints_unasked())) return false;
  const auto* service = dynamic_cast<const RendererPageReader*>(&run.host.print_service());
  return service != nullptr && service->prints_pdf(current_printer().get());
}

// The preview, then the print of the pages it asked for, on the current printer (the print
// file, for a destination that prepare_printer switched to one).
void preview_and_print(Run& run) {
  PageRange range;
  if (run.preview) {
    Preview& preview = *run.preview;
    preview.init(run.preview_queue);
    preview.set_option(1, true);  // page navigation
    preview.set_option(2, true);  // zoom
    auto* letters = dynamic_cast<LetterPreview*>(&preview);
    if (letters != nullptr) letters->set_letters(run.letters);
    run.loc().IMPRIMIR = preview.show(0, 1, 1, 1);
    if (letters != nullptr) range = letters->printed_pages();
    preview.close();
  } else {
    run.loc().IMPRIMIR = 1;  // a host without a preview prints what the run made
  }
  if (run.loc().IMPRIMIR != 0) {
    std::string error;
    PrintDocument doc = printed_document(run);
    const std::vector<std::string> pages = chosen_pages(run.preview_queue, range, doc);
    if (run.host.print_service().print(pages, current_printer().get(), doc, error)) {
      run.host.last_run.printed = true;
    } else {
      // A page that could not be written is what a print missing it failed for.
      const MetafilePageSink* sink = run.report->sink.get();
      run.host.report_print_failure(sink && sink->failed_pages() > 0 ? sink->last_error() : error);
    }
  }
}

// What each destination does with the pages once the letters are made.
void deliver_to_print_file(Run& run) { preview_and_print(run); }
void deliver_exported(Run& run) {
  run.host.last_run.exported = export_pages(run);
  preview_and_print(run);
}
void deliver_to_printer(Run& run) { preview_and_print(run); }

void deliver(Run& run, Destination destination) {
  switch (destination) {
    case Destination::Disk: return deliver_to_print_file(run);
    case Destination::Export: return deliver_exported(run);
    case Destination::Printer: return deliver_to_printer(run);
  }
}

}  // namespace

// The device that is current before the run is saved for every destination, not only for the
// print file: the restore sets the device from the saved name whatever the destination, and a
// name saved by an earlier run (or never saved at all) would otherwise replace the printer
// the host had chosen.
void prepare_printer(Run& run) {
  DvcValues& dvc = run.host.dvc;
  CurrentPrinter& printer = current_printer();
  dvc.SAVPRINTER = printer.device();
  if (output_name(destination_of(run)) == OutputName::PrintFile) {
    printer.set_device(dvc.GENPRINT.trimmed());
    printer.set_print_to_file(true);
    printer.set_file_name(dvc.TMPFILE.trimmed());
  }
  printer.set_copies(dvc.NCOPIAS);
  run.printer_prepared = true;
}

void adjust_report(Run& run) {
  const DvcValues& dvc = run.host.dvc;
  Report& report = run.rpt();
  if (dvc.SLCFONT != 0) {
    FontSpec font;
    font.face = dvc.TYPEFACE.str();
    font.size_pt = dvc.FONTSIZE;
    font.color = dvc.FONTCOLOR;
    font.style = dvc.FONTSTYLE;  // the weight is the style's, exactly (600 stays 600)
    for (int n = 1; n <= report.highest_number(); ++n) report.set_font(n, font);
  }
  if (dvc.LANDSCAPE != 0) report.set_landscape();
  ReportResource& r = *run.report;
  // Pages nobody opens as files are held in memory and one spool file (without one, a file
  // each). Exported pages past the memory get a file each, which the export links.
  std::string no_spool;
  if (!pages_need_files(run)) {
    if (exports_pages(run))
      r.folder->keep_pages_in_memory(no_spool);
    else if (r.folder->keep_pages_in_spool(no_spool) && pages_become_one_pdf(run))
      r.folder->prepare_pdf_pages();
  }
  // Exported pages are copies of the page files and go to other programs: their bitmaps are
  // stored in the form every reader of metafiles reads.
  r.sink = std::make_unique<MetafilePageSink>(
      *r.folder, run.preview_queue, *r.metrics,
      exports_pages(run) ? BitmapForm::Plain : BitmapForm::Compact);
  report.set_page_sink(r.sink.get());
}

void deliver_pages(Run& run) {
  run.rpt().end_page();
  if (!gathers_pages(run)) return;  // a later part: the first delivers its pages
  deliver(run, destination_of(run));
}

void restore_printer(Run& run) {
  CurrentPrinter& printer = current_printer();
  printer.set_device(run.host.dvc.SAVPRINTER.trimmed());
  printer.set_print_to_file(false);
  run.printer_prepared = false;
}

}  // namespace koru2
