// Bitmaps as images: the colours unpremultiplied, the alpha as a soft mask.

#include "platform/render/pdf_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {
namespace {

// A bitmap's pixels as 8-bit RGB and alpha planes; false when every pixel is opaque.
bool split_pixels(cairo_surface_t* bitmap, std::string& rgb, std::string& alpha) {
  const int w = cairo_image_surface_get_width(bitmap), h = cairo_image_surface_get_height(bitmap);
  const int stride = cairo_image_surface_get_stride(bitmap);
  // Formats other than ARGB32 count as opaque, since the top byte of an RGB24 pixel is undefined
  // in cairo.
  const bool has_alpha = cairo_image_surface_get_format(bitmap) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(bitmap);
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  bool translucent = false;
  for (int y = 0; y < h; ++y) {
    // The stride is in bytes and may exceed four times the width, so each row is found from it.
    // Pixels are read as native 32-bit words, so the shifts hold on either byte order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      unsigned a = has_alpha ? p >> 24 : 255;
      unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a != 255) {
        translucent = true;
        if (a != 0) {  // cairo keeps colours premultiplied
          // Half the alpha is added to round: red 64 at alpha 128 gives (16320 + 64) / 128 = 128.
          // The cap matters when a component exceeds its alpha, as 200 at alpha 100 would give 510
          // and wrap in the byte. Alpha 0 is left out because it would divide by zero.
          r = std::min(255u, (r * 255 + a / 2) / a);
          g = std::min(255u, (g * 255 + a / 2) / a);
          b = std::min(255u, (b * 255 + a / 2) / a);
        }
      }
      rgb += static_cast<char>(r);
      rgb += static_cast<char>(g);
      rgb += static_cast<char>(b);
      alpha += static_cast<char>(a);
    }
  }
  return translucent;
}

}  // namespace

const PdfImage* PdfImages::image(cairo_surface_t* bitmap) {
  // The key is the surface's address, not its pixels: changes made to a bitmap after its first use
  // don't reach the file.
  if (auto it = images_.find(bitmap); it != images_.end()) return &it->second;
  PdfImage img;
  img.surface.reset(cairo_surface_reference(bitmap));
  img.resource = "Im" + std::to_string(images_.size() + 1);
  img.object = file_.reserve();
  write_image(img.object, bitmap);
  // Map nodes don't move, so the pointer stays good as later images are added.
  return &images_.emplace(bitmap, std::move(img)).first->second;
}

std::vector<const PdfImage*> PdfImages::in_order() const {
  std::vector<const PdfImage*> sorted;
  for (const auto& [key, img] : images_) sorted.push_back(&img);
  // The map iterates by address, which varies between runs; object numbers give a stable order.
  std::sort(sorted.begin(), sorted.end(), [](const PdfImage* a, const PdfImage* b) { return a->object < b->object; });
  return sorted;
}

void PdfImages::write_image(int object, cairo_surface_t* bitmap) {
  // Drawing still pending in cairo must reach the pixel memory before it is read directly.
  cairo_surface_flush(bitmap);
  std::string rgb, alpha;
  const bool translucent = split_pixels(bitmap, rgb, alpha);
  std::string dict = "/Type/XObject/Subtype/Image/Width ";
  put_int(dict, cairo_image_surface_get_width(bitmap));
  dict += "/Height ";
  put_int(dict, cairo_image_surface_get_height(bitmap));
  // Copied before the colour space is added, so the mask gets the same type and dimensions as its
  // image.
  std::string size_part = dict;
  // Smoothed when enlarged, except in an archival file, whose standard leaves it to the reader.
  const char* smooth = archival_ ? "" : "/Interpolate true";
  dict += "/ColorSpace/DeviceRGB/BitsPerComponent 8";
  dict += smooth;
  int mask = 0;
  if (translucent) {
    // The mask's number is taken before the image is written, because the image's dictionary
    // refers to it; its stream follows.
    mask = file_.reserve();
    dict += "/SMask ";
    put_ref(dict, mask);
  }
  file_.stream(object, dict, rgb, kOnceLevel);
  if (mask)
    file_.stream(mask, size_part + "/ColorSpace/DeviceGray/BitsPerComponent 8" + smooth, alpha, kOnceLevel);
}

}  // namespace koru2::render::pdf
