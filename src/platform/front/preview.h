#pragma once
// The print preview (the public koru2/preview.h).

#include <koru2/preview.h>

#include <vector>

namespace koru2 {

struct PrintBookmark;
struct PrinterSettings;

// The pages the user asked to print, indices into the page list, first to last; all of them
// when `all`.
struct PageRange {
  bool all = true;
  int first = 0, last = 0;
};

// A preview that lists the letters and may ask for a part of the pages only, as the windowed
// front's does.
class LetterPreview {
 public:
  virtual ~LetterPreview() = default;
  // Where each letter begins and whose it is; given before show().
  virtual void set_letters(const std::vector<PrintBookmark>& letters) = 0;
  // After a show() that asked for printing: the pages asked for.
  virtual PageRange printed_pages() const = 0;
};

// A preview or print service of this program's own that reads the run's pages only through
// the renderer (its page player, its PDF and PostScript writers) says so: the run may then
// keep its pages in one spool file instead of a file each, and the pages' names lead those
// readers to them there. Any other preview or print service is given the pages as files.
class RendererPageReader {
 public:
  virtual ~RendererPageReader() = default;
  // False while somebody may open the page files by their names (a preview that tells the
  // user where they are).
  virtual bool reads_pages_through_renderer() const { return true; }
  // A print service: whether the pages printed with `settings` become one PDF of the
  // renderer's writer. A preview: whether the pages are printed without anybody choosing.
  // Both true: a run in parts prepares its pages for that PDF as it makes them.
  virtual bool prints_pdf(const PrinterSettings&) const { return false; }
  virtual bool prints_unasked() const { return false; }
};

}  // namespace koru2
