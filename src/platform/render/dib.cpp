// Device-independent bitmaps as the metafile player meets them: uncompressed, 1 to 32 bits
// a pixel, bottom-up or top-down, or run-length encoded with 8 or 4 bits a pixel (bottom-up).
// Other compressions and palette-relative bitmaps are not drawn.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/wmf_format.h"
#include "platform/render/wmf_player.h"

namespace koru2::render {
namespace {

constexpr std::int64_t kMaxPixels = 40'000'000;

constexpr std::uint32_t kBiRle8 = 1, kBiRle4 = 2;

// Run-length encoded indices (8 or 4 bits a pixel) as the rows of an uncompressed bottom-up
// bitmap of `stride` bytes a row. Pixels the encoding skips keep index 0; anything past the
// bitmap's edges is dropped. Empty when the data ends before the end-of-bitmap code.
std::string expand_rle(std::string_view data, std::int64_t width, std::int64_t height, int bits,
                       std::int64_t stride) {
  std::string out(static_cast<std::size_t>(stride * height), '\0');
  std::int64_t x = 0, y = 0;
  auto set = [&](std::uint8_t index) {
    if (x < width && y < height) {
      const std::size_t row = static_cast<std::size_t>(y * stride);
      if (bits == 8) {
        out[row + static_cast<std::size_t>(x)] = static_cast<char>(index);
      } else {
        char& b = out[row + static_cast<std::size_t>(x / 2)];
        b = static_cast<char>(x % 2 ? (static_cast<std::uint8_t>(b) & 0xF0) | (index & 0x0F)
                                    : (static_cast<std::uint8_t>(b) & 0x0F) | (index << 4));
      }
    }
    ++x;
  };
  std::size_t at = 0;
  auto next = [&](std::uint8_t& v) {
    if (at >= data.size()) return false;
    v = static_cast<std::uint8_t>(data[at++]);
    return true;
  };
  while (y < height) {
    std::uint8_t count = 0, value = 0;
    if (!next(count) || !next(value)) return {};
    if (count > 0) {  // a run: one index, or two alternating with 4 bits a pixel
      for (int i = 0; i < count && x < width; ++i)
        set(bits == 8 ? value : static_cast<std::uint8_t>(i % 2 ? value & 0x0F : value >> 4));
      continue;
    }
    if (value == 0) {  // end of the line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the bitmap
      return out;
    } else if (value == 2) {  // move right and up
      std::uint8_t dx = 0, dy = 0;
      if (!next(dx) || !next(dy)) return {};
      x += dx;
      y += dy;
    } else {  // `value` indices as they are, padded to a whole word
      const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      if (data.size() - at < bytes) return {};
      for (int i = 0; i < value; ++i) {
        const auto b = static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(bits == 8 ? i : i / 2)]);
        if (x < width) set(bits == 8 ? b : static_cast<std::uint8_t>(i % 2 ? b & 0x0F : b >> 4));
      }
      at = std::min(data.size(), at + bytes + (bytes % 2));
    }
  }
  return out;  // every row filled; the end code may follow or not
}

