#pragma once
// Page files played into a PDF written as it goes: text as text at the page's own positions in
// the page's fonts, each font embedded once as a subset, each bitmap embedded once and used by
// every page that shows it, every stream compressed; the document's title, subject, author,
// creation date and one bookmark a letter. The same pages and document give the same bytes.
// Private to this folder.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/front/printer.h"

namespace koru2::render {

// Receives the file's bytes in order; false when they could not be written.
using PdfSink = bool (*)(void* closure, const char* data, std::size_t size);

// `files` are played in order, `copies` times over (the copies share the first copy's page
// contents; the bookmarks point into the first copy). `queued`: every name is Windows-1252, as
// the run's page queue holds it; otherwise a name may be either. `target` names the output
// in error lines. False with one line in `error`.
bool write_pdf(const std::vector<std::string>& files, bool queued, int copies,
               const PrintDocument& document, PdfSink sink, void* closure,
               const std::string& target, std::string& error);

}  // namespace koru2::render
