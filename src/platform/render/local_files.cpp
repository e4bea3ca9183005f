#include "platform/render/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/files/file_service.h"
#include "platform/files/temp_folder.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render {

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      // 0xC0 and 0xC1 fall through to the rejection: they could only start overlong forms of
      // ASCII.
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its n followers must all remain. A name ending in the lone byte 0xE9 has 1
    // left against n = 2, so it fails here.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused. E0 80 AF, for example,
    // decodes to 0x2F, below 0x800. Two-byte forms need no test, since a 0xC2 lead already gives
    // at least 0x80.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string local_name(std::string_view name) {
  if (is_utf8(name)) return std::string(name);
  return cp1252_to_utf8(name);
}

bool read_regular_file(const std::string& path, std::size_t cap, std::string& out,
                       std::string& why) {
  out.clear();
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer. A page of the run is
  // read relative to its folder held open (a renamed folder cannot hand over another page).
  int fd = open_at_path(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? _("is a folder") : _("is not a regular file");
    ::close(fd);
    return false;
  }
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > cap) {
    why = _("file too large");
    ::close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (out.size() >= cap) break;
      // The file may have grown since fstat; read on up to the cap. A small read finds out
      // first, so that a file of the size fstat gave is not copied into a larger buffer.
      char more[4096];
      const ssize_t extra = ::read(fd, more, sizeof more);
      if (extra < 0) {
        if (errno == EINTR) continue;
        why = std::strerror(errno);
        ::close(fd);
        out.clear();
        return false;
      }
      if (extra == 0) break;
      out.append(more, std::min(static_cast<std::size_t>(extra), cap - out.size()));
      got = out.size();
      if (got >= cap) break;
      out.resize(std::min(cap, out.size() + 65536));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

std::string fault_text(int code) {
  switch (code) {
    case kFileNotFound:
      return _("file not found");
    case kFileAccessDenied:
      return _("access denied");
    case kFileInUse:
      return _("file in use");
    case kFileExists:
      return _("file exists");
    case kFileWriteFault:
      return _("write fault");
    case kFileBadName:
      return _("bad file name");
    default:
      return _f("error {}", code);
  }
}

}  // namespace koru2::render
