// The steps a run takes differently when it is one part of a run made of parts.
#include "run/run_part.h"

#include <string>

#include "layout/letter_layout.h"
#include "platform/files/file_service.h"
#include "run/run.h"

namespace koru2 {

namespace {
thread_local RunPart* tls_part = nullptr;

CarriedLetterData carried_now(Run& run) {
  const LocState& loc = run.loc();
  return {loc.EMPRESA.str(), loc.NIT.str(), loc.LOGO.str(), run.shown_logo};
}
}  // namespace

void bind_run_part(RunPart* part) { tls_part = part; }
RunPart* bound_run_part() { return tls_part; }

bool says_no_letters(Run& run) { return tls_part == nullptr || tls_part->says_no_letters(carried_now(run)); }

void take_over_letter_data(Run& run, bool found) {
  if (tls_part == nullptr || tls_part->first() || !run.letters.empty()) return;
  const Host& h = run.host;
  // A record with every value and a logo file behind it sets all the letter takes over.
  if (found && !h.dts.EMPRESA.blank() && !h.dts.NIT.blank() && !h.dts.LOGO.blank()) {
    decltype(run.loc().LOGO) logo;
    logo = h.dts.LOGO.view();
    if (run.host.file_service().exists(logo.trimmed())) return;
  }
  const CarriedLetterData before = tls_part->carried_before();
  LocState& loc = run.loc();
  loc.EMPRESA = before.company;
  loc.NIT = before.tax_id;
  loc.LOGO = before.logo;
  run.shown_logo = before.shown_logo;
  if (before.shown_logo.empty() || !run.rpt().set_image(kLogoControl, before.shown_logo)) {
    run.rpt().clear_image(kLogoControl);
    run.shown_logo.clear();
  }
}

bool gathers_pages(Run& run) {
  if (tls_part == nullptr) return true;
  return tls_part->deliver_here(run.preview_queue, run.letters, carried_now(run));
}

}  // namespace koru2
