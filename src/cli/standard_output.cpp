// The letters printed to standard output.
#include "cli/standard_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/status.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// Writes all of `size` bytes; false on an error (a closed pipe among them).
bool write_all(int fd, const char* data, std::size_t size) {
  // A pipe may take fewer bytes than asked, so the loop goes on from where the last write ended.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Covers a run that never reached finish, and a begin that failed halfway; the folder is removed
// in every case.
StandardOutput::~StandardOutput() {
  if (saved_stdout_ >= 0) {
    std::cout.flush();
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool StandardOutput::begin(const std::string& extension, std::string& error) {
  std::error_code ec;
  // The folder is made with mode 0700, so that no other user can replace the file in it.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "koru2-out-XXXXXX").string();
  // mkdtemp writes the real name over the X's in `pattern`, so folder_ is set only after it
  // succeeds.
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    error = _f("--output -: cannot make a temporary folder for the print file: {}",
               ec ? ec.message() : std::strerror(errno));
    return false;
  }
  folder_ = pattern;
  file_ = folder_ + "/cartas" + extension;
  std::cout.flush();
  // The copy gets a descriptor of 3 or above, clear of the standard ones, and is closed in any
  // program started by exec.
  saved_stdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stdout_ < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    error = _f("--output -: cannot set standard output aside: {}", std::strerror(errno));
    return false;
  }
  return true;
}

int StandardOutput::finish(int status) {
  // Flushed while standard output still leads to standard error, or buffered lines would land in
  // front of the letters.
  std::cout.flush();
  const int out = saved_stdout_;
  ::dup2(out, STDOUT_FILENO);
  ::close(out);
  // Keeps the destructor from restoring and closing the descriptor a second time.
  saved_stdout_ = -1;
  if (status != kExitCompleted) return status;
  const int in = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error_line(_f("--output -: cannot read the print file: {}", std::strerror(errno)));
    return kExitFailed;
  }
  char buffer[1 << 16];
  ssize_t n = 0;
  bool written = true;
  // An interrupted read enters the body with n below 0, writes nothing and is tried again.
  while (written && ((n = ::read(in, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) written = write_all(STDOUT_FILENO, buffer, static_cast<std::size_t>(n));
  }
  const int read_errno = errno;
  ::close(in);
  // Part of the file may already have gone out by now; the exit status tells the caller that it is
  // incomplete.
  if (!written || n < 0) {
    error_line(written ? _f("--output -: cannot read the print file: {}", std::strerror(read_errno))
                       : _f("standard output cannot be written: {}", std::strerror(errno)));
    return kExitFailed;
  }
  return status;
}

}  // namespace koru2::cli
