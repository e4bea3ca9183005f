#pragma once
// Deflate in the zlib wrapper that FlateDecode reads, by libdeflate (whole buffers at once,
// about twice zlib's speed at a better ratio). Private to this folder.

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

struct libdeflate_compressor;

namespace koru2::render::pdf {

// One compressor kept a level, and one output buffer.
class Deflater {
 public:
  Deflater() = default;
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The compressed bytes stay in a buffer of the deflater's own (never cleared before use)
  // until the next call.
  bool compress(std::string_view in, int level, std::string_view& out);

 private:
  std::array<libdeflate_compressor*, 13> compressors_{};
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace koru2::render::pdf
