// The run: one call of KORU2, from the working state's creation to the host's answer. Every way
// out passes through the early return, which unwinds to run_koru2; the Run object then releases
// its resources in the reverse order of their creation.
#include "run/koru2.h"

#include <exception>
#include <memory>

#include "content/content.h"
#include "layout/letter_layout.h"
#include "platform/files/file_service.h"
#include "platform/front/preview.h"
#include "platform/front/printer.h"
#include "platform/front/windows.h"
#include "run/devices.h"
#include "run/progress.h"
#include "run/report_resource.h"
#include "run/run.h"

namespace koru2 {

ReportResource::ReportResource(std::vector<Binding> bindings)
    : metrics(make_pango_metrics()), images(make_pixbuf_loader()) {
  report = std::make_unique<Report>(letter_layout(), std::move(bindings), *metrics, *images);
}

Run::Run(Host& h) : host(h) {
  report = std::make_unique<ReportResource>(letter_bindings(*this));
  progress = host.windows().make_progress_window();
  counting = dynamic_cast<CountingProgress*>(progress.get());
  preview = host.previews().make_preview();
}

Run::~Run() = default;

Report& Run::rpt() { return *report->report; }

void early_return(Run& run, bool ended_by_letter_routine) {
  if (ended_by_letter_routine) restore_printer(run);
  const Long r = run.loc().RESPUESTA;
  run.host.GLOBALRESPONSE = static_cast<Byte>(r != 0 ? r : 2);
  throw EarlyReturn{ended_by_letter_routine};
}

namespace {

void copy_host_values(Run& run) {
  Host& h = run.host;
  run.loc().EMPRESA = h.glo.EMPRESA.view();
  run.loc().NIT = h.glo.NIT.view();
  h.mlq.TIPO_NOM = h.glo.TIPO_NOM.view();
  h.mlq.CLASE_NOM = h.glo.CLASE_NOM.view();
  h.mlq.ANO = h.glo.ANO.view();
  h.mlq.MES = h.glo.MES.view();
  h.mlq.PERIODO = h.glo.PRD.view();
  h.glo.FECHA = h.clock().today();
  h.glo.HORA = h.clock().time_of_day();
}

// A host without a progress window (null from make_progress_window) shows none.
void open_progress_window(Run& run) {
  run.state.thermometer = 0;
  if (!run.progress) return;
  run.progress->open();
  run.progress->set_title("Generando Reporte");
  run.progress->set_text(2, "");
  run.progress->redraw(run.state.thermometer);
}

void open_report(Run& run) {
  run.report->folder = std::make_unique<PageFolder>();
  run.rpt().open();
  show_logo(run, run.loc().LOGO.trimmed());
}

[[noreturn]] void run_letters(Run& run) {
  Host& h = run.host;
  copy_host_values(run);
  h.O_GETDEV();
  if (h.dvc.PROCESO.blank()) early_return(run);
  read_logo_setting(run);
  run.loc().RESPUESTA = 2;
  h.GLOBALREQUEST = 0;
  h.GLOBALRESPONSE = 0;
  prepare_printer(run);
  start_progress(run);
  open_progress_window(run);
  open_report(run);
  adjust_report(run);
  letter_routine(run);
  run.loc().RESPUESTA = 1;
  deliver_pages(run);
  run.rpt().close();
  restore_printer(run);
  early_return(run);
}

}  // namespace

void run_koru2() {
  Host* host = bound_host();
  if (host == nullptr) return;
  bool end_application = false;
  std::string failure;
  host->run_begins();
  host->last_run = {};
  std::unique_ptr<Run> run;
  try {
    run = std::make_unique<Run>(*host);
    run_letters(*run);
  } catch (const EarlyReturn&) {
  } catch (const EndApplication&) {
    end_application = true;
  } catch (const std::exception& e) {
    failure = e.what();
    host->GLOBALRESPONSE = 2;
  }
  // Ending the application at a stop dialog, or a failure, must not leave the process's
  // printer switched to the run's print file.
  if (run && run->printer_prepared) restore_printer(*run);
  if (run && run->report) {
    host->last_run.letters = run->rpt().band_prints(kHeaderBand);
    host->last_run.pages = static_cast<int>(run->preview_queue.size());
  }
  run.reset();  // releases the run's resources, in the reverse order of creation
  host->run_ends();
  if (!failure.empty()) host->report_failure(failure);
  if (end_application) host->end_application();
}

}  // namespace koru2
