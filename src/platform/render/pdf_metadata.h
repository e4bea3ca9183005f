#pragma once
// What the PDF says about itself: the information dictionary, the same again as XMP, and the
// sRGB output intent of an archival file. Private to this folder.

#include <string>

#include "platform/front/printer.h"
#include "platform/render/pdf_file.h"

namespace koru2::render::pdf {

// The information dictionary as object `object`.
void write_info(PdfFile& file, int object, const PrintDocument& doc);

// The XMP metadata stream; its object number.
int write_metadata(PdfFile& file, const PrintDocument& doc);

// The output intent; its object number, or 0 with one line in `why` when the colour profile
// is not installed.
int write_output_intent(PdfFile& file, std::string& why);

}  // namespace koru2::render::pdf
