// One PDF a letter, and the index of them. The names come from the employees' records, so
// they are made fit for any file system and can never leave the pattern's folder: what a
// record holds only ever becomes part of one file name in that folder.
#include "apphost/split_print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>

#include "platform/files/sha256.h"
#include "platform/files/stop_request.h"
#include "platform/files/temp_folder.h"
#include "platform/files/unique_fd.h"
#include "platform/render/output.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

constexpr std::size_t kMaxNameBytes = 180;  // room left for a temporary name's suffix under 255
constexpr std::size_t kMaxExtensionBytes = 16;

enum class Field { Code, Surnames, Names, Number };
struct FieldName {
  std::string_view text;
  Field field;
};
constexpr FieldName kFields[] = {
    {"{codigo}", Field::Code}, {"{apellidos}", Field::Surnames}, {"{nombres}", Field::Names}, {"{n}", Field::Number}};

// The length of the UTF-8 sequence that starts at `s[i]`, 0 when it is not a valid one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Every character a file system or a shell would take for something else, and every control
// character (C0, DEL and C1), becomes '_'; runs of blanks become one. UTF-8 in and out; a byte
// that is no UTF-8 becomes '_' too.
std::string fit_characters(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequence_length(s, i);
    if (n == 0) {
      out += '_';
      ++i;
      continue;
    }
    const std::string_view c = s.substr(i, n);
    i += n;
    const auto b = static_cast<unsigned char>(c[0]);
    const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(c[1]) < 0xA0;
    if (n == 1 && (b < 0x20 || b == 0x7F || std::strchr("/\\:*?\"<>|", b) != nullptr)) {
      out += '_';
    } else if (c1) {
      out += '_';
    } else if (c == " " || c == "\xC2\xA0") {  // a blank, or a no-break space
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The name's letters in one case, Latin-1's accented capitals included, for comparing names
// as a file system that ignores letter case does.
std::string folded(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto& c = out[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < out.size()) {
      auto& next = out[i + 1];
      const auto u = static_cast<unsigned char>(next);
      if (u >= 0x80 && u <= 0x9E && u != 0x97) next = static_cast<char>(u + 0x20);
      ++i;
    }
  }
  return out;
}

// Cuts `s` to at most `bytes`, never inside a character.
std::string_view cut(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// The stem and the extension ("x.pdf" -> "x", ".pdf").
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot > kMaxExtensionBytes) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

bool reserved_stem(std::string_view stem) {
  const std::string s = folded(stem.substr(0, stem.find('.')));
  static constexpr std::string_view kReserved[] = {"con", "prn", "aux", "nul"};
  for (std::string_view r : kReserved)
    if (trim_blanks(s) == r) return true;
  return s.size() == 4 && (s.starts_with("com") || s.starts_with("lpt")) && s[3] >= '1' && s[3] <= '9';
}

// The stem of at most what leaves room for the extension, with no blank or dot at its end.
std::string capped(std::string_view stem, std::string_view extension) {
  std::string_view s = cut(stem, kMaxNameBytes - extension.size());
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.remove_suffix(1);
  return std::string(s) + std::string(extension);
}

// A CSV field: quoted when it holds a comma, a quote, a line end or blanks at its ends.
std::string csv_field(std::string_view s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// A small file written under a temporary name in its folder and renamed onto its name when
// complete.
bool write_whole(const std::string& path, const std::string& bytes, std::string& why) {
  static std::atomic<unsigned> serial{0};
  const std::string temp = path + ".part-" + std::to_string(::getpid()) + "-i" + std::to_string(++serial);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const int remembered = remember_temporary(temp);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (at < bytes.size()) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && ::rename(temp.c_str(), path.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) ::unlink(temp.c_str());
  forget_temporary(remembered);
  return why.empty();
}

// The SHA-256 of a letter in the stage, read through the stage's folder.
std::string staged_digest(const std::string& path) {
  const UniqueFd fd(open_at_path(path, O_RDONLY | O_CLOEXEC));
  std::string bytes;
  char buffer[1 << 15];
  for (ssize_t n = 0; fd.get() >= 0 && ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  return sha256_hex(bytes);
}

// A cell of the index from a record's value. A spreadsheet takes a cell that begins with
// = + - or @ (or a tab or a carriage return) for a formula, which a record must never be:
// such a value is written as text, behind an apostrophe.
std::string index_field(std::string_view cp1252) {
  const std::string value = cp1252_to_utf8(cp1252);
  if (!value.empty() && std::strchr("=+-@\t\r", value.front()) != nullptr) return csv_field("'" + value);
  return csv_field(value);
}

// Whether a letter may go to `path`: nothing is there, or a regular file (a link is not
// followed, so a planted one cannot redirect the letter).
bool replaceable(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

std::string not_replaced(const std::string& path, const PrintBookmark& letter) {
  // TRANSLATORS: the file, then the letter's employee
  return _f("{}: not a regular file, so it is not replaced; the letter of {} was not written", path,
            cp1252_to_utf8(letter.title));
}

// The hidden folder a run writes its letters into before they go to their names:
// "<kStagePrefix>-<pid>-XXXXXX" in the pattern's folder. Making one removes the stages of runs
// whose process is gone (killed before they could remove them).
constexpr const char* kStagePrefix = ".koru2-cartas";

}  // namespace

bool parse_split_pattern(std::string_view pattern, SplitPattern& parsed, std::string& error) {
  const std::string shown(pattern);
  if (pattern.empty()) {
    error = _("the one-PDF-a-letter pattern is empty");
    return false;
  }
  const std::size_t slash = pattern.rfind('/');
  parsed.folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(pattern.substr(0, slash));
  parsed.name = std::string(slash == std::string_view::npos ? pattern : pattern.substr(slash + 1));
  if (parsed.name.empty() || parsed.name == "." || parsed.name == "..") {
    error = _f("the pattern \"{}\" names no file after its folder", shown);
    return false;
  }
  for (const FieldName& f : kFields) {
    if (slash != std::string_view::npos && pattern.substr(0, slash).find(f.text) != std::string_view::npos) {
      // TRANSLATORS: the pattern, then the field ({codigo}, ...)
      error = _f("the pattern \"{}\": the field {} may only be in the file's name, not in its folder", shown, f.text);
      return false;
    }
  }
  for (std::size_t at = 0; (at = parsed.name.find('{', at)) != std::string::npos;) {
    const FieldName* known = nullptr;
    for (const FieldName& f : kFields)
      if (std::string_view(parsed.name).substr(at).starts_with(f.text)) known = &f;
    if (known == nullptr) {
      const std::size_t close = parsed.name.find('}', at);
      const std::string word = parsed.name.substr(at, close == std::string::npos ? std::string::npos : close - at + 1);
      // TRANSLATORS: the pattern, then what it holds in braces; the field names stay as they are
      error = _f("the pattern \"{}\": unknown field {} (the fields are {{codigo}}, {{apellidos}}, {{nombres}} and {{n}})",
                 shown, word);
      return false;
    }
    at += known->text.size();
  }
  return true;
}

std::string file_name_part(std::string_view cp1252) {
  return std::string(trim_blanks(fit_characters(cp1252_to_utf8(cp1252))));
}

std::vector<std::string> split_file_names(const SplitPattern& pattern, const std::vector<PrintBookmark>& letters) {
  std::vector<std::string> names;
  std::set<std::string> taken = {folded(kSplitIndexName)};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const PrintBookmark& letter = letters[i];
    std::string raw;
    const std::string& p = pattern.name;
    for (std::size_t at = 0; at < p.size();) {
      const FieldName* field = nullptr;
      for (const FieldName& f : kFields)
        if (std::string_view(p).substr(at).starts_with(f.text)) field = &f;
      if (field == nullptr) {
        raw += p[at++];
        continue;
      }
      at += field->text.size();
      switch (field->field) {
        case Field::Code: raw += file_name_part(letter.code); break;
        case Field::Surnames: raw += file_name_part(letter.surnames); break;
        case Field::Names: raw += file_name_part(letter.names); break;
        case Field::Number: raw += std::to_string(i + 1); break;
      }
    }
    // The whole name: no leading dot (a hidden file, or "." and ".."), no blank or dot at its end.
    const std::string fitted = fit_characters(raw);
    auto [stem, extension] = split_extension(std::string(trim_blanks(fitted)));
    stem.erase(0, stem.find_first_not_of(". "));
    // Nor a first character that a spreadsheet reads as a formula in the index or a command
    // as an option.
    if (!stem.empty() && std::strchr("=+-@", stem.front()) != nullptr) stem.front() = '_';
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    if (stem.empty()) stem = "carta-" + std::to_string(i + 1);
    if (reserved_stem(stem)) stem = "_" + stem;
    std::string chosen = capped(stem, extension);
    for (int k = 2; !taken.insert(folded(chosen)).second; ++k)
      chosen = capped(stem, "-" + std::to_string(k) + extension);
    names.push_back(std::move(chosen));
  }
  return names;
}

bool print_split(const std::vector<std::string>& pages, const PrintDocument& document, const SplitPattern& pattern,
                 int copies, PrintReceipt& done, std::string& error) {
  error.clear();
  std::error_code ec;
  std::filesystem::create_directories(pattern.folder, ec);
  if (!std::filesystem::is_directory(pattern.folder)) {
    error = _f("{}: cannot make the folder for the letters: {}", pattern.folder,
               ec ? ec.message() : std::string(std::strerror(ENOTDIR)));
    return false;
  }
  std::vector<PrintBookmark> letters = document.bookmarks;
  if (letters.empty()) letters.push_back({});  // pages without letters: one file of them all
  const std::vector<std::string> names = split_file_names(pattern, letters);
  const std::string prefix = pattern.folder == "/" ? "/" : pattern.folder + "/";
  // Every letter is written into a hidden folder of the run's own first; only when all are
  // written are they moved to their names, so that a stop leaves the folder as it was, the
  // earlier files and their index with them.
  TempFolder stage;
  std::string why;
  if (!stage.make(pattern.folder, kStagePrefix, why)) {
    error = _f("{}: cannot write the letters there: {}", pattern.folder, why);
    return false;
  }

  struct Staged {
    std::size_t letter;
    std::string path;  // in the stage
    long long pages;
  };
  std::vector<Staged> staged;
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const PrintBookmark& letter = letters[i];
    const std::size_t first = i == 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(std::max(letter.page, 0)), pages.size());
    std::size_t end = i + 1 < letters.size() ? static_cast<std::size_t>(std::max(letters[i + 1].page, 0)) : pages.size();
    end = std::min(std::max(end, first + 1), pages.size());  // a page two letters share goes into both
    if (first >= end) continue;
    const std::string path = prefix + names[i];
    if (!replaceable(path)) {
      failures.push_back(not_replaced(path, letter));
      continue;
    }
    PrintDocument doc = document;
    doc.title = "Carta de vacaciones \x97 " + letter.surnames + (letter.names.empty() ? "" : " " + letter.names);
    doc.bookmarks = {letter};
    doc.bookmarks.front().page = 0;
    const std::vector<std::string> part(pages.begin() + static_cast<std::ptrdiff_t>(first),
                                        pages.begin() + static_cast<std::ptrdiff_t>(end));
    const std::string in_stage = stage.path() + "/" + names[i];
    if (!play_queued_pages(part, OutputFormat::Pdf, in_stage, copies, why, doc)) {
      if (stop_asked()) {
        error = _("the print was stopped");
        return false;
      }
      // The line names the letter's own file, not the stage's.
      if (why.starts_with(in_stage)) why.replace(0, in_stage.size(), path);
      failures.push_back(why);
      continue;
    }
    staged.push_back({i, in_stage, static_cast<long long>(end - first) * copies});
  }
  if (stop_asked()) {
    error = _("the print was stopped");
    return false;
  }

  // The letters to their names: the earlier index goes first, so that no index ever lists
  // files that are not the ones it describes.
  const std::string index_path = prefix + kSplitIndexName;
  if (struct stat st {}; ::lstat(index_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(index_path.c_str());
  std::vector<std::string> written;
  std::string index = "codigo,apellidos,nombres,archivo,paginas,sha256\n";
  for (const Staged& s : staged) {
    const PrintBookmark& letter = letters[s.letter];
    const std::string path = prefix + names[s.letter];
    const std::string digest = staged_digest(s.path);
    if (!replaceable(path)) {
      failures.push_back(not_replaced(path, letter));
      continue;
    }
    if (rename_at_path(s.path, path) != 0) {
      failures.push_back(_f("{}: cannot write: {}", path, std::strerror(errno)));
      continue;
    }
    written.push_back(path);
    index += index_field(letter.code) + ',' + index_field(letter.surnames) + ',' + index_field(letter.names) + ',' +
             csv_field(names[s.letter]) + ',' + std::to_string(s.pages) + ',' + digest + '\n';
  }
  if (write_whole(index_path, index, why)) {
    done.index = index_path;
  } else {
    failures.push_back(_f("{}: cannot write the index: {}", index_path, why));
  }
  done.files = std::move(written);
  done.name = index_path;
  for (const std::string& f : failures) error += (error.empty() ? "" : "\n") + f;
  return failures.empty();
}

}  // namespace koru2
