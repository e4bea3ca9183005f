/*
 * Turns a zoom choice, a page size in inches and a view size in pixels into a scale, then uses
 * such a scale to place the sheet or to size the content with its margins.
 */
#include "gui/page_zoom.h"

#include <algorithm>
#include <cmath>

namespace koru2::gui {

double pixels_per_inch(Zoom zoom, double page_width, double page_height, int view_width, int view_height) {
  // The negated tests catch NaN as well as zero and negative lengths, before either is divided by.
  if (!(page_width > 0) || !(page_height > 0)) return kScreenPixelsPerInch;
  const double across = (view_width - 2.0 * kPageMargin) / page_width;
  const double down = (view_height - 2.0 * kPageMargin) / page_height;
  double ppi = kScreenPixelsPerInch;
  switch (zoom) {
    case Zoom::WholePage:
      // The smaller scale is the one at which both sides fit.
      ppi = std::min(across, down);
      break;
    case Zoom::PageWidth:
      ppi = across;
      break;
    case Zoom::Actual:
      break;
  }
  // A view smaller than its two margins would give a negative scale.
  return std::max(ppi, 1.0);
}

PageRect place_page(double ppi, double page_width, double page_height, int view_width, int view_height) {
  PageRect r;
  r.width = static_cast<int>(std::lround(page_width * ppi));
  r.height = static_cast<int>(std::lround(page_height * ppi));
  // A sheet larger than the view would centre at a negative offset; starting at the margin keeps
  // its left and top edges reachable.
  r.x = std::max(kPageMargin, (view_width - r.width) / 2);
  r.y = std::max(kPageMargin, (view_height - r.height) / 2);
  return r;
}

int content_size(double ppi, double page_length) {
  // Adds back the two margins that pixels_per_inch subtracts, so a page fitted to a width measures
  // that width again, within rounding.
  return static_cast<int>(std::lround(page_length * ppi)) + 2 * kPageMargin;
}

Zoom zoom_from_number(int number) {
  switch (number) {
    case 1:
      return Zoom::PageWidth;
    case 2:
      return Zoom::Actual;
    default:
      return Zoom::WholePage;
  }
}

}  // namespace koru2::gui
