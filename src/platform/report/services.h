#pragma once
// What the report engine needs from the rendering side: text measurement, image decoding and
// a receiver of finished pages. The letter code never sees how these are done.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/display_list.h"

namespace koru2 {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Advance width of a Windows-1252 text, thousandths of an inch.
  virtual std::int32_t width(const FontSpec& font, std::string_view text) = 0;
  // Height of a line of the font (ascent + descent), thousandths of an inch.
  virtual std::int32_t line_height(const FontSpec& font) = 0;
};

class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // The decoded image, or null when the file is missing or cannot be decoded. Implementations
  // decode a file once and serve it again from memory.
  virtual std::shared_ptr<const Bitmap> load(std::string_view path) = 0;
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Called once for every finished page, in page order.
  virtual void page_finished(const Page& page) = 0;
};

}  // namespace koru2
