#pragma once
// Handing a file or a folder to the desktop: its own opener (xdg-open), which starts the
// program the user chose for that kind of file.

#include <string>

namespace koru2::gui {

// Starts the desktop's opener on `path` (UTF-8), made absolute first so that it is never taken
// for an option; no shell, the path one argument. Returns at once, without waiting for the
// opener; empty when it was started, else why not (one sentence).
std::string open_on_desktop(const std::string& path);

}  // namespace koru2::gui
