// Logo decoding on arbitrary files: a damaged, cut short or made-up image gives no bitmap,
// never a crash or a hang. A bitmap that comes back is whole: its size is positive and its
// pixels fill it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return -1;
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