SurfacePtr decode_dib(std::string_view dib, std::uint16_t usage) {
  if (usage != wmf::kDibRgbColors) return nullptr;
  wmf::ByteReader r(dib);
  const std::uint32_t header = r.u32();
  std::int64_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint32_t compression = 0, used = 0;
  std::size_t entry = 4;
  if (header == 12) {  // the old core header
    width = r.u16();
    height = r.u16();
    r.u16();
    bits = r.u16();
    entry = 3;
  } else if (header >= 40 && header <= dib.size()) {
    width = r.i32();
    height = r.i32();
    r.u16();
    bits = r.u16();
    compression = r.u32();
    r.skip(12);
    used = r.u32();
    r.skip(4 + (header - 40));
  } else {
    return nullptr;
  }
  const bool rle = (compression == kBiRle8 && bits == 8) || (compression == kBiRle4 && bits == 4);
  if (!r.ok() || (compression != 0 && !rle) || (rle && height < 0)) return nullptr;
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || width * height > kMaxPixels)
    return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;

  std::vector<std::uint32_t> palette;
  std::size_t colours = used;
  if (bits <= 8 && colours == 0) colours = std::size_t{1} << bits;
  if (colours > 256 && bits <= 8) return nullptr;
  if (colours > 65536) return nullptr;
  for (std::size_t i = 0; i < colours; ++i) {
    std::uint32_t b = r.u8(), g = r.u8(), red = r.u8();
    if (entry == 4) r.u8();
    palette.push_back(0xFF000000u | red << 16 | g << 8 | b);
  }
  if (!r.ok()) return nullptr;
  const std::int64_t stride = ((width * bits + 31) / 32) * 4;
  std::string expanded;
  if (rle) {
    expanded = expand_rle(r.take(r.left()), width, height, bits, stride);
    if (expanded.empty()) return nullptr;
  } else if (stride * height > static_cast<std::int64_t>(r.left())) {
    return nullptr;
  }
  std::string_view pixels = rle ? std::string_view(expanded) : r.take(static_cast<std::size_t>(stride * height));

  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                static_cast<int>(height)));
  if (cairo_surface_status(surface.get())) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  const int out_stride = cairo_image_surface_get_stride(surface.get());
  auto byte = [&](std::int64_t at) {
    return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(at)]);
  };
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t src_row = (top_down ? y : height - 1 - y) * stride;
    auto* row = reinterpret_cast<std::uint32_t*>(out + y * out_stride);
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t px = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::int64_t bit = x * bits;
          const std::uint32_t index =
              (byte(src_row + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          px = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 16: {  // 5-5-5
          const std::uint32_t v = byte(src_row + 2 * x) | byte(src_row + 2 * x + 1) << 8;
          auto expand = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
          px = expand((v >> 10) & 31) << 16 | expand((v >> 5) & 31) << 8 | expand(v & 31);
          break;
        }
        case 24:
          px = byte(src_row + 3 * x + 2) << 16 | byte(src_row + 3 * x + 1) << 8 |
               byte(src_row + 3 * x);
          break;
        case 32:
          px = byte(src_row + 4 * x + 2) << 16 | byte(src_row + 4 * x + 1) << 8 |
               byte(src_row + 4 * x);
          break;
      }
      row[x] = 0xFF000000u | px;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}


// The logo of every page arrives again with each page: a hash of its size, its first and
// last bytes and bytes spread over the rest finds it without hashing the whole bitmap;
// the whole DIB is then compared.
std::uint64_t sample_hash(std::string_view dib, std::uint16_t usage) {
  std::uint64_t h = 1469598103934665603ull ^ dib.size() ^ (static_cast<std::uint64_t>(usage) << 48);
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  const std::size_t n = dib.size();
  const std::size_t edge = std::min<std::size_t>(n, 256);
  for (std::size_t i = 0; i < edge; ++i) mix(static_cast<unsigned char>(dib[i]));
  for (std::size_t i = n - edge; i < n; ++i) mix(static_cast<unsigned char>(dib[i]));
  if (n > 0)
    for (std::size_t k = 1; k < 256; ++k) mix(static_cast<unsigned char>(dib[n * k / 256]));
  return h;
}

}  // namespace

cairo_surface_t* PlayResources::bitmap(std::string_view dib, std::uint16_t usage) {
  const std::uint64_t hash = sample_hash(dib, usage);
  for (auto [it, end] = bitmaps_.equal_range(hash); it != end; ++it) {
    if (it->second.usage == usage && it->second.dib == dib) return it->second.surface.get();
  }
  SurfacePtr surface = decode_dib(dib, usage);
  if (surface) {
    // The same bitmap on every page is one image of a document: cairo's PostScript (and PDF)
    // surfaces define a source with a unique id once and use it again. Each kept bitmap is
    // another DIB, so its number among them is its id.
    char id[48];
    const int n = std::snprintf(id, sizeof id, "koru2-bitmap-%llu",
                                static_cast<unsigned long long>(++serial_));
    auto* kept = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n)));
    if (kept) {
      std::memcpy(kept, id, static_cast<std::size_t>(n));
      if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_UNIQUE_ID, kept,
                                      static_cast<unsigned long>(n), std::free, kept) != CAIRO_STATUS_SUCCESS)
        std::free(kept);
    }
  }
  std::size_t cost = dib.size() + 1;
  if (surface)
    cost += static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())) *
            static_cast<std::size_t>(cairo_image_surface_get_height(surface.get()));
  if (cached_bytes_ + cost > kBitmapCacheBytes) {
    bitmaps_.clear();
    cached_bytes_ = 0;
    let_go_ = true;
  }
  cached_bytes_ += cost;
  return bitmaps_.emplace(hash, KeptBitmap{std::string(dib), usage, std::move(surface)})->second.surface.get();
}

}  // namespace koru2::render
