#pragma once
// The run's page pictures played into documents, as the host's print service and the command
// line deliver them: PDF (the renderer's own writer), PostScript and PNG (cairo).

#include <string>
#include <vector>

#include "platform/front/printer.h"

namespace koru2 {

// CairoPdf: a PDF drawn by cairo and pango, the reference that the PDF writer's output is
// compared with (positions, looks); printing never uses it.
enum class OutputFormat { Pdf, PostScript, Png, CairoPdf };

// File names given to the functions below may be Windows-1252 (as the letter code holds them)
// or UTF-8 (as a command line gives them): a name that is valid UTF-8 is taken as it is.

// Plays metafile pages into a document: a PDF written by the renderer's own PDF writer (text
// as text, fonts embedded once as subsets, each bitmap once), PostScript and PNG through
// cairo. Pages are played in order, `copies` times over (PDF and PostScript only). The output
// is written under a temporary name in the same folder and renamed when complete; on failure
// no file is left under `out_path` (a file that was there before stays as it was) and `error`
// says why in one line. A PNG holds one page: more page files are refused and copies are
// ignored.
bool play_pages(const std::vector<std::string>& wmf_files, OutputFormat format,
                const std::string& out_path, int copies, std::string& error);
// The same for the run's page queue as it stands: every name Windows-1252 (no converted copy
// of a long run's queue is made). A PDF keeps the document's title, subject, author,
// creation date and bookmarks.
bool play_queued_pages(const std::vector<std::string>& queue, OutputFormat format,
                       const std::string& out_path, int copies, std::string& error,
                       const PrintDocument& document = {});

// One page file to a PNG at `dpi` dots per inch, or to PDF, chosen by the extension of out
// (".png", ".pdf", also ".ps" for PostScript; letter case does not count).
bool render_page_file(const std::string& wmf_file, const std::string& out_path, std::string& error,
                      int dpi = 96);

}  // namespace koru2
