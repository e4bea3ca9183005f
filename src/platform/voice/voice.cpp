#include "platform/voice/voice.h"

#include <dlfcn.h>
#include <libintl.h>
#include <link.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace koru2::voice {

namespace {

constexpr const char* kDomain = "koru2";

// The file of the program or shared library that holds this code: the library when an
// application embeds libkoru2.so, the program itself when the code is linked into it.
std::filesystem::path own_file() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&catalogue_folder), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    return map->l_name;
  }
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);  // the main program
}

// A folder that holds some language's koru2.mo.
bool holds_catalogues(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::filesystem::exists(it->path() / "LC_MESSAGES" / "koru2.mo", ec)) return true;
  }
  return false;
}

void bind_catalogue() {
  const std::string folder = catalogue_folder();
  ::bindtextdomain(kDomain, folder.c_str());
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

std::once_flag bound;

}  // namespace

// Relative to the file that holds the code, as installed (bin/../share/locale,
// lib/<arch>/../../share/locale) or as built (the build folder's own share/locale beside the
// program and the library); else the installation's folder.
std::string catalogue_folder() {
  const std::filesystem::path file = own_file();
  if (!file.empty()) {
    const std::filesystem::path here = std::filesystem::absolute(file).parent_path();
    const std::filesystem::path locale(KORU2_LOCALE_SUBDIR);
    for (const char* subdir : {KORU2_BIN_SUBDIR, KORU2_LIB_SUBDIR}) {
      const std::filesystem::path installed = (here / locale.lexically_relative(subdir)).lexically_normal();
      if (holds_catalogues(installed)) return installed.string();
    }
    if (holds_catalogues(here / locale)) return (here / locale).string();
  }
  return KORU2_FULL_LOCALEDIR;
}

const char* text(const char* msgid) {
  std::call_once(bound, bind_catalogue);
  return ::dgettext(kDomain, msgid);
}

const char* plural(const char* one, const char* many, unsigned long n) {
  std::call_once(bound, bind_catalogue);
  return ::dngettext(kDomain, one, many, n);
}

}  // namespace koru2::voice
