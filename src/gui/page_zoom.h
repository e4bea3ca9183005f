#pragma once
// Where the preview puts the page in its view: the scale of each zoom choice and the page's
// rectangle, as arithmetic over sizes.

namespace koru2::gui {

// The preview's zoom choices, numbered as the run passes the initial one.
enum class Zoom { WholePage = 0, PageWidth = 1, Actual = 2 };

// Screen pixels to the inch at 100 %.
inline constexpr double kScreenPixelsPerInch = 96.0;
// Grey border around the page, pixels.
inline constexpr int kPageMargin = 12;

struct PageRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

// Pixels to the inch for a page of `page_width` × `page_height` inches in a view of
// `view_width` × `view_height` pixels: the whole page fits the view; the page width fills the
// view's width; 100 % is the screen's own size. Never below one pixel to the inch.
double pixels_per_inch(Zoom zoom, double page_width, double page_height, int view_width, int view_height);

// The page at `ppi` in the view: centred across; centred down when it is shorter than the
// view, else from the top margin.
PageRect place_page(double ppi, double page_width, double page_height, int view_width, int view_height);

// The size the view asks for: the page at `ppi` with its margin all round.
int content_size(double ppi, double page_length);

// The zoom choice a number names; any other number is the whole page.
Zoom zoom_from_number(int number);

}  // namespace koru2::gui
