// Where the installed program finds its own files.
#include "cli/install_paths.h"

#include <unistd.h>

#include <filesystem>

namespace koru2::cli {

namespace {

namespace fs = std::filesystem;

// The program's folder, or empty when its path cannot be read.
fs::path program_folder() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : program.parent_path();
}

void add_once(std::vector<std::string>& list, const fs::path& folder) {
  const std::string text = folder.lexically_normal().string();
  for (const std::string& known : list)
    if (known == text) return;
  list.push_back(text);
}

}  // namespace

std::vector<std::string> demo_assets_candidates() {
  std::vector<std::string> folders;
  if (const fs::path bin = program_folder(); !bin.empty()) {
    // Installed: PREFIX/bin/koru2 and PREFIX/share/koru2; a build folder has share/koru2
    // beside the program.
    const fs::path data(KORU2_DATA_SUBDIR);
    add_once(folders, bin / data.lexically_relative(KORU2_BIN_SUBDIR));
    add_once(folders, bin / data);
  }
  add_once(folders, KORU2_DATA_DIR);
  return folders;
}

std::string demo_assets_folder() {
  std::error_code ec;
  for (const std::string& folder : demo_assets_candidates()) {
    if (fs::is_regular_file(fs::path(folder) / "logo-norte.png", ec)) return folder;
  }
  return {};
}

std::string windowed_front_path() {
  std::vector<std::string> candidates;
  if (const fs::path bin = program_folder(); !bin.empty()) add_once(candidates, bin / "koru2-gui");
  add_once(candidates, fs::path(KORU2_BIN_DIR) / "koru2-gui");
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return candidates.front();
}

}  // namespace koru2::cli
