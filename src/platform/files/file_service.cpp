#include "platform/files/file_service.h"
#include "platform/files/unique_fd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/path_parts.h"
#include "platform/files/stop_request.h"
#include "platform/files/temp_folder.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "platform/voice/voice.h"

namespace koru2 {
namespace {

std::atomic<FileFaultHook> g_hook{nullptr};
std::atomic<void*> g_context{nullptr};

int error_of(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kFileAccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return kFileExists;
    case ENOSPC:
    case EIO:
    case EDQUOT:
    case EFBIG:
      return kFileWriteFault;
    case EWOULDBLOCK:
    case ETXTBSY:
      return kFileInUse;
    case ENAMETOOLONG:
    case EILSEQ:
      return kFileBadName;
    default:
      return kFileOther;
  }
}

// The file system name of a Windows-1252 name. Trailing blanks are dropped, as fixed-width
// variables carry them and the names they hold never end in one; an empty name or one holding
// a zero byte is refused.
bool system_name(std::string_view name, std::string& out) {
  name = rtrim(name);
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  out = cp1252_to_utf8(name);
  return true;
}

// Opens without ever blocking (a named pipe would wait for a writer) and keeps only regular
// files; the descriptor is blocking again on return.
UniqueFd open_regular(const std::string& path, int flags, int& error) {
  UniqueFd fd(open_at_path(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    error = error_of(errno);
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = error_of(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {  // a folder, a pipe, a device
    error = kFileAccessDenied;
    return {};
  }
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
    error = error_of(errno);
    return {};
  }
  return fd;
}

bool write_all(int fd, const char* p, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = error_of(errno);
      return false;
    }
    if (w == 0) {
      error = kFileWriteFault;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The file system name a finished copy is renamed onto, or false (error set) when what is
// there must not be replaced.
bool rename_target(const std::string& dst, std::string& target, int& error) {
  std::string what;
  if (replaceable_target(dst, target, what)) return true;
  error = kFileAccessDenied;
  return false;
}

// A held name is a lock file beside it, ".NAME.lock", opened without following a link and
// locked with flock: the lock goes when its holder ends, even when it dies, and only a user who
// may write in the folder can make the file, so no other user can hold an export of a private
// folder. The holder removes the file when it lets go; a waiter that then holds a file no
// longer in the folder starts again. A lock file of another user is theirs: it is reported at
// once, by the user's name, never waited for.
std::string lock_file_of(const std::string& path) { return folder_of(path) + "/." + base_of(path) + ".lock"; }

std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry {}, *found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return fmt::format("{} (uid {})", found->pw_name, uid);
  return fmt::format("uid {}", uid);
}

enum class Hold { Held, Busy, Elsewhere, Nothing };

// Tries once. Held: `fd` holds the lock. Busy: another run of this user holds it. Elsewhere:
// another user holds it, or something other than a lock file is there (`who` says which).
// Nothing: the folder cannot be used (there is nothing to hold against).
Hold try_hold(const std::string& lock, UniqueFd& fd, std::string& who) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd file(::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file) {
      const int error = errno;
      struct stat st {};
      if (::lstat(lock.c_str(), &st) != 0) return Hold::Nothing;  // a folder the run cannot write
      if (S_ISLNK(st.st_mode) || error == ELOOP) {
        who = _f("a link of {} stands in its place", user_name(st.st_uid));
        return Hold::Elsewhere;
      }
      who = _f("it belongs to {}", user_name(st.st_uid));
      return Hold::Elsewhere;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return Hold::Nothing;
    if (!S_ISREG(st.st_mode)) {
      who = _("something other than a file stands in its place");
      return Hold::Elsewhere;
    }
    const bool ours = st.st_uid == ::geteuid();
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return Hold::Nothing;
      if (ours) return Hold::Busy;
      who = _f("it is held by {}", user_name(st.st_uid));
      return Hold::Elsewhere;
    }
    struct stat named {};
    const bool current = ::lstat(lock.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
    if (!current) continue;  // its holder let go and removed it meanwhile
    if (!ours) {
      // Another user's file left by a run that ended without removing it: it goes when the
      // folder lets this user remove it; otherwise it is theirs.
      if (::unlink(lock.c_str()) == 0) continue;
      who = _f("it belongs to {}", user_name(st.st_uid));
      return Hold::Elsewhere;
    }
    fd = std::move(file);
    return Hold::Held;
  }
  return Hold::Nothing;
}

class PosixFileService final : public FileService, public PageExport {
 public:
  PosixFileService(std::ostream* notices, int lock_wait_seconds)
      : notices_(notices), lock_wait_(lock_wait_seconds < 0 ? 0 : lock_wait_seconds) {}
  ~PosixFileService() override {
    close();
    unlock_name();
  }

  bool lock_name(std::string_view name) override {
    unlock_name();
    holder_.clear();
    std::string path;
    if (!system_name(name, path)) return true;
    const std::string lock = lock_file_of(path);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(lock_wait_);
    bool said = false;
    for (;;) {
      switch (try_hold(lock, held_, holder_)) {
        case Hold::Held:
          held_path_ = lock;
          return true;
        case Hold::Nothing:
          return true;  // no folder to hold it in: nothing to hold against
        case Hold::Elsewhere:
          holder_ = _f("the lock file {}: {}", lock, holder_);
          return false;
        case Hold::Busy:
          break;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      if (!said && notices_) {
        *notices_ << "koru2: " << _f("another run is writing {}; waiting for it to finish (at most {} s)", path, lock_wait_)
                 << "\n";
        notices_->flush();
      }
      said = true;
      // A stop asked for meanwhile ends the wait at once.
      for (int slice = 0; slice < 5; ++slice) {
        if (stop_requested() != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  void unlock_name() override {
    if (!held_) return;
    // Removed while still held: a waiter that opened it sees it gone and starts again.
    ::unlink(held_path_.c_str());
    held_.reset();
    held_path_.clear();
  }
  const std::string& holder() const { return holder_; }

  bool exists(std::string_view name) override {
    std::string path;
    if (!system_name(name, path)) return fail(kFileBadName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(error_of(errno));
    if (!S_ISREG(st.st_mode)) return fail(kFileNotFound);
    return ok();
  }

  // Share modes through advisory whole-file locks: both modes take an exclusive lock, so a
  // second open in either mode fails with kFileInUse while the first holds the file, whereas a
  // reader that takes no lock can still read. Deny-write needs no finer lock because every
  // writer of these files goes through this service.
  bool open(std::string_view name, ShareMode mode) override {
    close();
    if (const int f = file_fault(FileOp::Open, name)) return fail(f);
    std::string path;
    if (!system_name(name, path)) return fail(kFileBadName);
    int error = 0;
    UniqueFd fd = open_regular(path, mode == ShareMode::ReadOnlyExclusive ? O_RDONLY : O_RDWR, error);
    if (!fd) return fail(error);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      return fail(errno == EWOULDBLOCK ? kFileInUse : error_of(errno));
    }
    fd_ = std::move(fd);
    mode_ = mode;
    name_ = std::string(name);
    return ok();
  }

  std::int64_t size() override {
    if (!fd_) {
      fail(kFileOther);
      return -1;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
      fail(error_of(errno));
      return -1;
    }
    ok();
    return static_cast<std::int64_t>(st.st_size);
  }

  void close() override {
    fd_.reset();  // closing releases the lock
    name_.clear();
    error_ = kFileOk;
  }

  // Copies into a temporary file beside the destination and renames it onto the final name,
  // so that a failed copy never leaves a partial file under that name. The fault hook sees the
  // destination name, for the copy and again for the rename.
  bool copy(std::string_view from, std::string_view to) override {
    if (const int f = file_fault(FileOp::Copy, to)) return fail(f);
    std::string src, dst;
    if (!system_name(from, src) || !system_name(to, dst)) return fail(kFileBadName);
    return copy_bytes(to, src, dst);
  }

  // A second name for the source's data. A link is made whole at once, so where the
  // destination does not exist it is linked straight to its name; an existing destination is
  // replaced through a temporary link beside it renamed onto it. Where the two cannot share
  // (another file system, no hard links) the bytes are copied. The fault hook's rename step
  // stands for the moment the destination name appears.
  bool copy_unchanging(std::string_view from, std::string_view to) override {
    if (const int f = file_fault(FileOp::Copy, to)) return fail(f);
    std::string src, dst;
    if (!system_name(from, src) || !system_name(to, dst)) return fail(kFileBadName);
    // Anything but a plain file (a link to one included) is copied, with copy()'s errors.
    // A page of the run is named relative to its folder held open.
    const AtPath from_at = at_path(src);
    struct stat st {};
    if (::fstatat(from_at.dir, from_at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return copy_bytes(to, src, dst);
    return link_onto(to, src, dst, from_at);
  }

  // A page of the run's own folder (mode 0700, which no other program can enter) needs no
  // descriptor to be tested: one look at its entry tells whether it is a file with bytes, and
  // no other program can hold it open, so the share lock could never refuse it. The page is
  // then linked under its export name. A name anywhere else takes the plain operations.
  Outcome export_page(std::string_view from, std::string_view to) override {
    close();
    std::string src;
    if (file_fault(FileOp::Open, from) != 0 || !system_name(from, src)) return Outcome::Skipped;
    const AtPath from_at = at_path(src);
    if (!from_at.temporary) return export_page_by_steps(*this, from, to);
    struct stat st {};
    if (::fstatat(from_at.dir, from_at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= 0)
      return Outcome::Skipped;
    return copy_onto(to, [&](const std::string& dst) { return link_onto(to, src, dst, from_at); });
  }

  // The fault hook sees the same steps as for a page's file: Open on the page, then Copy and
  // Rename on the export name.
  Outcome export_held_page(std::string_view from, const std::string& bytes, std::string_view to) override {
    close();
    if (file_fault(FileOp::Open, from) != 0 || bytes.empty()) return Outcome::Skipped;
    return copy_onto(to, [&](const std::string& dst) { return write_onto(to, dst, bytes); });
  }

  // The export name's steps after the page's: the Copy fault, the name, then `put` onto it.
  template <typename Put>
  Outcome copy_onto(std::string_view to, const Put& put) {
    std::string dst;
    if (const int f = file_fault(FileOp::Copy, to)) {
      fail(f);
      return Outcome::Failed;
    }
    if (!system_name(to, dst)) {
      fail(kFileBadName);
      return Outcome::Failed;
    }
    return put(dst) ? Outcome::Copied : Outcome::Failed;
  }
  bool exports_held_pages() const override { return true; }

  // The lines end to end in one write; the fault hook sees each line, as append_line() would.
  bool append_lines(const std::vector<std::string>& lines) override {
    if (!fd_) return fail(kFileOther);
    if (mode_ != ShareMode::ReadWriteDenyWrite) return fail(kFileAccessDenied);
    std::string text;
    int fault = 0;
    for (const std::string& line : lines) {
      if ((fault = file_fault(FileOp::Write, name_)) != 0) break;
      text += line;
      text += "\r\n";
    }
    if (::lseek(fd_.get(), 0, SEEK_END) < 0) return fail(error_of(errno));
    int error = 0;
    if (!write_all(fd_.get(), text.data(), text.size(), error)) return fail(error);
    return fault != 0 ? fail(fault) : ok();
  }

 private:
  // `bytes` as a new file at `dst`, which appears whole at once: written unnamed in its folder
  // and linked to its name, or to a temporary name renamed onto an existing file. Where the
  // file system makes no unnamed files, through a temporary name renamed onto `dst`.
  bool write_onto(std::string_view to, const std::string& dst, const std::string& bytes) {
    if (const int f = file_fault(FileOp::Rename, to)) return fail(f);
    int error = 0;
    const std::string folder = folder_of(dst);
    UniqueFd out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = static_cast<bool>(out);
    std::string temp;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; !out && attempt < 100; ++attempt) {
      temp = folder + "/." + base_of(dst) + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
      out.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
      if (!out && errno != EEXIST) break;
    }
    if (!out) return fail(error_of(errno));
    auto give_up = [&](int why) {
      if (!temp.empty()) ::unlink(temp.c_str());
      return fail(why);
    };
    if (!write_all(out.get(), bytes.data(), bytes.size(), error)) return give_up(error);
    if (unnamed) {
      const std::string self = "/proc/self/fd/" + std::to_string(out.get());
      auto link_to = [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               ::linkat(out.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
      };
      if (link_to(dst)) {
        if (out.close() == 0) return ok();
        error = error_of(errno);
        ::unlink(dst.c_str());
        return fail(error);
      }
      if (errno != EEXIST) return give_up(error_of(errno));
      for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/." + base_of(dst) + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        if (link_to(temp)) break;
        temp.clear();
        if (errno != EEXIST) break;
      }
      if (temp.empty()) return fail(error_of(errno));
    }
    if (out.close() != 0) return give_up(error_of(errno));
    std::string target;
    if (int refused = 0; !rename_target(dst, target, refused)) return give_up(refused);
    if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(error_of(errno));
    return ok();
  }

  // The regular file `src` (at `from_at`) linked onto `dst`, as copy_unchanging() does.
  bool link_onto(std::string_view to, const std::string& src, const std::string& dst, const AtPath& from_at) {
    if (const int f = file_fault(FileOp::Rename, to)) return fail(f);
    if (::linkat(from_at.dir, from_at.name.c_str(), AT_FDCWD, dst.c_str(), 0) == 0) return ok();
    if (errno != EEXIST) return copy_bytes(to, src, dst, false);
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int linked = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = folder_of(dst) + "/." + base_of(dst) + "." + std::to_string(::getpid()) + "-" +
             std::to_string(++counter);
      linked = ::linkat(from_at.dir, from_at.name.c_str(), AT_FDCWD, temp.c_str(), 0);
      if (linked == 0 || errno != EEXIST) break;
    }
    if (linked != 0) return copy_bytes(to, src, dst, false);
    std::string target;
    if (int refused = 0; !rename_target(dst, target, refused)) {
      ::unlink(temp.c_str());
      return fail(refused);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      const int error = error_of(errno);
      ::unlink(temp.c_str());
      return fail(error);
    }
    return ok();
  }

 public:
  bool remove(std::string_view name) override {
    if (const int f = file_fault(FileOp::Remove, name)) return fail(f);
    std::string path;
    if (!system_name(name, path)) return fail(kFileBadName);
    if (unlink_at_path(path) != 0) return fail(error_of(errno));
    return ok();
  }

  bool create(std::string_view name) override {
    if (const int f = file_fault(FileOp::Create, name)) return fail(f);
    std::string path;
    if (!system_name(name, path)) return fail(kFileBadName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return fail(error_of(errno));
    if (::close(fd) != 0) return fail(error_of(errno));
    return ok();
  }

  // The line's bytes go out as they are (Windows-1252), then CR LF, at the end of the file.
  bool append_line(std::string_view line) override {
    if (!fd_) return fail(kFileOther);
    if (const int f = file_fault(FileOp::Write, name_)) return fail(f);
    if (mode_ != ShareMode::ReadWriteDenyWrite) return fail(kFileAccessDenied);
    std::string text(line);
    text += "\r\n";
    if (::lseek(fd_.get(), 0, SEEK_END) < 0) return fail(error_of(errno));
    int error = 0;
    if (!write_all(fd_.get(), text.data(), text.size(), error)) return fail(error);
    return ok();
  }

  int last_error() const override { return error_; }

 private:
  // The bytes of `src` into a temporary file renamed onto `dst` (`to` as the caller named it,
  // for the fault hook, which sees the rename unless the caller has shown it already).
  bool copy_bytes(std::string_view to, const std::string& src, const std::string& dst,
                  bool hook_rename = true) {
    int error = 0;
    UniqueFd in = open_regular(src, O_RDONLY, error);
    if (!in) return fail(error);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) st.st_mode = 0644;

    std::string temp = folder_of(dst) + "/." + base_of(dst) + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    UniqueFd out(::mkostemp(templ.data(), O_CLOEXEC));
    if (!out) return fail(error_of(errno));
    temp.assign(templ.data());

    // The copy gets the source's permissions; failing to set them does not fail the copy.
    static_cast<void>(::fchmod(out.get(), st.st_mode & 0777));
    bool good = true;
    std::vector<char> buf(1 << 16);
    while (good) {
      const ssize_t r = ::read(in.get(), buf.data(), buf.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        error = error_of(errno);
        good = false;
      } else if (r == 0) {
        break;
      } else {
        good = write_all(out.get(), buf.data(), static_cast<std::size_t>(r), error);
      }
    }
    in.reset();
    if (out.close() != 0 && good) {
      error = error_of(errno);
      good = false;
    }
    std::string target;
    if (good) {
      if (const int f = hook_rename ? file_fault(FileOp::Rename, to) : 0) {
        error = f;
        good = false;
      } else if (!rename_target(dst, target, error)) {
        good = false;
      } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = error_of(errno);
        good = false;
      }
    }
    if (!good) {
      ::unlink(temp.c_str());
      return fail(error);
    }
    return ok();
  }

  bool fail(int error) {
    error_ = error;
    return false;
  }
  bool ok() {
    error_ = kFileOk;
    return true;
  }

  UniqueFd fd_;
  ShareMode mode_ = ShareMode::ReadOnlyExclusive;
  std::string name_;
  int error_ = kFileOk;
  std::ostream* notices_;
  int lock_wait_;
  UniqueFd held_;
  std::string held_path_;
  std::string holder_;
};

}  // namespace

PageExport::Outcome export_page_by_steps(FileService& files, std::string_view from, std::string_view to) {
  if (!files.open(from, ShareMode::ReadOnlyExclusive)) {
    files.close();
    return PageExport::Outcome::Skipped;
  }
  if (files.size() <= 0) {  // empty, or its size cannot be read
    files.close();
    return PageExport::Outcome::Skipped;
  }
  files.close();
  return files.copy_unchanging(from, to) ? PageExport::Outcome::Copied : PageExport::Outcome::Failed;
}

bool replaceable_target(const std::string& path, std::string& resolved, std::string& what) {
  resolved = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return true;  // a new name
  if (S_ISREG(link.st_mode)) return true;
  struct stat st {};
  if (S_ISLNK(link.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) {
      what = _("a link to nothing");
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (real == nullptr) {
        what = _("a link that cannot be followed");
        return false;
      }
      resolved = real;
      ::free(real);
      return true;
    }
  } else {
    st = link;
  }
  what = S_ISDIR(st.st_mode)    ? _("a folder")
         : S_ISCHR(st.st_mode)  ? _("a character device")
         : S_ISBLK(st.st_mode)  ? _("a block device")
         : S_ISFIFO(st.st_mode) ? _("a named pipe (FIFO)")
         : S_ISSOCK(st.st_mode) ? _("a socket")
                                : _("something other than a regular file");
  return false;
}

std::string lock_holder(const FileService& service) {
  const auto* real = dynamic_cast<const PosixFileService*>(&service);
  return real ? real->holder() : std::string();
}

std::unique_ptr<FileService> make_posix_file_service(std::ostream* notices, int lock_wait_seconds) {
  return std::make_unique<PosixFileService>(notices, lock_wait_seconds);
}

void set_file_fault_hook(FileFaultHook hook, void* context) {
  // The hook goes last when set and first when cleared, so it never runs with a stale context.
  if (hook) {
    g_context.store(context);
    g_hook.store(hook);
  } else {
    g_hook.store(nullptr);
    g_context.store(context);
  }
}

int file_fault(FileOp op, std::string_view name) {
  const FileFaultHook hook = g_hook.load();
  return hook ? hook(op, name, g_context.load()) : 0;
}

}  // namespace koru2
