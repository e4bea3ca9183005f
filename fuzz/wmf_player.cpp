// The metafile player on arbitrary files: a page picture that is damaged, cut short or made up
// must be refused with a reason or drawn, never crash or hang. Every input is played onto a
// small image at 4 dots per inch (the frame is capped at 200 inches, so the image stays
// small); one input in sixteen (by its size) also goes through the file functions, as a page
// file to a PNG at the same 4 dots per inch and to a PDF. Every way must agree on whether the
// player takes the file; the file functions may also refuse a page that cairo cannot draw
// ("cannot draw the page: ..."), which a page made up to be drawn at an extreme scale can be.
//
// The PDF is not drawn in memory on the fonts kept across inputs: cairo's PDF surface then
// loses a few of its objects now and then (about one page in a hundred over a long run).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "play_support.h"
#include "platform/render/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const bool played = koru2::fuzz::play_in_memory(bytes, 4, why);
  KORU2_FUZZ_CHECK(played == why.empty(), "the player answered " + std::to_string(played) + ": " + why);
  if (size % 16 != 0) return 0;

  static const std::string page = koru2::fuzz::scratch_file("page.wmf");
  static const std::string png = koru2::fuzz::scratch_file("page.png");
  static const std::string pdf_file = koru2::fuzz::scratch_file("page.pdf");
  koru2::fuzz::write_bytes(page, bytes);
  std::string error;
  bool drawn, printed;
  {
    koru2::fuzz::FileCalls calls;
    drawn = koru2::render_page_file(page, png, error, 4);
  }
  KORU2_FUZZ_CHECK(drawn == error.empty(), "render_page_file answered " + std::to_string(drawn) + ": " + error);
  KORU2_FUZZ_CHECK(drawn == played || koru2::fuzz::cairo_refused(error),
                   "in memory: " + why + ", render_page_file: " + error);
  const std::string png_error = error;
  error.clear();
  {
    koru2::fuzz::FileCalls calls;
    printed = koru2::play_pages({page}, koru2::OutputFormat::Pdf, pdf_file, 1, error);
  }
  KORU2_FUZZ_CHECK(printed == error.empty(), "play_pages answered " + std::to_string(printed) + ": " + error);
  KORU2_FUZZ_CHECK(printed == played || koru2::fuzz::cairo_refused(error),
                   "in memory: " + why + ", play_pages: " + error + ", PNG: " + png_error);
  return 0;
}
