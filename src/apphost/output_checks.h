#pragma once
// The device choice checked before a run: the destination and printer words as the device
// dialog spells them, a print-to-file name (or export prefix) that the print-to-file field can
// hold and that names a place the run can write without replacing anything that is not a
// regular file, nor one of the run's own files (the database, the trace, the statement log).

#include <string>
#include <vector>

#include "apphost/app_host.h"

namespace koru2 {

// A file the run must never write over; `what` names it in the error line ("the database").
struct KeptFile {
  std::string what;
  std::string path;  // UTF-8; an empty path or one that does not exist is skipped
};

// The destination word in the dialog's own spelling ("Disco", "MetaFile", "Impresora") for a
// word given in any letter case with blanks around; empty when it is none of them.
std::string dialog_destination(std::string_view word);
// "PDF" or "PostScript" for either word in any letter case; empty for any other.
std::string dialog_driver(std::string_view word);

// The number of characters the print-to-file field holds.
constexpr std::size_t kOutputFieldWidth = 60;

// Puts the destination and the driver into the dialog's spelling and checks the output for the
// destinations that write it (Disco, MetaFile). False with one line in `error`, naming the
// option, the value and the cause. Nothing is written.
bool check_device_choice(DeviceChoice& device, const std::vector<KeptFile>& keep, std::string& error);

}  // namespace koru2
