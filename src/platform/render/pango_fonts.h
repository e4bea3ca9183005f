#pragma once
// What text measurement and the metafile player share, so that a text measured for the page
// lays out to the same width when the page is drawn: one font map setup (unhinted metrics,
// unrounded glyph positions), one font description, one text conversion. Private to this
// folder.

#include <cairo.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace koru2::render {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
  void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct AttrListUnref {
  void operator()(PangoAttrList* p) const {
    if (p) pango_attr_list_unref(p);
  }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListUnref>;

struct CairoDestroy {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// A font map of our own (font maps are not shared between threads) and a context on it at
// 72 dots per inch, so that one pixel is one point and nothing depends on a screen.
struct PangoSetup {
  GPtr<PangoFontMap> map;
  GPtr<PangoContext> context;
  PangoSetup();
};

// A Windows-1252 text as pango takes it: UTF-8, with control characters shown as blanks so
// that a stray tab or line feed neither moves the text nor breaks the line. Every input byte
// becomes exactly one character.
std::string pango_text(std::string_view cp1252);

// A font of `pixels` em height (device units), the face given in Windows-1252.
FontDescriptionPtr describe_font(std::string_view face_cp1252, double pixels, int weight,
                                 bool italic);

// Underline and strike-out as attributes (null when neither is set).
AttrListPtr decorations(bool underline, bool strike);

}  // namespace koru2::render
