#pragma once
// What the device dialog remembers of a user's last choice between runs, and which files it
// wrote itself, in a small text file of the user's state folder ($XDG_STATE_HOME/koru2/, else
// ~/.local/state/koru2/). The file is written whole or not at all (a temporary file renamed
// over it), readable by the user alone; one that is damaged reads as far as it is sound, and
// one that another user could have written is not read.

#include <cstdint>
#include <string>
#include <vector>

namespace koru2::gui {

// A file the dialog's runs wrote, as it was when they had written it: a file of that name
// that has changed since is someone else's.
struct WrittenFile {
  std::string path;  // absolute, UTF-8
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;  // the modification time, nanoseconds since 1970
  friend bool operator==(const WrittenFile&, const WrittenFile&) = default;
};

struct Remembered {
  std::string destination, file, driver, printer;  // empty: nothing remembered
  std::string split;                       // the one-PDF-a-letter pattern; empty: one file
  int copies = 0;                          // 0: nothing remembered
  std::vector<WrittenFile> written;        // the newest last
  friend bool operator==(const Remembered&, const Remembered&) = default;
};

// How many written files are remembered; older ones are forgotten.
inline constexpr std::size_t kWrittenFilesKept = 64;

// The user's state folder of koru2: $XDG_STATE_HOME/koru2 when that is an absolute path, else
// $HOME/.local/state/koru2; empty when neither can be known.
std::string state_folder();

// The file in `folder`; nothing remembered when it is missing, not the user's, or unreadable.
// A line that cannot be read is passed over. `why` gets one line when the file is there but
// was not trusted (else it is cleared).
Remembered read_remembered(const std::string& folder, std::string& why);

// Writes the file in `folder` (made, for the user alone, when missing). False with one line in
// `why`; an earlier file then stays as it was.
bool write_remembered(const std::string& folder, const Remembered& remembered, std::string& why);

// The file at `path` as it is now (size -1 when there is none).
WrittenFile file_as_it_is(const std::string& path);

// Adds (or renews) a file in the list of written ones, keeping the newest kWrittenFilesKept.
void remember_written(Remembered& remembered, const WrittenFile& file);

// Whether a file is there at `path` that the dialog's runs did not write, or that changed
// since they did.
bool foreign_file(const Remembered& remembered, const std::string& path);

}  // namespace koru2::gui
