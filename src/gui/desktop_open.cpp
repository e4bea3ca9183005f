#include "gui/desktop_open.h"

#include <glib.h>

#include <filesystem>

#include "platform/voice/voice.h"

namespace koru2::gui {

std::string open_on_desktop(const std::string& path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) return _f("{} cannot be found: {}", path, ec.message());
  char opener[] = "xdg-open";  // not a message
  std::string argument = absolute;
  char* argv[] = {opener, argument.data(), nullptr};
  GError* error = nullptr;
  // Without a watch of ours, the opener is started through a child that ends at once, so that
  // nothing is left for this process to reap.
  const bool started = g_spawn_async(nullptr, argv, nullptr,
                                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                                     nullptr, nullptr, nullptr, &error) != FALSE;
  std::string why;
  if (!started) {
    why = _f("The desktop's opener (xdg-open) cannot be started for {}: {}", absolute,
             error != nullptr ? error->message : "");
  }
  if (error != nullptr) g_error_free(error);
  return why;
}

}  // namespace koru2::gui
