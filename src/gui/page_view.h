#pragma once
// The preview's page: a widget that draws one page picture at the zoom chosen, on a grey
// ground, and asks its scrolled window for the room that zoom needs.

#include <gtkmm/widget.h>

#include <string>

#include "gui/page_zoom.h"
#include "platform/render/page_player.h"

typedef struct _cairo_surface cairo_surface_t;

namespace koru2::gui {

class PageView : public Gtk::Widget {
 public:
  PageView();
  ~PageView() override;

  // Shows the page file; a page that cannot be read shows why in its place.
  void show_page(const std::string& page_file);
  void set_zoom(Zoom zoom);
  Zoom zoom() const { return zoom_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                     int& minimum_baseline, int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  double page_width() const;
  double page_height() const;
  // The page drawn at `width` × `height` device pixels, drawn again only when the size changes.
  cairo_surface_t* picture(int width, int height);
  void forget_picture();

  PagePlayer player_;
  std::string error_;  // why the page cannot be shown; empty when it can
  Zoom zoom_ = Zoom::WholePage;
  cairo_surface_t* picture_ = nullptr;
  int picture_width_ = 0, picture_height_ = 0;
};

}  // namespace koru2::gui
