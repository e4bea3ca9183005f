#pragma once
// The file service the letter code uses: names are Windows-1252 (converted to UTF-8 here),
// every operation sets the last error code, nothing throws.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace koru2 {

enum class ShareMode {
  ReadOnlyExclusive,  // read-only, no other program may open the file meanwhile
  ReadWriteDenyWrite  // read-write, others may read but not write
};

// Error codes of the last operation (0 = none).
enum FileError : int {
  kFileOk = 0,
  kFileNotFound = 2,
  kFileAccessDenied = 5,
  kFileInUse = 32,
  kFileExists = 80,
  kFileWriteFault = 29,
  kFileBadName = 123,
  kFileOther = 90,
};

class FileService {
 public:
  virtual ~FileService() = default;
  virtual bool exists(std::string_view name) = 0;  // a regular file of that name
  // One open file at a time per handle object.
  virtual bool open(std::string_view name, ShareMode mode) = 0;
  virtual std::int64_t size() = 0;  // of the open file, -1 when none is open
  virtual void close() = 0;
  virtual bool copy(std::string_view from, std::string_view to) = 0;  // of a closed file
  // The same for a file that nobody changes any more (a finished page of the run): the copy
  // may share the source's bytes on disk instead of repeating them, where the file system
  // allows it. Errors and the fault hook's operations are those of copy().
  virtual bool copy_unchanging(std::string_view from, std::string_view to) { return copy(from, to); }
  virtual bool remove(std::string_view name) = 0;
  virtual bool create(std::string_view name) = 0;  // an empty file, replacing none
  virtual bool append_line(std::string_view line) = 0;  // to the open file, line + CR LF
  virtual int last_error() const = 0;

  // Holds a name for this service alone, against every other run (of this process or another)
  // that holds it, until unlock_name(): the export holds its index's name while it writes.
  // Waits while another holds it; false when the wait's bound has passed.
  virtual bool lock_name(std::string_view) { return true; }
  virtual void unlock_name() {}
};

// The real file service on the local file system (advisory locks for the share modes). A name
// held by another run is waited for at most `lock_wait_seconds`; `notices`, when set, gets one
// line when the wait begins.
std::unique_ptr<FileService> make_posix_file_service(std::ostream* notices = nullptr, int lock_wait_seconds = 600);

// Where a writer that renames a finished temporary file onto `path` (a UTF-8 file system name)
// may do so: `path` itself when nothing or a regular file is there, or the regular file that a
// link there names. Anything else (a folder, a device, a named pipe, a socket, a link to
// nothing) is never replaced: false, with what it is in `what` ("a character device").
bool replaceable_target(const std::string& path, std::string& resolved, std::string& what);

// Where tests inject faults: the hook sees each operation before it runs and may fail it with
// an error code (non-zero) instead.
enum class FileOp { Open, Write, Copy, Rename, Remove, Create };
using FileFaultHook = int (*)(FileOp op, std::string_view name, void* context);
void set_file_fault_hook(FileFaultHook hook, void* context);
// Consulted by every writer of the module (the file service, the page writer, print to file).
int file_fault(FileOp op, std::string_view name);

}  // namespace koru2
