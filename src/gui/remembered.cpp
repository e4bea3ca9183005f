// The dialog's memory as lines of "key=value" (UTF-8; a line break or a backslash in a value
// written as \n, \r, \\), read through a descriptor that is checked before it is read.
#include "gui/remembered.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files/unique_fd.h"
#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

// Names both the final file and, with a leading dot and a random ending, the temporary one that
// write_remembered renames over it.
constexpr const char* kFileName = "device-dialog";  // not a message
// 1 MiB (1048576 bytes). The limit holds for reading only: read_remembered tests the reported size
// first and the bytes really read afterwards.
constexpr std::size_t kMostBytes = 1 << 20;

// Why a file or folder of this status is not the user's to trust; empty when it is.
std::string untrusted(const struct stat& st, bool folder) {
  const uid_t me = ::geteuid();
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return folder ? _("not a folder") : _("not a regular file");
  if (st.st_uid != me && st.st_uid != 0) return _f("owned by another user (uid {})", st.st_uid);
  // In a sticky folder (mode 1777, say) other users may add entries but not rename or delete the
  // user's, so its write bits are not held against it. The owner test above still applies.
  if (folder && (st.st_mode & S_ISVTX) != 0) return {};
  if ((st.st_mode & S_IWOTH) != 0) return _("writable by every user");
  if ((st.st_mode & S_IWGRP) != 0) return _("writable by its group");
  return {};
}

// The backslash is doubled too, so that a value holding a backslash followed by an n does not come
// back as a line break. The result never contains a raw line break, which read_remembered relies
// on to split lines.
std::string escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes escaped in one pass. Both characters of a pair are consumed together, so two backslashes
// and an n give one backslash and an n. An unknown pair yields its second character, and a lone
// backslash at the end stays.
std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

template <typename Number>
bool number_of(std::string_view text, Number& number) {
  // The number must fill the whole text: "12" is taken, while "12x", " 12", "+12", an empty text
  // and a value too large for the type are refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc() && end == text.data() + text.size();
}

// "SIZE MODIFIED PATH"
bool written_of(std::string_view value, WrittenFile& file) {
  // Only the first two blanks separate, so the path may contain more: "120 5 /a b" gives size 120,
  // time 5 and path "/a b". After a false return `file` may be partly filled, and the caller drops
  // it.
  const auto first = value.find(' ');
  if (first == std::string_view::npos) return false;
  const auto second = value.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  if (!number_of(value.substr(0, first), file.size) || !number_of(value.substr(first + 1, second - first - 1), file.modified_ns))
    return false;
  file.path = unescaped(value.substr(second + 1));
  return !file.path.empty() && file.path.front() == '/';
}

