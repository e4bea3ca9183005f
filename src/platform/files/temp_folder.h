#pragma once
// The process's temporary folders (page files, the short print-file name, a print job's file):
// made with mkdtemp only in a folder where no other user can rename or replace them, and held
// open, so that every file inside is opened relative to the folder itself and a folder renamed
// behind the process's back can never redirect a page or hand one over.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace koru2 {

// Why `path` is no place for temporary folders ("is writable by others without the sticky
// bit", "cannot be written", ...), empty when it is one: a folder the process can write that
// is its user's own (or root's) and writable by nobody else, or sticky.
std::string unsafe_temp_reason(const std::string& path);

// The folder the process's temporary folders go into: $TMPDIR, else $XDG_RUNTIME_DIR, else
// /tmp, the first that is safe (above), whose name the Windows-1252 page queue can hold, and
// that `fits` accepts (a name length the caller needs). `note` gets one line (without
// "koru2: ") when TMPDIR is set but passed over, saying why and where the files go instead;
// empty when nothing is safe (then `note` says why).
std::string choose_temp_base(std::string& note, const std::function<bool(const std::string&)>& fits = {});

// The prefix of the process's folders in the temporary folder (pages, the short print-file
// name, a print job's file): one name for all, so that any run sweeps what a killed one left.
inline constexpr std::string_view kTempPrefix = "koru2";

// The one kind of temporary folder of the process: made with mkdtemp as
// "<base>/<prefix>-<pid>-XXXXXX", mode 0700, kept open, and remembered (stop_request.h) so
// that a process that must end at once removes it through remove_temporaries(). Removed with
// what it holds when the object goes. Before it is made, the folders of the same prefix in
// `base` whose process has ended (a run that was killed) are removed.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes the folder; false with the cause (strerror) in `error`.
  bool make(const std::string& base, std::string_view prefix, std::string& error);
  // Removes what the folder holds and the folder; nothing is left to remove afterwards.
  void remove();
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // The path of `name` inside the folder.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  int fd_ = -1;
  int remembered_ = 0;
};

// A path as a folder descriptor and a name for the *at() calls: a file inside one of the
// process's temporary folders is that folder's descriptor and the name within it (open it with
// O_NOFOLLOW); any other path is AT_FDCWD and the path itself.
struct AtPath {
  int dir;
  std::string name;
  bool temporary;  // inside a temporary folder of the process
};
AtPath at_path(const std::string& path);

// open(2) and unlink(2) of `path` through at_path(): a file of a temporary folder is opened
// relative to the folder, never through a link.
int open_at_path(const std::string& path, int flags, mode_t mode = 0);
int unlink_at_path(const std::string& path);
int rename_at_path(const std::string& from, const std::string& to);

// Removes every file of the folder open as `dir` (a flat folder: its files, links and empty
// folders) and then the folder `path` itself when it is still the folder `dir` is.
void remove_folder_at(int dir, const std::string& path) noexcept;

}  // namespace koru2
