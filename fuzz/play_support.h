#pragma once
// Playing a page picture in memory, for the metafile targets. A call of render_page_file sets
// up its fonts afresh (some 20 ms under the sanitizers); the fuzzer keeps one set of play
// resources instead, as one print-out does for all its pages, and goes through the file
// functions for a share of its inputs only.

#include <cairo-pdf.h>
#include <cairo.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/render/wmf_player.h"

namespace koru2::fuzz {

// Threads of this process.
inline int thread_count() {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Waits (a second at most) until no more threads run than `before`.
inline void settle_threads(int before) {
  for (int i = 0; i < 1000 && thread_count() > before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Around the calls that set up fonts of their own (render_page_file, play_pages). Every font
// map pango makes starts a font-matching thread that nobody waits for; when the map goes while
// the thread still works, pango now and then loses a few of the map's tables, and what the
// thread holds looks lost while it ends. Neither is this program's doing, so the leak check
// does not count what these calls allocate, and waits for the thread to end. The player itself
// is leak-checked through play_in_memory, on fonts that stay.
class FileCalls {
 public:
  FileCalls() : threads_(thread_count()) {}
  ~FileCalls() { settle_threads(threads_); }
  FileCalls(const FileCalls&) = delete;
  FileCalls& operator=(const FileCalls&) = delete;

 private:
  int threads_;
  __lsan::ScopedDisabler no_leak_check_;
};

inline render::PlayResources& play_resources() {
  static render::PlayResources resources;
  return resources;
}

// Plays the bytes onto an image at `dpi` dots per inch, or onto a PDF whose bytes go nowhere.
// False with the player's reason when the file is refused.
inline bool play_in_memory(std::string_view bytes, double dpi, bool pdf, std::string& why) {
  render::WmfPicture picture;
  if (!render::parse_wmf(bytes, picture, why)) return false;
  cairo_surface_t* surface;
  if (pdf) {
    auto discard = [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; };
    surface = cairo_pdf_surface_create_for_stream(discard, nullptr, picture.width_inches() * 72,
                                                  picture.height_inches() * 72);
    dpi = 72;
  } else {
    const int w = std::max(1, static_cast<int>(std::lround(picture.width_inches() * dpi)));
    const int h = std::max(1, static_cast<int>(std::lround(picture.height_inches() * dpi)));
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  }
  cairo_t* cr = cairo_create(surface);
  const bool played = render::play_wmf(cr, picture, dpi, play_resources(), why);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return played;
}

}  // namespace koru2::fuzz
