#pragma once
// The file service the letter code uses (the public koru2/files.h), and what the module's own
// writers share with it: the replaceable target of a rename and the tests' fault hook.

#include <koru2/files.h>

#include <string>
#include <string_view>
#include <vector>

namespace koru2 {

// Where a writer that renames a finished temporary file onto `path` (a UTF-8 file system name)
// may do so: `path` itself when nothing or a regular file is there, or the regular file that a
// link there names. Anything else (a folder, a device, a named pipe, a socket, a link to
// nothing) is never replaced: false, with what it is in `what` ("a character device").
bool replaceable_target(const std::string& path, std::string& resolved, std::string& what);

// After lock_name() of the real file service failed because another user holds the name:
// who holds it and where, one line without "koru2: "; empty for any other service or cause.
std::string lock_holder(const FileService& service);

// The export's steps in the fewest system calls, offered by this program's own file services
// (a host's own service is used through its plain operations).
class PageExport {
 public:
  virtual ~PageExport() = default;
  enum class Outcome { Skipped, Copied, Failed };
  // What open(from, ReadOnlyExclusive), size(), close() and, when the file could be opened and
  // is not empty, copy_unchanging(from, to) do together: Skipped when it cannot be opened or
  // is empty, else Copied, or Failed with last_error().
  virtual Outcome export_page(std::string_view from, std::string_view to) = 0;
  // What append_line() of each line does, in one write: false when any of them would fail.
  virtual bool append_lines(const std::vector<std::string>& lines) = 0;
  // export_page() of a page the run holds without a file (`bytes`, never read from `from`):
  // written once under `to` as its file would have been linked there.
  virtual Outcome export_held_page(std::string_view from, const std::string& bytes, std::string_view to) = 0;
  // Whether export_held_page() can be used (not through a host's own file service).
  virtual bool exports_held_pages() const = 0;
};

// export_page() through the plain operations of any file service.
PageExport::Outcome export_page_by_steps(FileService& files, std::string_view from, std::string_view to);

// Where tests inject faults: the hook sees each operation before it runs and may fail it with
// an error code (non-zero) instead.
enum class FileOp { Open, Write, Copy, Rename, Remove, Create };
using FileFaultHook = int (*)(FileOp op, std::string_view name, void* context);
void set_file_fault_hook(FileFaultHook hook, void* context);
// Consulted by every writer of the module (the file service, the page writer, print to file).
int file_fault(FileOp op, std::string_view name);

}  // namespace koru2
