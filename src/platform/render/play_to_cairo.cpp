// A page file played onto a cairo context that somebody else owns: a window's drawing area.

#include <cairo.h>

#include "platform/render/local_files.h"
#include "platform/render/page_spool.h"
#include "platform/render/page_player.h"
#include "platform/render/wmf_player.h"
#include "platform/voice/voice.h"

namespace koru2 {

// Loads one page file at a time and draws it on a caller's cairo context, as often as asked. The
// drawing resources are made once and serve every page loaded into the same player.
PagePlayer::PagePlayer() : resources_(std::make_unique<render::PlayResources>()) {}
PagePlayer::~PagePlayer() = default;

bool PagePlayer::load(const std::string& wmf_file, std::string& error) {
  // Dropping the old page first means that a failed load leaves no page: loaded() is false and
  // both sizes are 0.
  picture_.reset();
  bytes_.clear();
  name_ = render::local_name(wmf_file);
  std::string why;
  if (name_.empty()) {
    error = _("a page of the run has no page file (it was not written)");
    return false;
  }
  if (!render::read_page(name_, render::kMaxPageFile, bytes_, why)) {
    error = _f("{}: cannot read the page: {}", name_, why);
    return false;
  }
  auto picture = std::make_unique<render::WmfPicture>();
  if (!render::parse_wmf(bytes_, *picture, why)) {
    error = name_ + ": " + why;
    return false;
  }
  // Kept only once parsing has succeeded, so picture_ never holds a half-read page.
  picture_ = std::move(picture);
  return true;
}

bool PagePlayer::loaded() const { return picture_ != nullptr; }
double PagePlayer::width_inches() const { return picture_ ? picture_->width_inches() : 0; }
double PagePlayer::height_inches() const { return picture_ ? picture_->height_inches() : 0; }

bool PagePlayer::play(cairo_t* cr, double device_per_inch, std::string& error) {
  if (!picture_) {
    error = _("no page to draw");
    return false;
  }
  std::string why;
  // The save and restore pair gives the context's owner its state back, even when playing fails.
  cairo_save(cr);
  const bool ok = render::play_wmf(cr, *picture_, device_per_inch, *resources_, why);
  cairo_restore(cr);
  if (!ok) error = name_ + ": " + why;
  return ok;
}

}  // namespace koru2