// The first '=' ends the key, so a value may contain others. Unknown keys are passed over, and
// when a single-valued key is repeated the last usable line wins.
void take_line(std::string_view line, Remembered& r) {
  const auto eq = line.find('=');
  if (line.empty() || line.front() == '#' || eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
  if (key == "destination") r.destination = unescaped(value);
  else if (key == "file") r.file = unescaped(value);
  else if (key == "driver") r.driver = unescaped(value);
  else if (key == "printer") r.printer = unescaped(value);
  else if (key == "split") r.split = unescaped(value);
  else if (key == "copies") {
    int copies = 0;
    // A count outside 1 to 999 leaves the earlier one standing, so 0 or 1000 does not reset it.
    if (number_of(value, copies) && copies >= 1 && copies <= 999) r.copies = copies;
  } else if (key == "written") {
    WrittenFile file;
    // Going through remember_written applies the same rules as at run time: one entry per path,
    // the later line winning, and the oldest dropped beyond the limit. File order thus becomes
    // list order.
    if (written_of(value, file)) remember_written(r, file);
  }
}

// Empty values get no line, which reads back as nothing remembered. Each line must end in a line
// break, since the reader drops an unfinished last line, and `written` lines keep the list's order
// because the newest must stay last.
std::string text_of(const Remembered& r) {
  std::string text = "# koru2: the device dialog's last choice and the files its runs wrote\n";  // not a message
  if (!r.destination.empty()) text += "destination=" + escaped(r.destination) + "\n";
  if (!r.file.empty()) text += "file=" + escaped(r.file) + "\n";
  if (!r.driver.empty()) text += "driver=" + escaped(r.driver) + "\n";
  if (r.copies > 0) text += "copies=" + std::to_string(r.copies) + "\n";
  if (!r.printer.empty()) text += "printer=" + escaped(r.printer) + "\n";
  if (!r.split.empty()) text += "split=" + escaped(r.split) + "\n";
  for (const WrittenFile& f : r.written) {
    text += "written=" + std::to_string(f.size) + " " + std::to_string(f.modified_ns) + " " + escaped(f.path) + "\n";
  }
  return text;
}

// Makes each missing folder of `path` for the user alone.
bool make_folders(const std::string& path, std::string& why) {
  // The search starts at 1 to skip the root's slash. For "/home/u/x" it makes "/home", "/home/u"
  // and then the whole path, which is the turn that finds no further slash and returns.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    // A part that exists is accepted with its mode unchanged; whether the last one is a folder fit
    // for use is left to the checks in write_remembered.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = _f("cannot make the folder {}: {}", part, std::strerror(errno));
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An empty or relative value falls through to HOME, so the result never depends on the working
  // directory.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/koru2";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/koru2";
  return {};
}

Remembered read_remembered(const std::string& folder, std::string& why) {
  why.clear();
  Remembered r;
  if (folder.empty()) return r;
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return r;  // nothing remembered yet
  // Opened relative to `dir`, so the file comes from the very folder whose status is checked
  // below. O_NOFOLLOW refuses a symbolic link in the file's place, and O_NONBLOCK keeps a named
  // pipe there from blocking the open before its type can be tested.
  const UniqueFd fd(::openat(dir.get(), kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno != ENOENT) why = _f("{}/{} is not read: {}", folder, kFileName, std::strerror(errno));
    return r;
  }
  struct stat dir_st {}, st {};
  // Both statuses are taken from the open descriptors, so they describe what will be read even if
  // the names are changed meanwhile.
  if (::fstat(dir.get(), &dir_st) != 0 || ::fstat(fd.get(), &st) != 0) return r;
  std::string problem = untrusted(dir_st, true);
  if (problem.empty()) problem = untrusted(st, false);
  if (problem.empty() && static_cast<std::size_t>(st.st_size) > kMostBytes) problem = _("too large");
  if (!problem.empty()) {
    // TRANSLATORS: the remembered choices' file, then why it is not read
    why = _f("{}/{} is not read: {}", folder, kFileName, problem);
    return r;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The file may grow after its size was checked, so the limit is tested again here. As the test
    // precedes the append, `text` can exceed it by at most one buffer. A read error also ends the
    // loop, and the complete lines gathered so far are still used.
    if (n <= 0 || text.size() > kMostBytes) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // A last line without its end was cut short: it is not taken.
    if (end == std::string_view::npos) break;
    take_line(rest.substr(0, end), r);
    rest.remove_prefix(end + 1);
  }
  return r;
}

bool write_remembered(const std::string& folder, const Remembered& remembered, std::string& why) {
  if (folder.empty()) {
    why = _("no folder for the remembered choices (neither XDG_STATE_HOME nor HOME is set)");
    return false;
  }
  if (!make_folders(folder, why)) return false;
  // Unlike the reading side, this refuses a folder path whose last part is a symbolic link.
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat dir_st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &dir_st) != 0) {
    why = _f("cannot open the folder {}: {}", folder, std::strerror(errno));
    return false;
  }
  if (const std::string problem = untrusted(dir_st, true); !problem.empty()) {
    why = _f("the folder {} is not used: {}", folder, problem);
    return false;
  }
  // mkostemp replaces the six X in place, so afterwards `temporary` holds the real name. It lies
  // in the target's own folder because rename can replace a file in one step only within one file
  // system.
  std::string temporary = folder + "/." + kFileName + "-XXXXXX";
  const UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    why = _f("cannot write in {}: {}", folder, std::strerror(errno));
    return false;
  }
  const std::string text = text_of(remembered);
  bool ok = ::fchmod(fd.get(), 0600) == 0;
  // write may take only part of the text, so `done` moves on by what was accepted; an interrupted
  // call is simply repeated.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file. Once a step has failed, the && chain skips the rest and the old file stays.
  ok = ok && ::fsync(fd.get()) == 0;
  const std::string target = folder + "/" + kFileName;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    // The message is built before unlink, which may change errno.
    why = _f("cannot write {}: {}", target, std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

WrittenFile file_as_it_is(const std::string& path) {
  WrittenFile f;
  f.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return f;
  f.size = static_cast<std::int64_t>(st.st_size);
  // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
  f.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return f;
}

// A renewed file moves to the end, so age counts from its last writing. Paths are compared as
// plain text. `file` must not refer to an element of the list itself, as the erase would shift or
// destroy it.
void remember_written(Remembered& remembered, const WrittenFile& file) {
  auto& list = remembered.written;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const WrittenFile& f) { return f.path == file.path; }),
             list.end());
  list.push_back(file);
  // With 65 entries, end minus 64 is the second one, so just the oldest goes.
  if (list.size() > kWrittenFilesKept) list.erase(list.begin(), list.end() - kWrittenFilesKept);
}

bool foreign_file(const Remembered& remembered, const std::string& path) {
  const WrittenFile now = file_as_it_is(path);
  if (now.size < 0) return false;
  // Path, size and time must all match, so a file rewritten at the same length still counts as
  // foreign once its time differs.
  return std::find(remembered.written.begin(), remembered.written.end(), now) == remembered.written.end();
}

}  // namespace koru2::gui
