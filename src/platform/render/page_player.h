#pragma once
// A page picture drawn in a window: the preview's pages played onto the cairo context the
// window hands over, at the scale it shows them.

#include <memory>
#include <string>

// cairo's drawing context, named here so that this header needs no cairo header.
typedef struct _cairo cairo_t;

namespace koru2 {

namespace render {
struct WmfPicture;
class PlayResources;
}  // namespace render

// One page file at a time, read once and played onto a cairo context as often as a window
// asks, at the scale the window shows it. Fonts and decoded bitmaps are kept from page to page.
class PagePlayer {
 public:
  PagePlayer();
  ~PagePlayer();
  PagePlayer(const PagePlayer&) = delete;
  PagePlayer& operator=(const PagePlayer&) = delete;

  // Reads and checks the page file (a Windows-1252 or UTF-8 name); it becomes the page that
  // play() draws. False with one line in `error`; the page loaded before is then gone.
  bool load(const std::string& wmf_file, std::string& error);
  bool loaded() const;
  double width_inches() const;   // 0 when no page is loaded
  double height_inches() const;

  // Draws the page with its top-left corner at the origin of `cr`, `device_per_inch` units of
  // `cr` to the inch; the page's own white background is part of the picture.
  bool play(cairo_t* cr, double device_per_inch, std::string& error);

 private:
  std::string name_;   // as the file system spells it
  std::string bytes_;  // the file; the picture points into it
  std::unique_ptr<render::WmfPicture> picture_;
  std::unique_ptr<render::PlayResources> resources_;
};

}  // namespace koru2
