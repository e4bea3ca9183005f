#pragma once
// What the device dialog checks before the run, so that a choice the run could not deliver is
// said in the dialog and not after the work: the file's folder can be written (a file is made
// there and removed), the name fits the print-to-file field (a long path from the file chooser
// is made relative to the current folder, or reached through a short name), and for the
// printer a printer is named or a default exists, the print service answers and the printer
// accepts jobs.

#include <memory>
#include <string>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/output_checks.h"

namespace koru2::gui {

// The field of the dialog a refusal is about.
enum class DialogField { Destination, File, Printer, Font };

struct DialogRefusal {
  DialogField field = DialogField::File;
  std::string text;  // one sentence in the dialog's terms (UTF-8); empty: nothing refused
  explicit operator bool() const { return !text.empty(); }
};

// The short name a long print-file path is reached through, kept for the run.
class ShortNames {
 public:
  // The name the field is given for `path` (UTF-8): `path` itself when it fits, else the path
  // relative to the current folder when that fits, else a short name through a link of the
  // run's own. Empty with `error` when none can be made.
  std::string fitting(const std::string& path, std::string& error);
  // The name as the user gave it, for a name fitting() made; else the name itself.
  std::string long_name_of(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, std::string>> made_;  // short name, the path it stands for
  std::vector<std::unique_ptr<TempFolder>> aliases_;  // the short names' folders
};

// Checks the choice and the printer field (UTF-8) as the run will use them; may shorten the
// choice's file name through `names`.
DialogRefusal check_before_run(DeviceChoice& choice, const std::string& printer, const std::vector<KeptFile>& keep,
                               ShortNames& names);

// Whether a file can be made in `folder`: one is made and removed at once. Empty when it can,
// else why not (the system's words).
std::string folder_write_problem(const std::string& folder);

}  // namespace koru2::gui
