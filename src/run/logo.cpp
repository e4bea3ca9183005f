// The letter header's logo: shown when its file is there and decodes. A file the run cannot
// reach (a folder it may not search) is said once in a line, as one that does not decode is;
// a name with no file behind it shows no logo without a word.
#include <set>
#include <string>

#include "layout/letter_layout.h"
#include "platform/files/file_service.h"
#include "platform/front/notices.h"
#include "platform/text/cp1252.h"
#include "run/run.h"

namespace koru2 {

namespace {

const char* unreachable_cause(int error) {
  switch (error) {
    case kFileAccessDenied: return "Permission denied";
    case kFileBadName: return "not a usable file name";
    default: return "cannot be read";
  }
}

}  // namespace

void show_logo(Run& run, std::string_view logo) {
  FileService& files = run.host.file_service();
  if (logo.empty()) return;
  if (!files.exists(logo)) {
    const int error = files.last_error();
    if (error != kFileNotFound && run.unreachable_logos.insert(std::string(logo)).second)
      notice("logo " + cp1252_to_utf8(logo) + ": " + unreachable_cause(error) + "; the letters show no logo there");
    return;
  }
  if (run.rpt().set_image(kLogoControl, logo)) {
    run.shown_logo = logo;
  } else {
    run.rpt().clear_image(kLogoControl);
    run.shown_logo.clear();
  }
}

}  // namespace koru2
