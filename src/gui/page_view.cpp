// Drawing the page: the page player plays the picture once into an image of the size shown,
// and every paint after that copies the image.
#include "gui/page_view.h"

#include <cairo.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include <algorithm>

#include "platform/voice/voice.h"

namespace koru2::gui {

namespace {

// A letter page, the size drawn when the page cannot be read.
constexpr double kLetterWidth = 8.5;
constexpr double kLetterHeight = 11.0;
// The smallest view the whole-page zoom asks for.
constexpr int kSmallestView = 120;

}  // namespace

PageView::PageView() : Glib::ObjectBase("Koru2PageView") {
  set_hexpand(true);
  set_vexpand(true);
  set_focusable(true);
}

PageView::~PageView() { forget_picture(); }

// The old picture has to go first: picture() compares sizes only, so a new page of the same size
// would otherwise show the old one.
void PageView::show_page(const std::string& page_file) {
  forget_picture();
  error_.clear();
  // An empty error_ means that the page can be shown, so a failure without a reason gets a general
  // one.
  if (!player_.load(page_file, error_) && error_.empty()) error_ = _("cannot read the page");
  queue_resize();
  queue_draw();
}

void PageView::set_zoom(Zoom zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  queue_resize();
  queue_draw();
}

double PageView::page_width() const { return player_.loaded() ? player_.width_inches() : kLetterWidth; }
double PageView::page_height() const { return player_.loaded() ? player_.height_inches() : kLetterHeight; }

// With this mode GTK passes the width as for_size when it asks for the height, which the
// page-width zoom needs.
Gtk::SizeRequestMode PageView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void PageView::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                             int& minimum_baseline, int& natural_baseline) const {
  minimum_baseline = natural_baseline = -1;
  const bool across = orientation == Gtk::Orientation::HORIZONTAL;
  const double length = across ? page_width() : page_height();
  switch (zoom_) {
    case Zoom::Actual:
      minimum = natural = content_size(kScreenPixelsPerInch, length);
      return;
    case Zoom::PageWidth:
      if (across) {
        minimum = kSmallestView;
        natural = content_size(kScreenPixelsPerInch, length);
      } else {
        // As tall as the page is at the width it is given.
        const int width = for_size > 0 ? for_size : content_size(kScreenPixelsPerInch, page_width());
        // The view's height is what is being worked out here, so 0 stands in for it.
        minimum = natural =
            content_size(pixels_per_inch(Zoom::PageWidth, page_width(), page_height(), width, 0), length);
      }
      return;
    case Zoom::WholePage:
      // The page is scaled to whatever room the view gets, so only a small least size is asked
      // for.
      minimum = natural = kSmallestView;
      return;
  }
}

void PageView::forget_picture() {
  if (picture_ != nullptr) cairo_surface_destroy(picture_);
  picture_ = nullptr;
  picture_width_ = picture_height_ = 0;
}

// The view keeps ownership of the surface returned, which lasts until the next forget_picture().
// Null means that no surface could be made.
cairo_surface_t* PageView::picture(int width, int height) {
  if (picture_ != nullptr && picture_width_ == width && picture_height_ == height) return picture_;
  forget_picture();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports a failure through the status of a surface object, never a null pointer, and that
  // object has to be released too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // A new RGB24 surface starts out black, so the paper is painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  std::string why;
  // The scale is device pixels to the inch: 816 pixels for 8.5 inches give 96. After a failure the
  // image is still kept, but error_ makes the paints show the message until show_page() clears it.
  if (!player_.play(cr, width / page_width(), why)) error_ = why;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  picture_ = surface;
  picture_width_ = width;
  picture_height_ = height;
  return picture_;
}

void PageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const int view_width = get_width(), view_height = get_height();
  if (view_width <= 0 || view_height <= 0) return;
  const double ppi = pixels_per_inch(zoom_, page_width(), page_height(), view_width, view_height);
  const PageRect page = place_page(ppi, page_width(), page_height(), view_width, view_height);

  auto context = snapshot->append_cairo(Gdk::Rectangle(0, 0, view_width, view_height));
  cairo_t* cr = context->cobj();
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);  // a shadow under the sheet
  cairo_rectangle(cr, page.x + 3, page.y + 3, page.width, page.height);
  cairo_fill(cr);

  // The image is made in device pixels: a sheet 400 units wide at scale 2 gets 800 pixels, so it
  // stays sharp.
  const int scale = std::max(1, get_scale_factor());
  cairo_surface_t* image = error_.empty() ? picture(page.width * scale, page.height * scale) : nullptr;
  // error_ is tested again because picture() may just have set it while playing the page.
  if (image != nullptr && error_.empty()) {
    // Set at every paint, since a kept image of the same pixel size can serve under another scale
    // factor.
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_set_source_surface(cr, image, page.x, page.y);
    cairo_rectangle(cr, page.x, page.y, page.width, page.height);
    cairo_fill(cr);
    return;
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, page.x, page.y, page.width, page.height);
  cairo_fill(cr);
  auto layout = create_pango_layout(_f("The page cannot be shown: {}", error_));
  // Pango measures in its own units, hence the factor; the 24 are the 12 pixels left free on
  // either side of the text.
  layout->set_width((page.width - 24) * PANGO_SCALE);
  layout->set_wrap(Pango::WrapMode::WORD_CHAR);
  cairo_set_source_rgb(cr, 0.6, 0, 0);
  cairo_move_to(cr, page.x + 12, page.y + 12);
  layout->show_in_cairo_context(context);
}

}  // namespace koru2::gui
