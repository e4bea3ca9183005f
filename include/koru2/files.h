#pragma once
/// @file
/// @brief The file service the letter uses for its text files.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>

#include <koru2/api.h>

namespace koru2 {

/// How FileService::open shares the file with other programs.
enum class ShareMode {
  ReadOnlyExclusive,  ///< read-only, no other program may open the file meanwhile
  ReadWriteDenyWrite  ///< read-write, others may read but not write
};

/// Error codes of the last operation of a FileService (0 = none).
enum FileError : int {
  kFileOk = 0,              ///< no error
  kFileNotFound = 2,        ///< no such file or folder
  kFileAccessDenied = 5,    ///< not allowed
  kFileInUse = 32,          ///< another program holds the file
  kFileExists = 80,         ///< create(): the file exists
  kFileWriteFault = 29,     ///< a write failed (a full disk)
  kFileBadName = 123,       ///< a name the file system cannot hold
  kFileOther = 90,          ///< any other failure
};

/// The file service of a host (Host::file_service()): the letter's exported pages, their index
/// and the logo test go through it. Names are Windows-1252; every operation answers its
/// failure and sets last_error(). An operation may throw only to end the run (the reference
/// host's does when the run is asked to stop): KORU2 then ends the run as a failure, handing
/// the exception's text to Host::report_failure(). One object serves one thread: the run's.
class FileService {
 public:
  virtual ~FileService() = default;
  /// Whether a regular file of that name exists.
  virtual bool exists(std::string_view name) = 0;
  /// Opens a file; one open file at a time per object. False when it cannot be opened.
  virtual bool open(std::string_view name, ShareMode mode) = 0;
  /// The size of the open file in bytes, -1 when none is open.
  virtual std::int64_t size() = 0;
  /// Closes the open file, if any.
  virtual void close() = 0;
  /// Copies a closed file onto `to`, replacing it. False on failure.
  virtual bool copy(std::string_view from, std::string_view to) = 0;
  /// The same for a file that nobody changes any more (a finished page of the run): the copy
  /// may share the source's bytes on disk instead of repeating them, where the file system
  /// allows it. By default, copy().
  virtual bool copy_unchanging(std::string_view from, std::string_view to) { return copy(from, to); }
  /// Removes a file. False when it could not be removed.
  virtual bool remove(std::string_view name) = 0;
  /// Creates an empty file (left closed), replacing none: false when one exists (kFileExists).
  virtual bool create(std::string_view name) = 0;
  /// Appends `line` and CR LF to the file opened with ShareMode::ReadWriteDenyWrite. False on
  /// failure.
  virtual bool append_line(std::string_view line) = 0;
  /// The error code (koru2::FileError) of the last operation.
  virtual int last_error() const = 0;

  /// Holds a name for this service alone, against every other run (of this process or
  /// another) that holds it, until unlock_name(): the export holds its index's name while it
  /// writes. Waits while another run of the same user holds it; false when the wait's bound
  /// has passed, when a stop was asked for meanwhile, or at once when another user holds it.
  /// By default nothing is held.
  virtual bool lock_name(std::string_view name) {
    static_cast<void>(name);
    return true;
  }
  /// Lets go of the name lock_name() holds.
  virtual void unlock_name() {}
};

/// The real file service on the local file system (advisory locks for the share modes; names
/// converted from Windows-1252 to UTF-8). A name held by another run is waited for at most
/// `lock_wait_seconds`; `notices`, when not null, gets one line when the wait begins and must
/// outlive the service. The caller owns the service; it serves one thread at a time.
KORU2_API std::unique_ptr<FileService> make_posix_file_service(std::ostream* notices = nullptr,
                                                               int lock_wait_seconds = 600);

}  // namespace koru2
