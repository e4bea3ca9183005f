// The document: pages as they come, then everything that refers to all of them.

#include "platform/render/pdf_document.h"

#include "platform/render/pdf_metadata.h"
#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {

// Writes a PDF whose pages go out as they come, while the objects that refer to all of them follow
// at the end. The numbers of the catalog, page tree, resources and information are reserved here,
// so a page can point at its parent and resources before those exist. add_page() and
// add_prepared_page() write a content stream and then a page object, which pages_list_ records.
// finish() runs once after the last page and turns that list, with the fonts and images gathered
// meanwhile, into the shared objects.
PdfDocument::PdfDocument(PdfSink sink, void* closure, const PrintDocument& doc)
    : file_(sink, closure),
      doc_(doc),
      catalog_(file_.reserve()),
      pages_(file_.reserve()),
      resources_(file_.reserve()),
      info_(file_.reserve()),
      structure_(file_, doc),
      fonts_(file_),
      images_(file_, doc.archival) {}

void PdfDocument::add_page(double w, double h, std::string_view content) {
  const int contents = file_.reserve();
  file_.stream(contents, "", content, kContentLevel);
  add_page_object(w, h, contents, structure_.next_key());
}

void PdfDocument::add_prepared_page(double w, double h, std::string_view compressed) {
  const int contents = file_.reserve();
  file_.stream_compressed(contents, "", compressed);
  add_page_object(w, h, contents, structure_.next_key());
}

void PdfDocument::add_page_object(double w, double h, int contents, int tree_key) {
  const int page = file_.reserve();
  // The returned string is the file's own buffer, so no other object may be begun before end().
  std::string& o = file_.begin(page);
  o += "<</Type/Page/Parent ";
  put_ref(o, pages_);
  o += "/MediaBox[0 0 ";
  put_number(o, w);
  o += ' ';
  put_number(o, h);
  o += "]/Resources ";
  put_ref(o, resources_);
  o += "/Contents ";
  put_ref(o, contents);
  // Key 0 is a real entry, so only a negative key leaves the page without a link to the structure
  // tree.
  if (tree_key >= 0) {
    o += "/StructParents ";
    put_int(o, tree_key);
    o += "/Tabs/S";
  }
  o += ">>";
  file_.end();
  // The position in this list is the page number that bookmarks use.
  pages_list_.push_back({page, contents, w, h});
}

// Resources shared by every page.
void PdfDocument::write_resources() {
  std::string& o = file_.begin(resources_);
  o += "<</ProcSet[/PDF/Text/ImageB/ImageC]";
  if (!fonts_.all().empty()) {
    o += "/Font<<";
    for (const auto& f : fonts_.all()) {
      o += '/';
      o += f->resource;
      o += ' ';
      put_ref(o, f->object);
    }
    o += ">>";
  }
  if (!images_.empty()) {
    o += "/XObject<<";
    for (const PdfImage* img : images_.in_order()) {
      o += '/';
      o += img->resource;
      o += ' ';
      put_ref(o, img->object);
    }
    o += ">>";
  }
  o += ">>";
  file_.end();
}

void PdfDocument::write_page_tree() {
  std::string& o = file_.begin(pages_);
  o += "<</Type/Pages/Count ";
  put_int(o, static_cast<long long>(pages_list_.size()));
  o += "/Kids[";
  for (std::size_t i = 0; i < pages_list_.size(); ++i) {
    if (i) o += (i % 16) ? ' ' : '\n';
    put_ref(o, pages_list_[i].object);
  }
  o += "]>>";
  file_.end();
}

