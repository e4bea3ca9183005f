#pragma once
// The device choice checked before a run: the destination and printer words as the device
// dialog spells them, a print-to-file name (or export prefix) that the print-to-file field can
// hold and that names a place the run can write without replacing anything that is not a
// regular file, nor one of the run's own files (the database, the trace, the statement log).

#include <string>
#include <vector>

#include "apphost/app_host.h"
#include "platform/files/temp_folder.h"

namespace koru2 {

// A file the run must never write over; `what` names it in the error line ("the database").
struct KeptFile {
  std::string what;
  std::string path;  // UTF-8; an empty path or one that does not exist is skipped
};

// "PDF" or "PostScript" for either word in any letter case; empty for any other.
std::string dialog_driver(std::string_view word);

// What the error lines call the choice's fields: the command line's options, or the device
// dialog's own labels when the dialog's choice is refused (a clerk never saw the options).
struct ChoiceFields {
  std::string destination, output, driver, font, split;
};
const ChoiceFields& option_fields();   // --destination, --output, --driver, --font, --split
ChoiceFields dialog_fields();          // the dialog's labels, in the user's language

// The files a run must never write over: the database (a file, not a server), the trace and
// the statement log (UTF-8 paths; empty ones are skipped).
std::vector<KeptFile> run_files(const std::string& db, const std::string& trace, const std::string& sql_log);

// The number of characters the print-to-file field holds.
constexpr std::size_t kOutputFieldWidth = 60;

// Puts the destination and the driver into the dialog's spelling and checks the output for the
// destinations that write it (a print file, exported pages). False with one line in `error`,
// naming the option (or field of `fields`), the value and the cause. Nothing is written. With
// `long_print_file`, a print file's name longer than the field passes the other checks, for
// make_short_output() to shorten.
bool check_device_choice(DeviceChoice& device, const std::vector<KeptFile>& keep, std::string& error,
                         bool long_print_file = false, const ChoiceFields& fields = option_fields());

// A print-to-file name longer than the field, reached through a short one: `folder` is made a
// folder of the run's own in the temporary folder holding a link to the print file's folder,
// so that the field holds the short name whole and the file lands where it was named. The
// short name of `output` (UTF-8) lasts as long as `folder`; false with one line in `error`.
// `note` gets one line when the folder had to be another than TMPDIR (too long, not safe).
bool make_short_output(const std::string& output, TempFolder& folder, std::string& short_name, std::string& note,
                       std::string& error);

}  // namespace koru2
