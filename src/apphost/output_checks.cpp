// The device choice checked before a run, so that a run never starts on an output it cannot
// deliver or one that would destroy something.
#include "apphost/output_checks.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "apphost/data_layer.h"
#include "apphost/split_print.h"
#include "host/destination.h"
#include "platform/files/file_service.h"
#include "platform/files/path_parts.h"
#include "platform/files/stop_request.h"
#include "platform/files/temp_folder.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

// A round trip: a character that Windows-1252 lacks does not come back as it was, so the texts
// differ.
bool encodes_in_cp1252(std::string_view utf8) { return cp1252_to_utf8(utf8_to_cp1252(utf8)) == utf8; }

// Names a file by device and inode rather than by path, so another spelling, a symbolic link or a
// hard link to a kept file is still recognised. Both numbers are needed, as inodes are unique only
// within one device.
struct Identity {
  dev_t dev;
  ino_t ino;
  std::string what;
};

// Refuses `path` when something other than a regular file is there (a link is judged by what
// it names), or when it is one of the kept files. `role` says what the run would write there ("the print file").
bool check_target(const std::string& option, const std::string& path, const char* role,
                  const std::vector<Identity>& kept, std::string& error) {
  std::string resolved, what;
  if (!replaceable_target(path, resolved, what)) {
    // TRANSLATORS: the option, what the run writes there ("the print file"), the path, what is there.
    error = _f("{}: {} {} is {}; only a regular file is replaced", option, role, path, what);
    return false;
  }
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0) return true;  // a new name
  for (const Identity& k : kept) {
    if (k.dev == st.st_dev && k.ino == st.st_ino) {
      error = _f("{}: {} {} is {}; it would be written over", option, role, path, k.what);
      return false;
    }
  }
  return true;
}

// The export writes prefix + three or more digits + ".wmf".
bool is_export_name(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || !name.ends_with(".wmf")) return false;
  name.remove_prefix(base.size());
  name.remove_suffix(4);
  if (name.size() < 3) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool check_output(DeviceChoice& d, OutputName names, const std::vector<KeptFile>& keep, std::string& error,
                  bool long_print_file, const ChoiceFields& fields) {
  const std::string& out = d.output;
  const bool disk = names == OutputName::PrintFile;
  const std::string option = fmt::format("{} {}", fields.output, out);
  if (!encodes_in_cp1252(out)) {
    error = _f("{}: the name holds a character that the print-to-file field cannot hold "
               "(it takes Windows-1252 text only)", option);
    return false;
  }
  if (disk && out.empty()) {
    // TRANSLATORS: the output option or field, the destination's word
    error = _f("{}: {} needs the name of the print file", fields.output, d.destination);
    return false;
  }
  if (!out.empty() && out.back() == ' ') {
    error = _f("{}: the name ends in a blank, which the print-to-file field drops", option);
    return false;
  }
  const std::size_t width = utf8_to_cp1252(out).size();
  if (width > kOutputFieldWidth && !(disk && long_print_file)) {
    error = _f("{}: {} characters; the print-to-file field holds {} (give a shorter path, "
               "for example one relative to the current folder)", option, width, kOutputFieldWidth);
    return false;
  }
  if (disk && (out.back() == '/' || base_of(out) == "." || base_of(out) == "..")) {
    // TRANSLATORS: the output option or field with its value, the destination's word
    error = _f("{}: names a folder; {} needs the name of the print file", option, d.destination);
    return false;
  }

  const std::string folder = folder_of(out);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno == ENOENT ? _f("{}: the folder {} does not exist", option, folder)
                            : _f("{}: the folder {} cannot be used: {}", option, folder, std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = _f("{}: {} is not a folder", option, folder);
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = _f("{}: the folder {} cannot be written: {}", option, folder, std::strerror(errno));
    return false;
  }

  std::vector<Identity> kept;
  for (const KeptFile& k : keep) {
    struct stat ks {};
    if (!k.path.empty() && ::stat(k.path.c_str(), &ks) == 0) kept.push_back({ks.st_dev, ks.st_ino, k.what});
  }
  if (disk) return check_target(fields.output, out, _("the print file"), kept, error);

  // Exported pages: the index and every name the export may write that is there already.
  if (!check_target(fields.output, out + ".wsy", _("the index file"), kept, error)) return false;
  const std::string base = base_of(out);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_export_name(name, base)) continue;
    const std::string path = folder == "." && out.find('/') == std::string::npos ? name : folder + "/" + name;
    if (!check_target(fields.output, path, _("the exported page"), kept, error)) return false;
  }
  return true;
}

