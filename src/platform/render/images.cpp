// Logo images through gdk-pixbuf. The file is read here, with a size cap, and only PNG, JPEG,
// BMP and GIF are handed to the decoder (recognised by their first bytes, so that no other
// loader ever sees the data); the dimensions are checked before any pixel is decoded, and of
// a GIF only its first image (what the letter shows) is decoded. A file that cannot be shown
// gives one notice, once per file for the loader's life.

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "platform/front/notices.h"
#include "platform/text/cp1252.h"
#include "platform/render/local_files.h"
#include "platform/render/pango_fonts.h"
#include "platform/render/page_pictures.h"
#include "platform/voice/voice.h"

namespace koru2 {
namespace {

constexpr std::size_t kMaxImageFile = 32u << 20;
constexpr gint64 kMaxPixels = 40'000'000;
constexpr std::size_t kChunk = 64 * 1024;

const char* image_type(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1A\n")) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("BM")) return "bmp";
  return nullptr;
}

struct Watch {
  bool refused = false;
  int height = 0;
  int top = INT_MAX, bottom = 0;  // rows decoded so far
  bool complete() const { return top <= 0 && bottom >= height; }
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->height = height;
  if (width <= 0 || height <= 0 || static_cast<gint64>(width) * height > kMaxPixels) {
    watch->refused = true;
    // A zero size makes the loaders stop before they allocate the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// The loaders do not all report a file that ends early: they leave the missing rows blank.
// Every row must have been decoded.
void on_area_updated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->top = std::min(watch->top, y);
  watch->bottom = std::max(watch->bottom, y + height);
}

// A GIF up to the end of its first image, then its trailer: an animation of many frames would
// otherwise be decoded whole (every frame, however many) although the letter shows the first.
// Only the block structure is walked; false when it does not hold.
bool first_gif_image(std::string_view b, std::string& out) {
  std::size_t at = 13;  // header and logical screen descriptor
  if (b.size() < at) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (byte(10) & 0x80) at += 3u << ((byte(10) & 7) + 1);  // global colour table
  // Data sub-blocks: a size byte, that many bytes, until a size of 0.
  const auto skip_blocks = [&](std::size_t& i) {
    for (;;) {
      if (i >= b.size()) return false;
      const std::size_t n = byte(i);
      i += 1 + n;
      if (n == 0) return true;
    }
  };
  while (at < b.size()) {
    const unsigned char kind = byte(at);
    if (kind == 0x21) {  // an extension: its label, then its sub-blocks
      at += 2;
      if (!skip_blocks(at)) return false;
    } else if (kind == 0x2C) {  // the first image: descriptor, local colour table, data
      if (at + 10 > b.size()) return false;
      const unsigned char packed = byte(at + 9);
      at += 10;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      at += 1;  // the code size
      if (!skip_blocks(at)) return false;
      out.assign(b.substr(0, at));
      out += '\x3B';
      return true;
    } else {
      return false;  // the trailer before any image, or no block at all
    }
  }
  return false;
}

// An interlaced PNG covers every row on its first pass; its end chunk tells it is whole.
bool png_is_whole(std::string_view b) {
  return b.find(std::string_view("IEND\xAE\x42\x60\x82", 8)) != std::string_view::npos;
}

std::shared_ptr<const Bitmap> decode(std::string_view bytes, std::string& why) {
  const char* type = image_type(bytes);
  if (!type) {
    why = _("it is not a PNG, JPEG, BMP or GIF image");
    return nullptr;
  }
  if (std::strcmp(type, "png") == 0 && !png_is_whole(bytes)) {
    why = _("the PNG image is cut short");
    return nullptr;
  }
  std::string first;
  if (std::strcmp(type, "gif") == 0) {
    if (!first_gif_image(bytes, first)) {
      why = _("the GIF image is damaged or cut short");
      return nullptr;
    }
    bytes = first;
  }
  why = _("the image cannot be decoded");
  GError* err = nullptr;
  render::GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, &err));
  if (!loader) {
    g_clear_error(&err);
    return nullptr;
  }
  Watch watch;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &watch);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(on_area_updated), &watch);
  bool ok = true;
  for (std::size_t at = 0; ok && !watch.refused && at < bytes.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, bytes.size() - at);
    ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at),
                                 n, &err);
    g_clear_error(&err);
  }
  // Closing reports a truncated file; it is always called so that the loader lets go.
  ok = gdk_pixbuf_loader_close(loader.get(), &err) && ok;
  g_clear_error(&err);
  if (watch.refused) {
    why = _f("its dimensions exceed the {} pixels a logo may have", kMaxPixels);
    return nullptr;
  }
  if (!ok || !watch.complete()) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (w <= 0 || h <= 0 || static_cast<gint64>(w) * h > kMaxPixels || channels < (alpha ? 4 : 3))
    return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  auto bm = std::make_shared<Bitmap>();
  bm->width = w;
  bm->height = h;
  bm->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* out = bm->rgba.data();
  for (int y = 0; y < h; ++y) {
    const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += channels, out += 4) {
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = alpha ? p[3] : 255;
    }
  }
  return bm;
}

class PixbufLoader final : public ImageLoader {
 public:
  std::shared_ptr<const Bitmap> load(std::string_view path) override {
    std::string key(path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string bytes, why;
    std::shared_ptr<const Bitmap> bitmap;
    if (render::read_regular_file(render::local_name(path), kMaxImageFile, bytes, why)) {
      if (bytes.empty()) {
        why = _("the file is empty");
      } else {
        bitmap = decode(bytes, why);
      }
    }
    if (!bitmap) notice(_f("logo {}: {}; the letters show no logo there", cp1252_to_utf8(path), why));
    cache_.emplace(std::move(key), bitmap);  // a failure is remembered too
    return bitmap;
  }

 private:
  std::unordered_map<std::string, std::shared_ptr<const Bitmap>> cache_;
};

}  // namespace

std::unique_ptr<ImageLoader> make_pixbuf_loader() { return std::make_unique<PixbufLoader>(); }

}  // namespace koru2