int PdfDocument::write_outlines(const PrintDocument& doc, std::size_t first_copy_pages) {
  std::vector<const PrintBookmark*> marks;
  // A bookmark outside the first copy is dropped: its page number would be no valid index below,
  // or would point into a copy.
  for (const PrintBookmark& b : doc.bookmarks)
    if (b.page >= 0 && static_cast<std::size_t>(b.page) < first_copy_pages) marks.push_back(&b);
  // Object 0 is never reserved, so 0 tells write_catalog() that there is no outline.
  if (marks.empty()) return 0;
  const int root = file_.reserve();
  std::vector<int> items;
  // All numbers are taken before the first item is written, because an item names the next one in
  // /Next.
  for (std::size_t i = 0; i < marks.size(); ++i) items.push_back(file_.reserve());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const PageEntry& page = pages_list_[static_cast<std::size_t>(marks[i]->page)];
    std::string& o = file_.begin(items[i]);
    o += "<</Title";
    put_text_string(o, marks[i]->title);
    o += "/Parent ";
    put_ref(o, root);
    if (i > 0) {
      o += "/Prev ";
      put_ref(o, items[i - 1]);
    }
    if (i + 1 < marks.size()) {
      o += "/Next ";
      put_ref(o, items[i + 1]);
    }
    o += "/Dest[";
    put_ref(o, page.object);
    // Heights run up from the bottom of the page, so the page's height is its top edge; null keeps
    // the reader's zoom.
    o += "/XYZ 0 ";
    put_number(o, page.h);
    o += " null]>>";
    file_.end();
  }
  std::string& o = file_.begin(root);
  o += "<</Type/Outlines/First ";
  put_ref(o, items.front());
  o += "/Last ";
  put_ref(o, items.back());
  o += "/Count ";
  put_int(o, static_cast<long long>(items.size()));
  o += ">>";
  file_.end();
  return root;
}

void PdfDocument::write_catalog(const PrintDocument& doc, int outlines, int intent, int metadata) {
  std::string& o = file_.begin(catalog_);
  o += "<</Type/Catalog/Pages ";
  put_ref(o, pages_);
  if (outlines) {
    o += "/Outlines ";
    put_ref(o, outlines);
    o += "/PageMode/UseOutlines";
  }
  if (intent) {
    o += "/OutputIntents[";
    put_ref(o, intent);
    o += ']';
  }
  o += "/MarkInfo<</Marked true>>/StructTreeRoot ";
  put_ref(o, structure_.root());
  o += "/Lang";
  put_text_string(o, doc.language.empty() ? std::string_view("es-CO") : std::string_view(doc.language));
  o += "/ViewerPreferences<</DisplayDocTitle true>>/Metadata ";
  put_ref(o, metadata);
  o += ">>";
  file_.end();
}

bool PdfDocument::finish(const PrintDocument& doc, std::size_t first_copy_pages, std::string& why) {
  // Fonts are cut down to the characters used, so this waits until the last page is in. A font
  // that cannot be embedded stops the document here, with the reason in why.
  if (!fonts_.write(why)) return false;
  int intent = 0;
  if (doc.archival && !(intent = write_output_intent(file_, why))) return false;
  write_resources();
  write_page_tree();
  const int outlines = write_outlines(doc, first_copy_pages);
  structure_.write();
  const int metadata = write_metadata(file_, doc);
  write_info(file_, info_, doc);
  write_catalog(doc, outlines, intent, metadata);
  std::string trailer = "/Root ";
  put_ref(trailer, catalog_);
  trailer += "/Info ";
  put_ref(trailer, info_);
  // A sink that refused bytes gives false here, with why untouched.
  return file_.finish(trailer);
}

bool finish_copies(PdfDocument& doc, const PrintDocument& document, int copies,
                   const std::string& target, std::string& error) {
  // Counted before the loop, since pages() grows with each copy: two pages and three copies make
  // six page objects on two content streams.
  const std::size_t first_copy = doc.pages().size();
  for (int copy = 1; copy < copies; ++copy)
    for (std::size_t i = 0; i < first_copy; ++i) {
      // A copy, not a reference: add_page_object() appends to this same list and may move its
      // entries.
      const auto entry = doc.pages()[i];
      doc.add_page_object(entry.w, entry.h, entry.contents);
    }
  std::string why;
  if (!doc.finish(document, first_copy, why)) {
    if (!why.empty()) error = target + ": " + why;
    return false;
  }
  return true;
}

}  // namespace koru2::render::pdf
