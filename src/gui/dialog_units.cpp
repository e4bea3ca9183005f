// Measuring the dialog font through pango.
#include "gui/dialog_units.h"

#include <gtkmm/widget.h>
#include <pangomm/fontmetrics.h>
#include <pangomm/layout.h>

#include <cmath>

namespace koru2::gui {

// Turns a font's measured pixels into the whole-number bases that DialogUnits scales by.
// dialog_units_of() measures the font and passes the results here. The average width goes to the
// nearest pixel, 390 / 52 = 7.5 giving 8, the height is rounded up, and neither falls below 1.
DialogUnits dialog_units_from(double letters_width, double cell_height) {
  DialogUnits u;
  u.char_width = static_cast<int>(std::floor(letters_width / 52.0 + 0.5));
  u.char_height = static_cast<int>(std::ceil(cell_height));
  if (u.char_width < 1) u.char_width = 1;
  if (u.char_height < 1) u.char_height = 1;
  return u;
}

DialogUnits dialog_units_of(Gtk::Widget& widget) {
  Glib::RefPtr<Pango::Context> context = widget.get_pango_context();
  auto layout = Pango::Layout::create(context);
  layout->set_text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");  // not a message
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  const Pango::FontMetrics metrics = context->get_metrics(context->get_font_description());
  // Pango gives metrics in units of 1/PANGO_SCALE pixel; without usable ones the measured text's
  // height serves.
  const double cell = static_cast<double>(metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
  return dialog_units_from(width, cell > 0 ? cell : height);
}

}  // namespace koru2::gui
