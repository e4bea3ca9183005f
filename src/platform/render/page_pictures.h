#pragma once
// The report's pages as pictures, as the run makes them: real font metrics (pango), image
// decoding (gdk-pixbuf), each finished page written as a placeable Windows metafile into a
// folder of the run's own. Playing the pages into documents is in output.h, drawing one in a
// window in page_player.h.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/temp_folder.h"
#include "platform/report/services.h"

namespace koru2 {

namespace render {
class PageSpool;
}  // namespace render

// Text measurement through pango and fontconfig ("Arial" resolves to Liberation Sans when it
// is installed). Measurements are cached per font and text, and come from per-font tables of
// character advances and pair adjustments wherever pango's layout would give the same.
std::unique_ptr<TextMetrics> make_pango_metrics();
// The same measurements with a pango layout for every new text, without the tables: the
// yardstick the tables are checked against.
std::unique_ptr<TextMetrics> make_pango_layout_metrics();

// Image decoding through gdk-pixbuf (PNG, JPEG, BMP, GIF), each file decoded once.
std::unique_ptr<ImageLoader> make_pixbuf_loader();

// How a page's bitmaps are stored. Compact: a palette with run-length encoded indices where
// that is smaller, for pages that only this renderer reads back. Plain: never run-length
// encoded (an uncompressed palette bitmap, or 24-bit), for pages handed to other programs,
// several of which misread run-length encoded bitmaps.
enum class BitmapForm { Compact, Plain };

// The bytes of a placeable Windows metafile of the page: 1000 units to the inch, bounding box
// the page, anisotropic mapping, a white rectangle over the whole page first, text in
// Windows-1252 with the font's face, height, weight and charset, images as device-independent
// bitmaps stretched into their boxes.
std::string write_wmf(const Page& page, TextMetrics& metrics, BitmapForm form = BitmapForm::Compact);

// The same bytes in pieces, for writing them out without copying the bitmaps: `bytes` with
// each bitmap's bits left out, and the bits to put back at their offsets of `bytes`, in order.
// The bits belong to the writer's kept conversions: they hold until the next page is written.
struct WmfInsert {
  std::size_t at;
  std::string_view bytes;
};
struct WmfPieces {
  std::string bytes;
  std::vector<WmfInsert> inserts;
};
WmfPieces write_wmf_pieces(const Page& page, TextMetrics& metrics,
                           BitmapForm form = BitmapForm::Compact);

// A run's pages turned into PDF pages as they are finished, on the thread that makes them, for
// a run made of parts whose pages become one PDF: the PDF writer then joins the prepared pages
// instead of playing them one after another. `add` takes page `number` (1, 2, ... of the
// folder's queue) once it is written; a page it cannot prepare is played by the writer.
class PdfPagePreparer {
 public:
  virtual ~PdfPagePreparer() = default;
  virtual void add(int number, std::string_view page) = 0;
};
// For the page folder open as `folder_fd`, whose path is `folder_path` (UTF-8).
std::unique_ptr<PdfPagePreparer> prepare_pdf_pages(int folder_fd, const std::string& folder_path);

// A folder of the run's own under the system's temporary folder, removed with its files when
// the object goes (on every way out of the run).
class PageFolder {
 public:
  PageFolder();
  ~PageFolder();
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;
  const std::string& path() const { return folder_.path(); }
  bool ok() const { return folder_.ok(); }
  // The folder held open: its pages are written, read and removed relative to it.
  int fd() const { return folder_.fd(); }

  // From now on the pages go into one append-only file of the folder instead of a file each,
  // for a run whose pages are only read through this renderer (the PDF and PostScript writers,
  // the preview's page player): their queued names stay the names the files would have, and
  // those readers find them there. False (with the cause) when the file cannot be made: the
  // pages then go to files.
  bool keep_pages_in_spool(std::string& error);
  // The same, but the pages past the memory of the spool get a file each, as without it: for
  // pages that are exported, which the export then links under their name, rather than
  // writing them twice.
  bool keep_pages_in_memory(std::string& error);
  render::PageSpool* spool() const { return spool_.get(); }
  // From now on each page written is also prepared for the PDF writer (see PdfPagePreparer).
  void prepare_pdf_pages();
  PdfPagePreparer* pdf_pages() const { return pdf_pages_.get(); }

 private:
  bool keep_pages(bool file, std::string& error);
  TempFolder folder_;
  std::unique_ptr<render::PageSpool> spool_;
  std::unique_ptr<PdfPagePreparer> pdf_pages_;
};

// A page some run of the process holds without a file (kept in its page folder's spool), by
// the name its file would have (UTF-8): true with its bytes; `found` false when `name` is not
// such a page (it may be a file).
bool held_page(const std::string& name, std::string& bytes, bool& found);

// Writes each finished page as a metafile into the folder and appends its file name (full
// path, Windows-1252) to the queue. The n-th page is "pageNNNN.wmf" (four digits, more past
// 9999), written under that name straight into the run's own folder, or appended to the
// folder's spool when it keeps one (the name is then the spooled page's). A page that cannot be
// written leaves no file, but its name still goes into the queue, so that the queue keeps one
// entry per page: the export skips a file it cannot open, and printing refuses a missing page
// with its name. The failure is kept for the run to report. `form`: how the bitmaps are
// stored (Plain for pages that are exported).
class MetafilePageSink : public PageSink {
 public:
  MetafilePageSink(PageFolder& folder, std::vector<std::string>& queue, TextMetrics& metrics,
                   BitmapForm form = BitmapForm::Compact);
  void page_finished(const Page& page) override;
  int failed_pages() const { return failures_; }
  const std::string& last_error() const { return last_error_; }  // one line, empty when none

 private:
  PageFolder& folder_;
  std::vector<std::string>& queue_;
  TextMetrics& metrics_;
  BitmapForm form_;
  int pages_ = 0;
  int failures_ = 0;
  std::string last_error_;
};

}  // namespace koru2
