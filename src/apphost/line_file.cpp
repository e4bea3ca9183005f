#include "apphost/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/files/file_service.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return _("it is a folder");
  if (S_ISFIFO(mode)) return _("it is a named pipe");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return _("it is a device");
  if (S_ISSOCK(mode)) return _("it is a socket");
  return _("it is not a regular file");
}

}  // namespace

std::string escape_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

LineFile::LineFile(std::string what, std::string path, std::ostream& err)
    : what_(std::move(what)), path_(std::move(path)), err_(err) {}

LineFile::~LineFile() { close(); }

bool LineFile::open() {
  if (fd_ >= 0) return true;
  if (refused_ || path_.empty()) return false;
  auto refuse = [&](const std::string& why) {
    refused_ = true;
    // TRANSLATORS: "trace file" or "statement log", its path, why it cannot be written.
    err_ << "koru2: " << _f("{} {}: {}; the run goes on without it", what_, path_, why) << '\n';  // not a message: the name
    return false;
  };
  // Non-blocking: a named pipe without a reader fails here instead of waiting forever.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(kind_of(st.st_mode));
    return refuse(std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = kind_of(st.st_mode);
    ::close(fd);
    return refuse(why);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

int LineFile::append(std::string_view line) {
  if (path_.empty()) return kFileBadName;
  if (!open()) return kFileAccessDenied;
  auto lose = [&](int e) {
    ++lost_;
    lost_errno_ = e;
    return e == ENOSPC ? kFileWriteFault : kFileOther;
  };
  if (file_fault(FileOp::Write, path_) != 0) return lose(EIO);
  std::string text(line);
  text += '\n';
  // Where the line begins: a line that cannot be written whole is cut off again there.
  const off_t start = ::lseek(fd_, 0, SEEK_END);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t w = ::write(fd_, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = w < 0 ? errno : EIO;
      if (start >= 0 && left != text.size()) {
        if (::ftruncate(fd_, start) != 0) {
          // The half line stays; nothing more can be done about it.
        }
      }
      return lose(e);
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return 0;
}

void LineFile::close() {
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR) {
      // Data already written stays; a failing close says nothing about the lines written.
    }
    fd_ = -1;
  }
  if (lost_ > 0) {
    err_ << "koru2: "  // not a message: the name
         << _n("{} {}: {} line lost ({})", "{} {}: {} lines lost ({})", static_cast<unsigned long>(lost_), what_, path_,
               lost_, std::strerror(lost_errno_))
         << '\n';
  }
  lost_ = 0;
  refused_ = false;
}

}  // namespace koru2
