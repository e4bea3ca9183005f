// Logo decoding on arbitrary files: a damaged, cut short or made-up image gives no bitmap,
// never a crash or a hang, and the decoder has nothing to say about it (a warning or critical
// message of GLib's on standard error would be noise beside the run's own one line). A bitmap
// that comes back is whole: its size is positive and its pixels fill it.

#include <glib.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/render/page_pictures.h"

namespace {

// Messages already reported and left to the decoding code: gdk-pixbuf's GIF loader asks for
// the row stride of a frame 0 pixels wide or high (corpus/logo/zero_width_frame.gif, 33 bytes),
// and gdk-pixbuf's argument check prints a critical message. Decoding still gives no bitmap.
bool known(const gchar* message) {
  return message && std::strstr(message, "gdk_pixbuf_calculate_rowstride: assertion") != nullptr;
}

void on_message(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (known(message)) return;
  std::fprintf(stderr, "%s message while decoding: %s\n", domain ? domain : "GLib", message ? message : "");
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_default_handler(on_message, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  static const std::string path = koru2::fuzz::scratch_file("logo.img");
  koru2::fuzz::write_bytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  // A loader of its own each time: a loader serves a file it has seen from memory.
  const auto bitmap = koru2::make_pixbuf_loader()->load(path);
  if (bitmap) {
    KORU2_FUZZ_CHECK(bitmap->width > 0 && bitmap->height > 0, std::to_string(bitmap->width) + "x" +
                                                                  std::to_string(bitmap->height));
    KORU2_FUZZ_CHECK(bitmap->rgba.size() == static_cast<std::size_t>(bitmap->width) * bitmap->height * 4,
                     std::to_string(bitmap->rgba.size()));
  }
  return 0;
}
