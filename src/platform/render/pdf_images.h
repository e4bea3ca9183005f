#pragma once
// The PDF's images: each decoded bitmap becomes one image (with a soft mask when it is
// translucent), written at its first use and shared by every page that shows it. Private to
// this folder.

#include <cairo.h>

#include <map>
#include <string>
#include <vector>

#include "platform/render/pango_fonts.h"
#include "platform/render/pdf_file.h"

namespace koru2::render::pdf {

struct PdfImage {
  SurfacePtr surface;  // a reference of our own, so that the key cannot be reused
  std::string resource;
  int object = 0;
};

class PdfImages {
 public:
  // `archival`: the file's standard leaves smoothing to the reader.
  PdfImages(PdfFile& file, bool archival) : file_(file), archival_(archival) {}

  // The image of a decoded bitmap, written on first use.
  const PdfImage* image(cairo_surface_t* bitmap);

  // Every image, in the order of their objects.
  std::vector<const PdfImage*> in_order() const;
  bool empty() const { return images_.empty(); }

 private:
  void write_image(int object, cairo_surface_t* bitmap);

  PdfFile& file_;
  bool archival_;
  std::map<cairo_surface_t*, PdfImage> images_;
};

}  // namespace koru2::render::pdf