bool check_font(const DeviceChoice& d, std::string& error, const ChoiceFields& fields) {
  if (!d.replace_font) return true;
  if (!encodes_in_cp1252(d.typeface)) {
    error = _f("{} {}: the face holds a character that the typeface field cannot hold "
               "(it takes Windows-1252 text only)", fields.font, d.typeface);
    return false;
  }
  constexpr std::size_t kFaceWidth = 20;
  if (const std::size_t n = utf8_to_cp1252(d.typeface).size(); n > kFaceWidth) {
    error = _f("{} {}: the face has {} characters; the typeface field holds {}", fields.font, d.typeface, n, kFaceWidth);
    return false;
  }
  // The style: the weight in its low twelve bits (0 regular, else 100 to 1000), italic 0x1000,
  // underline 0x2000, strike-out 0x4000.
  constexpr int kFlags = 0x1000 | 0x2000 | 0x4000;
  const int weight = d.font_style & 0xFFF;
  if (d.font_style < 0 || (d.font_style & ~(0xFFF | kFlags)) != 0 || weight > 1000) {
    error = _f("{}: style {} is not a font style (a weight up to 1000, plus 0x1000 italic, "
               "0x2000 underline, 0x4000 strike-out)", fields.font, d.font_style);
    return false;
  }
  return true;
}

}  // namespace

const ChoiceFields& option_fields() {
  static const ChoiceFields fields{"--destination", "--output", "--driver", "--font", "--split"};
  return fields;
}

ChoiceFields dialog_fields() {
  // TRANSLATORS: the device dialog's field labels, as the dialog shows them without the colon.
  return {_("Destination"), _("File"), _("File format"), _("Typeface"), _("One PDF a letter")};
}

std::vector<KeptFile> run_files(const std::string& db, const std::string& trace, const std::string& sql_log) {
  return {{_("the database"), is_server_uri(db) ? std::string() : db},
          {_("the trace file"), trace},
          {_("the statement log"), sql_log}};
}

std::string dialog_driver(std::string_view word) {
  const std::string w = ascii_lowered(trim_ascii_space(word));
  for (const char* name : {"PDF", "PostScript"}) {
    if (w == ascii_lowered(name)) return name;
  }
  return {};
}

bool check_device_choice(DeviceChoice& d, const std::vector<KeptFile>& keep, std::string& error,
                         bool long_print_file, const ChoiceFields& fields) {
  const std::optional<Destination> destination = parse_destination(d.destination);
  if (!destination) {
    // TRANSLATORS: the destination option or field with its value, then the three destination
    // words: to a print file, exporting the pages, to the printer
    error = _f("{} {}: expected {} (print to a file), {} (export the pages as well) or {} (the printer)",
               fields.destination, d.destination, destination_word(Destination::Disk),
               destination_word(Destination::Export), destination_word(Destination::Printer));
    return false;
  }
  d.destination = destination_word(*destination);
  const OutputName names = output_name(*destination);
  const std::string driver = dialog_driver(d.driver);
  if (driver.empty()) {
    error = _f("{} {}: expected PDF or PostScript", fields.driver, d.driver);
    return false;
  }
  d.driver = driver;
  if (!check_font(d, error, fields)) return false;
  if (!d.split.empty()) {
    SplitPattern pattern;
    if (!parse_split_pattern(d.split, pattern, error)) {
      error = fields.split + ": " + error;
      return false;
    }
    if (d.chosen && (names != OutputName::PrintFile || d.driver != "PDF")) {
      // TRANSLATORS: the split option or field, the word of the destination that prints to a
      // file, the destination and driver options or fields
      error = _f("{} writes one PDF a letter: it needs the destination {} ({}) and the format PDF ({})", fields.split,
                 destination_word(Destination::Disk), fields.destination, fields.driver);
      return false;
    }
  }
  if (!d.chosen || names == OutputName::Nothing) return true;
  return check_output(d, names, keep, error, long_print_file, fields);
}

bool make_short_output(const std::string& output, TempFolder& folder, std::string& short_name, std::string& note,
                       std::string& error) {
  const std::string option = fmt::format("--output {}", output);
  char* real = ::realpath(folder_of(output).c_str(), nullptr);
  if (real == nullptr) {
    error = _f("{}: the folder cannot be resolved: {}", option, std::strerror(errno));
    return false;
  }
  const std::string target = real;
  ::free(real);
  // A temporary folder of the process, in the first safe temporary folder whose path leaves
  // room for the short name. Named as the page folder is, a stale one is swept alike.
  const std::string name = base_of(output);
  auto fits = [&name](const std::string& base) {
    return utf8_to_cp1252(fmt::format("{}/{}-{}-XXXXXX/o/{}", base, kTempPrefix, ::getpid(), name)).size() <=
           kOutputFieldWidth;
  };
  const std::string base = choose_temp_base(note, fits);
  if (base.empty()) {
    if (!fits("/tmp")) {
      error = _f("{}: {} characters; the print-to-file field holds {} (give a shorter path, "
                 "for example one relative to the current folder)", option, utf8_to_cp1252(output).size(), kOutputFieldWidth);
    } else {
      error = _f("{}: cannot make a short name for it in {}: {}", option, "/tmp", note);
    }
    note.clear();
    return false;
  }
  std::string why;
  if (!folder.make(base, kTempPrefix, why)) {
    error = _f("{}: cannot make a short name for it in {}: {}", option, base, why);
    return false;
  }
  if (::symlinkat(target.c_str(), folder.fd(), "o") != 0) {
    error = _f("{}: cannot make a short name for it in {}: {}", option, base, std::strerror(errno));
    return false;
  }
  short_name = folder.file("o/" + name);
  return true;
}

}  // namespace koru2
