// Font programs for the PDF writer: the face's outlines say how it is embedded; harfbuzz cuts
// it down to the characters used, keeping its outlines' kind (a CFF face stays CFF).
#include "platform/render/pdf_font_program.h"

#include <hb-subset.h>

#include <memory>

#include "platform/voice/voice.h"

namespace koru2::render {

namespace {

struct BlobFree {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceFree {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};

bool has_table(hb_face_t* face, hb_tag_t tag) {
  std::unique_ptr<hb_blob_t, BlobFree> table(hb_face_reference_table(face, tag));
  return hb_blob_get_length(table.get()) > 0;
}

}  // namespace

Outlines outlines_of(hb_face_t* face) {
  if (has_table(face, HB_TAG('g', 'l', 'y', 'f'))) return Outlines::TrueType;
  if (has_table(face, HB_TAG('C', 'F', 'F', ' '))) return Outlines::Cff;
  return Outlines::None;
}

bool font_program(hb_face_t* face, const std::vector<hb_codepoint_t>& unicodes, const std::string& name,
                  FontProgram& program, std::string& why) {
  program.outlines = outlines_of(face);
  if (program.outlines == Outlines::None) {
    why = _f("the font {} has neither TrueType nor OpenType (CFF) outlines, so it cannot be embedded", name);
    return false;
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) {
    why = _("out of memory while embedding a font");
    return false;
  }
  hb_set_t* set = hb_subset_input_unicode_set(input);
  for (hb_codepoint_t u : unicodes) hb_set_add(set, u);
  // A simple font of CFF outlines finds its glyphs by name through the document's encoding:
  // the names stay.
  if (program.outlines == Outlines::Cff) hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_GLYPH_NAMES);
  std::unique_ptr<hb_face_t, FaceFree> subset(hb_subset_or_fail(face, input));
  hb_subset_input_destroy(input);
  if (!subset) {
    why = _("a font could not be embedded (its subset failed)");
    return false;
  }
  std::unique_ptr<hb_blob_t, BlobFree> blob(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  program.bytes.assign(data ? data : "", data ? length : 0);
  if (program.outlines == Outlines::TrueType) {
    program.font_subtype = "/TrueType";
    program.file_key = "/FontFile2 ";
    program.file_entries = "/Length1 " + std::to_string(program.bytes.size());
  } else {
    program.font_subtype = "/Type1";
    program.file_key = "/FontFile3 ";
    program.file_entries = "/Subtype/OpenType";
  }
  return true;
}

}  // namespace koru2::render
