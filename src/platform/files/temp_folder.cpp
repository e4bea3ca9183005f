#include "platform/files/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/files/path_parts.h"
#include "platform/files/stop_request.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool queue_can_hold(const std::string& path) { return cp1252_to_utf8(utf8_to_cp1252(path)) == path; }

// The process id in a folder's name "<prefix>-<pid>-XXXXXX" (the six characters mkdtemp
// chose), 0 for any other name.
pid_t folder_pid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name[prefix.size()] != '-') return 0;
  name.remove_prefix(prefix.size() + 1);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name[0] == '0') return 0;
  const std::string_view suffix = name.substr(dash + 1);
  if (suffix.size() != 6) return 0;
  for (char c : suffix) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return 0;
  }
  long long pid = 0;
  const auto r = std::from_chars(name.data(), name.data() + dash, pid);
  if (r.ec != std::errc() || r.ptr != name.data() + dash || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// A run that was killed leaves its folders behind. Before a folder is made, the folders of its
// prefix in `base` whose process no longer exists go: real folders (not links) of this user
// whose process is gone (kill answers ESRCH). A folder of a live process, or one whose owner
// cannot be told, stays; so does every other name. A process of another pid namespace sharing
// the folder would look gone: these folders live only as long as their run, so at worst such
// a run loses its pages and ends as an export or print failure.
void remove_stale_folders(const std::string& base, std::string_view prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const pid_t pid = folder_pid(it->path().filename().string(), prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    struct stat st {};
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;  // what cannot go stays, for a later run to try again
    fs::remove_all(path, ignored);
  }
}

}  // namespace

// As git trusts a folder: the user's own (or root's) and writable by nobody else, or sticky,
// where nobody but an entry's owner may rename or remove it.
std::string unsafe_temp_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return _f("cannot be used: {}", std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return _("is not a folder");
  if (::access(path.c_str(), W_OK | X_OK) != 0) return _f("cannot be written: {}", std::strerror(errno));
  if ((st.st_mode & S_ISVTX) != 0) return {};
  if ((st.st_mode & S_IWOTH) != 0) return _("is writable by others without the sticky bit");
  if ((st.st_mode & S_IWGRP) != 0) return _("is writable by its group without the sticky bit");
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return _("belongs to another user");
  return {};
}

std::string choose_temp_base(std::string& note, const std::function<bool(const std::string&)>& fits) {
  note.clear();
  struct Candidate {
    std::string named;  // as the line names it: "TMPDIR /x", "/tmp"
    std::string path;
  };
  std::vector<Candidate> candidates;
  auto add_variable = [&candidates](const char* variable) {
    const char* value = std::getenv(variable);
    if (value && value[0] != '\0') candidates.push_back({fmt::format("{} {}", variable, value), without_trailing_slashes(value)});
  };
  // A TMPDIR the user set comes first; without one, /tmp as always.
  add_variable("TMPDIR");
  const bool tmpdir = !candidates.empty();
  if (!tmpdir) candidates.push_back({"/tmp", "/tmp"});
  add_variable("XDG_RUNTIME_DIR");
  if (tmpdir) candidates.push_back({"/tmp", "/tmp"});

  std::string first;  // why the first candidate was passed over
  for (const Candidate& c : candidates) {
    std::string why;
    if (c.path[0] != '/') {
      why = _("is not an absolute path");
    } else if (!queue_can_hold(c.path)) {
      why = _("holds characters that the page list cannot hold (Windows-1252 only)");
    } else if (why = unsafe_temp_reason(c.path); why.empty() && fits && !fits(c.path)) {
      why = _("is too long for the short name of the print file");
    }
    if (why.empty()) {
      if (!first.empty()) note = _f("{}; temporary files go to {} instead", first, c.path);
      return c.path;
    }
    if (first.empty()) first = c.named + " " + why;
  }
  note = _f("{}; no other folder for temporary files will do either", first);
  return {};
}

TempFolder::~TempFolder() { remove(); }

bool TempFolder::make(const std::string& base, std::string_view prefix, std::string& error) {
  remove();
  remove_stale_folders(base, prefix);
  std::string pattern = fmt::format("{}/{}-{}-XXXXXX", without_trailing_slashes(base), prefix, ::getpid());
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // The folder just made is ours, mode 0700: anything else is a folder put in its place.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    error = fd < 0 ? std::strerror(errno) : _("the folder made was replaced");
    if (fd >= 0) ::close(fd);
    else ::rmdir(pattern.c_str());
    return false;
  }
  path_ = std::move(pattern);
  fd_ = fd;
  remembered_ = remember_temporary(path_, fd_);
  return true;
}

void TempFolder::remove() {
  if (fd_ < 0) return;
  forget_temporary(remembered_);
  remove_folder_at(fd_, path_);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

AtPath at_path(const std::string& path) {
  std::size_t length = 0;
  const int dir = temporary_folder_of(path, length);
  if (dir >= 0) return {dir, path.substr(length + 1), true};
  return {AT_FDCWD, path, false};
}

int open_at_path(const std::string& path, int flags, mode_t mode) {
  const AtPath at = at_path(path);
  return ::openat(at.dir, at.name.c_str(), flags | (at.temporary ? O_NOFOLLOW : 0), mode);
}

int unlink_at_path(const std::string& path) {
  const AtPath at = at_path(path);
  return ::unlinkat(at.dir, at.name.c_str(), 0);
}

int rename_at_path(const std::string& from, const std::string& to) {
  const AtPath a = at_path(from), b = at_path(to);
  return ::renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str());
}

namespace {

// Removes what the folder open as `dir` holds, folders inside it too (never through a link).
void empty_folder(int dir, int depth) noexcept {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR || depth >= 16) continue;
    const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    empty_folder(inner, depth + 1);
    ::close(inner);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void remove_folder_at(int dir, const std::string& path) noexcept {
  empty_folder(dir, 0);
  // The name goes only while it still names this folder: a folder put in its place stays.
  struct stat held {}, named {};
  if (::fstat(dir, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino)
    ::rmdir(path.c_str());
}

}  // namespace koru2
