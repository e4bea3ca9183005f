// Finding the configuration file and deciding whether to trust it. A file found by its usual
// name (./koru2.toml, the user's own koru2.toml) is read only when it is the user's: a regular
// file, not a link, owned by the user or root, writable by nobody else, in a folder that is
// likewise the user's (or sticky, where nobody can replace another's file). Everything is
// checked on the opened descriptor, so the file cannot be swapped between check and read.
#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "cli/shown_text.h"
#include "platform/files/unique_fd.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// Larger than this, a file is not a configuration file.
constexpr std::size_t kMostConfigBytes = 1 << 20;

std::string user_name(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? fmt::format("{} (uid {})", pw->pw_name, uid) : fmt::format("uid {}", uid);
}

// Why a file of this status is not the user's; empty when it is.
std::string why_untrusted_file(const struct stat& st) {
  const uid_t me = ::geteuid();
  if (!S_ISREG(st.st_mode)) return _("not a regular file");
  if (st.st_uid != me && st.st_uid != 0) {
    return me == 0 ? _f("owned by {}, not by root", user_name(st.st_uid))
                   : _f("owned by {}, not by you ({}) or root", user_name(st.st_uid), user_name(me));
  }
  if ((st.st_mode & S_IWOTH) != 0) return _("writable by every user");
  if ((st.st_mode & S_IWGRP) != 0) return _("writable by its group");
  return {};
}

// Why the folder of a file is not the user's: another may replace the file in it.
std::string why_untrusted_folder(const struct stat& st) {
  const uid_t me = ::geteuid();
  if (st.st_uid != me && st.st_uid != 0) {
    return me == 0 ? _f("its folder is owned by {}, not by root", user_name(st.st_uid))
                   : _f("its folder is owned by {}, not by you ({}) or root", user_name(st.st_uid), user_name(me));
  }
  if ((st.st_mode & S_ISVTX) != 0) return {};
  if ((st.st_mode & S_IWOTH) != 0) return _("its folder is writable by every user and not sticky");
  if ((st.st_mode & S_IWGRP) != 0) return _("its folder is writable by its group and not sticky");
  return {};
}

// The whole file behind `fd`, or why not.
bool read_all(int fd, std::string& text, std::string& why) {
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMostConfigBytes) {
      why = _("larger than 1 MiB, not a configuration file");
      return false;
    }
  }
}

enum class Found { None, Read, Skipped };

// ./koru2.toml or the user's koru2.toml: `folder` is opened first, the file inside it without
// following a link.
Found read_trusted(const std::string& folder, const std::string& shown_name, ConfigText& out, std::ostream& err) {
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Found::None;
  const UniqueFd fd(::openat(dir.get(), "koru2.toml", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  auto skip = [&](const std::string& why) {
    error_line(err, _f("{} skipped: {} (give it with --config to read it all the same)", shown(shown_name), why));
    return Found::Skipped;
  };
  if (fd.get() < 0) {
    if (errno == ENOENT) return Found::None;
    if (errno == ELOOP) return skip(_("a symbolic link"));
    return skip(std::strerror(errno));
  }
  struct stat st {}, folder_st {};
  if (::fstat(fd.get(), &st) != 0 || ::fstat(dir.get(), &folder_st) != 0) return skip(std::strerror(errno));
  if (std::string why = why_untrusted_file(st); !why.empty()) return skip(why);
  if (std::string why = why_untrusted_folder(folder_st); !why.empty()) return skip(why);
  std::string why;
  if (!read_all(fd.get(), out.text, why)) return skip(why);
  out.file = shown_name;
  return Found::Read;
}

}  // namespace

std::string user_config_folder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return std::string(xdg) + "/koru2";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return std::string(home) + "/.config/koru2";
  return {};
}

std::string find_config_file(const std::string& given, bool named, ConfigText& out, std::ostream& err) {
  out = {};
  if (!named) {
    if (read_trusted(".", "koru2.toml", out, err) == Found::Read) return {};
    const std::string folder = user_config_folder();
    if (!folder.empty()) read_trusted(folder, folder + "/koru2.toml", out, err);
    return {};
  }
  // Named on the command line: the user's choice, wherever it is and whoever owns it, but not
  // a file every user may write.
  const std::string name = shown(given);
  const UniqueFd fd(::open(given.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return _f("--config {}: no such file", name);
    return _f("--config {}: {}", name, std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return _f("--config {}: {}", name, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return _f("--config {}: not a regular file", name);
  if ((st.st_mode & S_IWOTH) != 0) return _f("--config {}: writable by every user, not read (chmod o-w {} to use it)", name, name);
  std::string why;
  if (!read_all(fd.get(), out.text, why)) return _f("--config {}: {}", name, why);
  out.file = given;
  return {};
}

}  // namespace koru2::cli
