// Deflate by libdeflate, one compressor a level.

#include "platform/render/pdf_deflate.h"

#include <libdeflate.h>

#include <algorithm>

namespace koru2::render::pdf {

Deflater::~Deflater() {
  for (libdeflate_compressor* c : compressors_)
    if (c) libdeflate_free_compressor(c);
}

bool Deflater::compress(std::string_view in, int level, std::string_view& out) {
  // The clamped level is the slot, so slot 0 stays null; a level's compressor is made on first use
  // and kept until the destructor.
  libdeflate_compressor*& c = compressors_[static_cast<std::size_t>(std::clamp(level, 1, 12))];
  if (!c) c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
  if (!c) return false;
  const std::size_t bound = libdeflate_zlib_compress_bound(c, in.size());
  if (bound > capacity_) {
    // At least doubling keeps reallocations few: with 1000 bytes held and 1200 needed, 2000 are
    // taken. The old contents are not carried over.
    capacity_ = std::max(bound, capacity_ * 2);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  const std::size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), buffer_.get(), bound);
  out = std::string_view(buffer_.get(), n);
  return n > 0;
}

}  // namespace koru2::render::pdf
