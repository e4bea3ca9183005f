#pragma once
// Where the installed program finds its own files: the demo's logos and the windowed front.
// The program's own path (/proc/self/exe) is read first, so that a moved installation and a
// build folder find theirs; where it cannot be read (a root without /proc), the folders the
// build was configured for.

#include <string>
#include <vector>

namespace koru2::cli {

// The folders where the demo's logos may be, in the order they are tried.
std::vector<std::string> demo_assets_candidates();
// The first of them that holds the logos, or empty.
std::string demo_assets_folder();
// koru2-gui beside the program, else in the configured bin folder; the first candidate when
// neither has it.
std::string windowed_front_path();

}  // namespace koru2::cli
