// The page writer on pages made from fuzz bytes, played back by the player. A page holds a few
// texts (any bytes, any face, 1 to 72 points, any bold and style values, any colour, positions
// on and off the page) and perhaps a small image. Properties:
//   - the writer's output is a placeable metafile: the key, a frame that is the page, and a
//     header checksum that matches;
//   - the player draws every page the writer writes (in memory for every input, and through
//     render_page_file to a PNG for one input in sixteen, by its size).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "play_support.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"
#include "platform/report/display_list.h"

namespace {

using koru2::fuzz::escaped;

constexpr const char* kFaces[] = {"Arial", "Times New Roman", "Courier New", "Liberation Sans", "DejaVu Sans",
                                  "Symbol", "Wingdings", ""};

std::uint16_t u16_at(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

koru2::FontSpec font_from(FuzzedDataProvider& in) {
  koru2::FontSpec f;
  if (in.ConsumeBool()) f.face = in.ConsumeRandomLengthString(40);
  else f.face = kFaces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFaces) - 1)];
  f.size_pt = in.ConsumeIntegralInRange(1, 72);
  f.bold = in.ConsumeBool();
  f.color = in.ConsumeIntegral<std::int32_t>();
  f.style = in.ConsumeIntegral<std::int32_t>();
  return f;
}

std::int32_t position(FuzzedDataProvider& in, std::int32_t page) {
  // Mostly on the page; sometimes anywhere an int32 reaches.
  if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeIntegral<std::int32_t>();
  return in.ConsumeIntegralInRange<std::int32_t>(-500, page + 500);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return -1;
  FuzzedDataProvider in(data, size);
  static const auto metrics = koru2::make_pango_metrics();
  static const std::string path = koru2::fuzz::scratch_file("page.wmf");
  static const std::string png = koru2::fuzz::scratch_file("page.png");

  koru2::Page page;
  page.number = 1;
  const bool landscape = in.ConsumeBool();
  page.width = in.ConsumeIntegralInRange<std::int32_t>(1000, 14000);
  page.height = in.ConsumeIntegralInRange<std::int32_t>(1000, 14000);
  if (landscape) std::swap(page.width, page.height);
  const int items = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < items; ++i) {
    if (in.ConsumeIntegralInRange(0, 5) == 0) {
      koru2::ImageItem image;
      image.x = position(in, page.width);
      image.y = position(in, page.height);
      image.width = in.ConsumeIntegralInRange<std::int32_t>(-3000, 3000);
      image.height = in.ConsumeIntegralInRange<std::int32_t>(-3000, 3000);
      auto bitmap = std::make_shared<koru2::Bitmap>();
      bitmap->width = in.ConsumeIntegralInRange(1, 16);
      bitmap->height = in.ConsumeIntegralInRange(1, 16);
      bitmap->rgba = in.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(bitmap->width) * bitmap->height * 4);
      bitmap->rgba.resize(static_cast<std::size_t>(bitmap->width) * bitmap->height * 4, 0x80);
      image.path = "logo.png";
      image.bitmap = std::move(bitmap);
      page.items.emplace_back(std::move(image));
    } else {
      koru2::TextItem t;
      t.font = font_from(in);
      t.x = position(in, page.width);
      t.y = position(in, page.height);
      t.text = in.ConsumeRandomLengthString(300);
      t.width = metrics->width(t.font, t.text);
      page.items.emplace_back(std::move(t));
    }
  }

  const std::string wmf = koru2::write_wmf(page, *metrics);
  KORU2_FUZZ_CHECK(wmf.size() >= 40 && wmf.compare(0, 4, "\xD7\xCD\xC6\x9A") == 0, koru2::dump(page));
  KORU2_FUZZ_CHECK(u16_at(wmf, 10) == page.width && u16_at(wmf, 12) == page.height && u16_at(wmf, 14) == 1000,
                   koru2::dump(page));
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < 20; at += 2) sum ^= u16_at(wmf, at);
  KORU2_FUZZ_CHECK(sum == u16_at(wmf, 20), koru2::dump(page));
  KORU2_FUZZ_CHECK(wmf.size() % 2 == 0 && u16_at(wmf, 22) == 1 && u16_at(wmf, 24) == 9, koru2::dump(page));

  std::string error;
  KORU2_FUZZ_CHECK(koru2::fuzz::play_in_memory(wmf, 4, error),
                   koru2::dump(page) + "\n" + error + "\n" + escaped(wmf.substr(0, 200)));
  if (size % 16 != 0) return 0;
  koru2::fuzz::write_bytes(path, wmf);
  bool drawn;
  {
    koru2::fuzz::FileCalls calls;
    drawn = koru2::render_page_file(path, png, error, 2);
  }
  KORU2_FUZZ_CHECK(drawn, koru2::dump(page) + "\n" + error + "\n" + escaped(wmf.substr(0, 200)));
  return 0;
}
