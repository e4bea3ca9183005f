// Page files to PDF without a drawing library in between: each page's records become one
// content stream, written and compressed as soon as the page is played, so that a run of any
// length keeps only a few numbers a page in memory. The pieces: pdf_numbers (how the file
// spells numbers and strings), pdf_deflate, pdf_file (objects and the cross-reference stream),
// pdf_fonts and pdf_font_program (fonts and their subsets), pdf_images, pdf_structure (the
// tags), pdf_metadata, pdf_document (pages, outline, catalog), and pdf_page, pdf_text and
// pdf_reading_order (a page's content).

#include "platform/render/pdf_writer.h"

#include <algorithm>

#include "platform/profile/page_progress.h"
#include "platform/render/local_files.h"
#include "platform/render/page_spool.h"
#include "platform/render/pdf_document.h"
#include "platform/render/pdf_page.h"
#include "platform/render/pdf_prepared.h"
#include "platform/render/wmf_player.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render {

bool write_pdf(const std::vector<std::string>& files, bool queued, int copies,
               const PrintDocument& document, PdfSink sink, void* closure,
               const std::string& target, std::string& error) {
  // The pages of a run in parts come prepared.
  bool joined = false;
  const bool written = pdf::join_prepared(files, queued, copies, document, sink, closure, target, error, joined);
  if (joined) return written;
  pdf::PdfDocument doc(sink, closure, document);
  std::string bytes, why, content;
  std::size_t mark = 0;  // the next bookmark: where the next letter's section begins
  pdf::PageScratch scratch;
  for (const std::string& file : files) {
    const std::string page_name = queued ? cp1252_to_utf8(file) : local_name(file);
    if (page_name.empty()) {
      error = _f("{}: a page of the run has no page file (it was not written)", target);
      return false;
    }
    if (!read_page(page_name, kMaxPageFile, bytes, why)) {
      error = _f("{}: cannot read the page: {}", page_name, why);
      return false;
    }
    WmfPicture picture;
    if (!parse_wmf(bytes, picture, why)) {
      error = page_name + ": " + why;
      return false;
    }
    const std::size_t index = doc.pages().size();
    while (mark < document.bookmarks.size() &&
           static_cast<std::size_t>(std::max(document.bookmarks[mark].page, 0)) <= index) {
      if (static_cast<std::size_t>(document.bookmarks[mark].page) == index)
        doc.structure().begin_section(document.bookmarks[mark].title);
      ++mark;
    }
    pdf::PdfPage page(picture, doc, content, scratch);
    if (!page.play(why)) {
      error = page_name + ": " + why;
      return false;
    }
    doc.add_page(picture.width_inches() * 72.0, picture.height_inches() * 72.0, content);
    doc.structure().add_page(doc.pages().back().object, page.nodes(), page.marked_contents());
    if (!doc.file().ok()) return false;
    progress::page_done(progress::PageStage::Print, doc.pages().size(), files.size());
  }
  return pdf::finish_copies(doc, document, copies, target, error);
}

}  // namespace koru2::render
