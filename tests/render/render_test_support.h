#pragma once
// Helpers of the rendering tests: running a tool, building a page.

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/report/display_list.h"
#include "common/files.h"
#include "common/temp_dir.h"

namespace koru2::test {

struct ToolResult {
  int status = -1;
  std::string out, err;
};

// Runs a command line with its output and errors caught in files of `dir`.
inline ToolResult run_tool(const TempDir& dir, const std::string& command) {
  const std::string out = dir.file("tool.out"), err = dir.file("tool.err");
  ToolResult r;
  r.status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// A small PNG: a red square with a blue band, written with cairo.
inline void make_png(const std::string& path, int w = 40, int h = 30) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.8);
  cairo_rectangle(cr, 0, h / 3.0, w, h / 3.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

inline std::shared_ptr<const Bitmap> solid_bitmap(int w, int h, std::uint8_t r, std::uint8_t g,
                                                  std::uint8_t b, std::uint8_t a = 255) {
  auto bm = std::make_shared<Bitmap>();
  bm->width = w;
  bm->height = h;
  bm->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < bm->rgba.size(); i += 4) {
    bm->rgba[i] = r;
    bm->rgba[i + 1] = g;
    bm->rgba[i + 2] = b;
    bm->rgba[i + 3] = a;
  }
  return bm;
}

inline TextItem text_item(std::int32_t x, std::int32_t y, std::string text, bool bold = false) {
  TextItem t;
  t.x = x;
  t.y = y;
  t.text = std::move(text);
  t.font.bold = bold;
  return t;
}

}  // namespace koru2::test
