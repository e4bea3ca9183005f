#pragma once
// Dialog units: the window designs give positions and sizes in units of the dialog font, a
// quarter of its average character width across and an eighth of its height down, so that a
// design keeps its proportions with any font.

namespace Gtk {
class Widget;
}

namespace koru2::gui {

struct DialogUnits {
  int char_width = 0;   // average character width of the font, pixels
  int char_height = 0;  // height of the font's character cell, pixels

  // Pixels of a length in dialog units, to the nearest pixel.
  int x(int units) const { return scaled(units, char_width, 4); }
  int y(int units) const { return scaled(units, char_height, 8); }

 private:
  static int scaled(int units, int base, int parts) {
    const long long n = static_cast<long long>(units) * base;
    return static_cast<int>(n >= 0 ? (n + parts / 2) / parts : -((-n + parts / 2) / parts));
  }
};

// The units of a font whose 52 letters A-Z and a-z measure `letters_width` pixels in all and
// whose character cell is `cell_height` pixels high. The average width is rounded up from a
// half, as a width that counts characters must never be short of its text.
DialogUnits dialog_units_from(double letters_width, double cell_height);

// The units of the widget's font: the system's dialog font unless the widget names another.
DialogUnits dialog_units_of(Gtk::Widget& widget);

}  // namespace koru2::gui
