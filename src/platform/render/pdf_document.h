#pragma once
// The PDF document being written: its pages as they come, with their fonts, images and
// structure, then the shared resources, the page tree, the outline (a bookmark a letter), the
// information and the catalog. Private to this folder.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front/printer.h"
#include "platform/render/pdf_file.h"
#include "platform/render/pdf_fonts.h"
#include "platform/render/pdf_images.h"
#include "platform/render/pdf_page.h"
#include "platform/render/pdf_structure.h"
#include "platform/render/wmf_player.h"

namespace koru2::render::pdf {

class PdfDocument final : public PageResources {
 public:
  PdfDocument(PdfSink sink, void* closure, const PrintDocument& doc);

  const PrintDocument& document() const { return doc_; }
  PdfFile& file() { return file_; }
  PlayResources& resources() override { return resources_play_; }
  PdfStructure& structure() { return structure_; }

  // The font for a page font at `em` points, loaded on first use.
  const TextMetricsAt* metrics(const WmfFont& f, double em) override {
    return fonts_.metrics(resources_play_.pango.context.get(), f, em);
  }
  // The faces of a text whose font `face` lacks some of its characters.
  const FallbackText& fallback(const WmfFont& f, double em, std::string_view s, PdfFont* face) override {
    return fonts_.fallback(resources_play_.pango.context.get(), f, em, s, face);
  }
  // The image of a decoded bitmap, written on first use.
  const PdfImage* image(cairo_surface_t* bitmap, std::string_view, std::uint16_t) override {
    return images_.image(bitmap);
  }

  // A font of a part's prepared pages as this document's next font.
  PdfFont* adopt_font(const PdfFont& font, bool bold, bool italic) {
    PdfFont* f = fonts_.adopt(font);
    f->bold = bold;
    f->italic = italic;
    return f;
  }

  // A page of `w` × `h` points with its content stream, its marked contents in the structure
  // tree (the parent tree's next entry).
  void add_page(double w, double h, std::string_view content);
  // The same with the content compressed already.
  void add_prepared_page(double w, double h, std::string_view compressed);
  // `tree_key` −1: a page outside the structure tree (a copy of an earlier page).
  void add_page_object(double w, double h, int contents, int tree_key = -1);

  struct PageEntry {
    int object, contents;
    double w, h;
  };
  const std::vector<PageEntry>& pages() const { return pages_list_; }

  // Everything after the pages; the bookmarks point into the first `first_copy_pages`.
  bool finish(const PrintDocument& doc, std::size_t first_copy_pages, std::string& why);

 private:
  void write_resources();
  void write_page_tree();
  int write_outlines(const PrintDocument& doc, std::size_t first_copy_pages);
  void write_catalog(const PrintDocument& doc, int outlines, int intent, int metadata);

  PdfFile file_;
  const PrintDocument& doc_;
  int catalog_ = 0, pages_ = 0, resources_ = 0, info_ = 0;
  PdfStructure structure_;
  PlayResources resources_play_;
  PdfFonts fonts_;
  PdfImages images_;
  std::vector<PageEntry> pages_list_;
};

// The copies after the first (page objects on the first copy's contents), then everything
// after the pages; a failure named after `target` in `error`.
bool finish_copies(PdfDocument& doc, const PrintDocument& document, int copies,
                   const std::string& target, std::string& error);

}  // namespace koru2::render::pdf
