#pragma once
// Pages turned into PDF pages on the thread that makes them, as they are finished, for a run
// made of parts whose pages become one PDF: each page's content stream played and compressed,
// its structure elements, the characters it shows in each font and the fonts and images it
// uses, in the order it first uses them. The PDF writer then only numbers and joins them.
// What a page holds goes to a file of the run's page folder; a few numbers a page stay in
// memory. Private to this folder.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front/printer.h"
#include "platform/render/pdf_fonts.h"
#include "platform/render/pdf_page.h"
#include "platform/render/page_pictures.h"

namespace koru2::render::pdf {

// A prepared page: where its record is and what the writer needs to number its objects.
struct PreparedPage {
  std::uint64_t at = 0;            // its record in the file
  std::uint32_t content = 0;       // compressed content bytes, first in the record
  std::uint32_t nodes = 0;         // structure elements, after the content
  std::int32_t mcids = 0;          // marked contents
  double w = 0, h = 0;             // points
  // The fonts and images the page uses, in the order it first uses them: a font's index (with
  // kBoldUse and kItalicUse as the page first asked for it), or kImageUse with an image's index.
  std::vector<std::uint32_t> uses;
  bool ready = false;
};
inline constexpr std::uint32_t kImageUse = 1u << 31, kBoldUse = 1u << 30, kItalicUse = 1u << 29;
inline constexpr std::uint32_t kUseIndex = kItalicUse - 1;

// An image of a part, with the DIB it was decoded from (which says which images are the same
// across parts).
struct PreparedImage {
  PdfImage image;
  std::string dib;
  std::uint16_t usage = 0;
};

// Writes the PDF of `files` (as write_pdf) by joining their prepared pages, when every page was
// prepared and the parts' fonts and images take the names one document gives them (`joined`
// then true, and the result and `error` are write_pdf's); otherwise nothing is written and
// `joined` is false.
bool join_prepared(const std::vector<std::string>& files, bool queued, int copies, const PrintDocument& document,
                   PdfSink sink, void* closure, const std::string& target, std::string& error, bool& joined);

// An element as a record holds it, at `at`.
TagNode prepared_node(const char* at);
inline constexpr std::size_t kPreparedNodeBytes = 9;
inline constexpr std::size_t kPreparedUsedBytes = 32;

class PreparedPages final : public PdfPagePreparer, public PageResources {
 public:
  // The record file made in the page folder open as `folder_fd`, whose path is `folder_path`;
  // the queue's names "<folder_path>/pageNNNN.wmf" are looked up here while it lives.
  PreparedPages(int folder_fd, std::string folder_path);
  ~PreparedPages() override;
  PreparedPages(const PreparedPages&) = delete;
  PreparedPages& operator=(const PreparedPages&) = delete;

  void add(int number, std::string_view page) override;

  PlayResources& resources() override { return play_; }
  const TextMetricsAt* metrics(const WmfFont& f, double em) override;
  const FallbackText& fallback(const WmfFont& f, double em, std::string_view s, PdfFont* face) override;
  const PdfImage* image(cairo_surface_t* bitmap, std::string_view dib, std::uint16_t usage) override;

  // Page `number` when it was prepared, else null.
  const PreparedPage* page(std::size_t number) const;
  // The page's record: its content, then its elements (TagNode), then the characters it
  // shows in each font it uses (256 flags a font, in the order of `uses`).
  bool read(const PreparedPage& page, std::string& record) const;
  const PdfFont& font(std::size_t index) const { return *fonts_.all()[index]; }
  const PreparedImage& prepared_image(std::size_t index) const { return images_[index]; }
  // Whether its bitmaps were all kept (else an image seen again became another), and what
  // they take.
  bool bitmaps_kept() const { return !play_.bitmaps_let_go(); }
  std::size_t bitmap_bytes() const { return play_.kept_bitmap_bytes(); }

  // The prepared pages of the queued name (UTF-8) with the page's number, else null.
  static PreparedPages* holding(std::string_view name, std::size_t& number);

 private:
  bool prepare(std::string_view bytes, PreparedPage& page, std::string& record);
  void use(std::uint32_t what);

  int fd_ = -1;
  std::string folder_;  // "<folder_path>/"
  std::uint64_t end_ = 0;
  PlayResources play_;
  PdfFile scratch_file_;  // numbers the fonts; never written
  PdfFonts fonts_;
  std::vector<PreparedImage> images_;
  std::vector<PreparedPage> pages_;  // page n at n - 1
  PageScratch scratch_;
  std::string content_, record_;
  Deflater deflater_;
  std::vector<std::uint32_t>* uses_ = nullptr;  // of the page being played
};

}  // namespace koru2::render::pdf
