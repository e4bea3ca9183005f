#pragma once
// A font file as a PDF embeds it: TrueType outlines as a TrueType font program (/FontFile2),
// OpenType with CFF outlines as an OpenType font program (/FontFile3 /Subtype /OpenType) of a
// Type 1 font, each cut down to the characters used. A face with neither (a Type 1 or bitmap
// file) cannot be embedded and is refused. Private to this folder.

#include <hb.h>

#include <string>
#include <vector>

namespace koru2::render {

enum class Outlines { TrueType, Cff, None };

Outlines outlines_of(hb_face_t* face);

struct FontProgram {
  Outlines outlines = Outlines::None;
  std::string bytes;           // the subset's file
  const char* font_subtype;    // the font dictionary's /Subtype
  const char* file_key;        // the descriptor's key for the file
  std::string file_entries;    // the file stream's own dictionary entries
};

// The subset of `face` holding the characters `unicodes`; false with one line in `why`.
// `name` names the face in that line.
bool font_program(hb_face_t* face, const std::vector<hb_codepoint_t>& unicodes, const std::string& name,
                  FontProgram& program, std::string& why);

}  // namespace koru2::render
