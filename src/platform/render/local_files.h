#pragma once
// File access shared by the renderer: names as the local file system spells them, and a
// bounded read of a regular file that never blocks on a pipe or a device. Private to this
// folder.

#include <cstddef>
#include <string>
#include <string_view>

namespace koru2::render {

// The name as the file system spells it (UTF-8). Names come as Windows-1252 from the letter
// code and as UTF-8 from the command line; a name that is valid UTF-8 is taken as it is (a
// Windows-1252 name is valid UTF-8 only in contrived cases such as "Ã±"), any other name is
// converted from Windows-1252.
std::string local_name(std::string_view name);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// Reads a whole regular file of at most `cap` bytes into `out`. Anything else (a missing
// file, a folder, a pipe, a device, a file over the cap) fails with the cause in `why`.
bool read_regular_file(const std::string& local_path, std::size_t cap, std::string& out,
                       std::string& why);

// One-line text of a fault code returned by the file fault hook.
std::string fault_text(int code);

}  // namespace koru2::render
