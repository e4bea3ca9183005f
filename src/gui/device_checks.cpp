/*
 * Checks the chosen output device before a run starts and, where the output path is too long for
 * its field, swaps in a shorter name. check_before_run drives the rest and stops at the first
 * problem, returning it with the dialog field it belongs to. ShortNames remembers which path each
 * replacement stands for and owns the temporary folders behind the aliases, so the caller must
 * keep it for as long as those names are in use.
 */
#include "gui/device_checks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "gui/printers.h"
#include "host/destination.h"
#include "platform/files/path_parts.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

// Widths are counted in Windows-1252 bytes, not UTF-8 ones: an accented letter takes two bytes in
// UTF-8 but one in the field.
std::size_t field_width(const std::string& utf8) { return utf8_to_cp1252(utf8).size(); }

constexpr std::size_t kIndexLineWidth = 255;
constexpr std::size_t kPageNameTail = 7;  // "001.wmf"

// The path relative to the current folder, when it is under it or near it.
std::string relative_to_here(const std::string& path) {
  // The comparison is purely lexical and follows no links. From /home/a/b, the path /home/a/out
  // gives ../out. An empty result means no relative form exists, for instance when the path given
  // is itself relative.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return {};
  const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(here);
  return relative.empty() ? std::string() : relative.string();
}

}  // namespace

// Tries the least intrusive form first: the path as it stands, then relative to the current
// folder, then an alias in a temporary folder. An empty result means failure, with the reason left
// to error.
std::string ShortNames::fitting(const std::string& path, std::string& error) {
  if (field_width(path) <= kOutputFieldWidth) return path;
  const std::string relative = relative_to_here(path);
  std::string name;
  if (!relative.empty() && field_width(relative) <= kOutputFieldWidth) {
    name = relative;
  } else {
    auto alias = std::make_unique<TempFolder>();
    std::string note;  // the temporary folder passed over was said before the run
    if (!make_short_output(path, *alias, name, note, error)) return {};
    // The folder is kept only once the alias has been made; after a failure it goes away with the
    // local pointer.
    aliases_.push_back(std::move(alias));
  }
  // Only replacements are recorded, so long_name_of returns a path that fitted unchanged.
  made_.emplace_back(name, path);
  return name;
}

std::string ShortNames::long_name_of(const std::string& name) const {
  for (const auto& [short_name, path] : made_) {
    if (short_name == name) return path;
  }
  return name;
}

// Creates a real file and removes it again, which also catches a read-only file system that
// permission bits would not show. mkostemp writes the final name into probe, and unlink relies on
// that. An empty folder means the current one; an empty result means the file could be created.
std::string folder_write_problem(const std::string& folder) {
  std::string probe = (folder.empty() ? std::string(".") : folder) + "/.koru2-check-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

// The order matters: the index length is tested on the path as given, before fitting may shorten
// it, and the folder is probed last, for the name the run will use. On success choice.output may
// have been changed to that short name. A destination that does not parse skips the printer and
// file steps but still reaches check_device_choice.
DialogRefusal check_before_run(DeviceChoice& choice, const std::string& printer, const std::vector<KeptFile>& keep,
                               ShortNames& names) {
  DialogRefusal refusal;
  const std::optional<Destination> destination = parse_destination(choice.destination);
  const OutputName output = destination ? output_name(*destination) : OutputName::Nothing;
  if (destination == Destination::Printer) {
    refusal.field = DialogField::Printer;
    refusal.text = printer_problem(printer);
    if (refusal) return refusal;
  }
  if (output != OutputName::Nothing) {
    refusal.field = DialogField::File;
    // The index names each page by the path given, in a line of at most 255 characters.
    if (output == OutputName::PagePrefix && field_width(choice.output) + kPageNameTail > kIndexLineWidth) {
      // The page name takes 7 of the 255 characters, so a path of 248 passes and one of 249 is
      // refused.
      refusal.text = _f("The file name is too long for the index of the pages: {} characters, at most {}",
                        field_width(choice.output), kIndexLineWidth - kPageNameTail);
      return refusal;
    }
    if (!choice.output.empty()) {
      std::string error;
      const std::string name = names.fitting(choice.output, error);
      if (name.empty()) {
        refusal.text = error;
        return refusal;
      }
      choice.output = name;
    }
  }
  std::string error;
  if (!check_device_choice(choice, keep, error)) {
    // The field is picked from how the message begins, so rewording the messages of
    // check_device_choice can send the user to the wrong field.
    refusal.field = error.starts_with("--destination") ? DialogField::Destination
                    : error.starts_with("--font")      ? DialogField::Font
                                                       : DialogField::File;
    refusal.text = error;
    return refusal;
  }
  if (output != OutputName::Nothing) {
    const std::string folder = folder_of(choice.output);
    if (const std::string why = folder_write_problem(folder); !why.empty()) {
      refusal.field = DialogField::File;
      // The probed folder may belong to a short name the user never typed, so the message goes
      // back through long_name_of to the folder of the original path, unless the folder is itself
      // a recorded short name.
      refusal.text = _f("The folder {} cannot be written: {}", names.long_name_of(folder_of(choice.output)) == folder
                                                                    ? folder_of(names.long_name_of(choice.output))
                                                                    : folder,
                        why);
      return refusal;
    }
  }
  return refusal;
}

}  // namespace koru2::gui
