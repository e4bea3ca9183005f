#pragma once
// Playing a page picture in memory, for the metafile targets. A call of render_page_file sets
// up its fonts afresh (some 20 ms under the sanitizers); the fuzzer keeps one set of play
// resources instead, as one print-out does for all its pages, and goes through the file
// functions for a share of its inputs only.

#include <cairo.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/render/wmf_player.h"

namespace koru2::fuzz {

// Around the calls that set up fonts of their own (render_page_file, play_pages). Every font
// map pango makes starts a font-matching thread that nobody waits for; when the map goes while
// the thread still works, pango now and then loses a few of the map's tables. That is not this
// program's doing, so the leak check does not count what these calls allocate. The player
// itself is leak-checked through play_in_memory, on fonts that stay (when the process ends:
// see scripts/fuzz).
class FileCalls {
 public:
  FileCalls() = default;
  FileCalls(const FileCalls&) = delete;
  FileCalls& operator=(const FileCalls&) = delete;

 private:
  __lsan::ScopedDisabler no_leak_check_;
};

inline render::PlayResources& play_resources() {
  static render::PlayResources resources;
  return resources;
}

// Plays the bytes onto an image at `dpi` dots per inch. False with the player's reason when
// the player refuses the file. What cairo makes of the drawing is not asked: fonts kept across
// inputs carry cairo's state from one input to the next (a font FreeType failed on stays
// failed), which a single page file never sees.
inline bool play_in_memory(std::string_view bytes, double dpi, std::string& why) {
  render::WmfPicture picture;
  if (!render::parse_wmf(bytes, picture, why)) return false;
  const int w = std::max(1, static_cast<int>(std::lround(picture.width_inches() * dpi)));
  const int h = std::max(1, static_cast<int>(std::lround(picture.height_inches() * dpi)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  const bool played = render::play_wmf(cr, picture, dpi, play_resources(), why);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return played;
}

// The file functions' refusal of a page that cairo could not draw.
inline bool cairo_refused(const std::string& error) { return error.find("cannot draw the page: ") != std::string::npos; }

}  // namespace koru2::fuzz
