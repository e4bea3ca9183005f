// Finding and loading the program's modules. A module is looked for only in the program's own
// library folder: beside the installed program (PREFIX/bin/koru2 and
// PREFIX/lib/<arch>/koru2/), in a build folder (lib/<arch>/koru2/ beside the program), and
// where the program's path cannot be read (a root without /proc), in the folder the build was
// configured for. No variable of the environment and no current folder is consulted.
#include "cli/modules/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/voice/voice.h"

namespace koru2::modules {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> candidates(const std::string& file) {
  std::vector<fs::path> paths;
  const fs::path modules = fs::path(KORU2_LIB_SUBDIR) / "koru2";
  std::error_code ec;
  if (const fs::path program = fs::read_symlink("/proc/self/exe", ec); !ec) {
    const fs::path bin = program.parent_path();
    paths.push_back((bin / modules.lexically_relative(KORU2_BIN_SUBDIR) / file).lexically_normal());
    paths.push_back((bin / modules / file).lexically_normal());
  }
  paths.push_back(fs::path(KORU2_FULL_LIB_DIR) / "koru2" / file);
  return paths;
}

bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const void* load(const char* name) {
  const std::vector<fs::path> paths = candidates(std::string(name) + ".so");
  const fs::path* found = nullptr;
  for (const fs::path& path : paths) {
    if (regular_file(path)) {
      found = &path;
      break;
    }
  }
  if (found == nullptr)
    throw std::runtime_error(_f("the {} module is not installed (no {})", name, paths.front().string()));
  // Its own symbols stay its own; what it takes from the program is resolved now, not at the
  // first call.
  void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error(_f("cannot load the {} module: {}", name, why ? why : found->string()));
  }
  auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, "koru2_module_entry"));
  const void* api = entry ? entry(KORU2_MODULE_BUILD) : nullptr;
  if (api == nullptr) {
    ::dlclose(handle);
    throw std::runtime_error(_f("the {} module {} is not of this koru2 ({})", name, found->string(), KORU2_VERSION));
  }
  return api;  // the handle stays open: the objects it makes live as long as the program
}

}  // namespace

const void* module_interface(const char* name) {
  static std::mutex mutex;
  static std::map<std::string, const void*> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  const void*& api = loaded[name];
  if (api == nullptr) api = load(name);
  return api;
}

}  // namespace koru2::modules
