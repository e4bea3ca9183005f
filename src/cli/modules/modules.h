#pragma once
// The program's modules: shared objects of its own that hold what only some runs need, so that
// `koru2 --version`, `koru2 --help` and a run that prints nothing start without their
// libraries. The render module holds the fonts, images, page pictures, PDF/PostScript output
// and the print service (cairo, pango, gdk-pixbuf, harfbuzz, libdeflate, CUPS); the PostgreSQL
// module holds the server data layer (libpq). The program takes the same calls from them that
// the other programs and libkoru2.so link directly (platform/render/page_pictures.h and
// output.h, apphost/printing.h, apphost/data_layer_p.h): its doors (render_door.cpp,
// postgresql_door.cpp) load the module the first time one is made and hand the call on.
//
// A module is a part of the program's own build: it uses the program's code (the file service,
// the catalogue, the stop request, ...) through the program's exported symbols and has no copy
// of it, and it hands C++ objects over. It is found only beside the program (modules.cpp),
// never on a search path, and one of another build is refused.

#include <memory>
#include <string>
#include <vector>

#include "apphost/data_layer.h"
#include "apphost/printing.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"

namespace koru2::modules {

// What a module and the program agree on; a module answers only the program of its build.
#define KORU2_MODULE_BUILD "koru2 " KORU2_VERSION " modules 2"
// The one symbol a module exports, koru2_module_entry: its interface when `build` is its own,
// else null.
using ModuleEntry = const void* (*)(const char* build);

class RenderModule {
 public:
  virtual std::unique_ptr<TextMetrics> pango_metrics(bool tables) const = 0;
  virtual std::unique_ptr<ImageLoader> pixbuf_loader() const = 0;
  virtual WmfPieces write_wmf_pieces(const Page& page, TextMetrics& metrics, BitmapForm form) const = 0;
  virtual std::string write_wmf(const Page& page, TextMetrics& metrics, BitmapForm form) const = 0;
  virtual bool play_pages(const std::vector<std::string>& wmf_files, OutputFormat format,
                          const std::string& out_path, int copies, std::string& error) const = 0;
  virtual bool play_queued_pages(const std::vector<std::string>& queue, OutputFormat format,
                                 const std::string& out_path, int copies, std::string& error,
                                 const PrintDocument& document) const = 0;
  virtual bool render_page_file(const std::string& wmf_file, const std::string& out_path, std::string& error,
                                int dpi) const = 0;
  virtual std::unique_ptr<HostPrintService> print_service() const = 0;
  virtual std::unique_ptr<PdfPagePreparer> prepare_pdf_pages(int folder_fd, const std::string& folder_path) const = 0;

 protected:
  ~RenderModule() = default;
};

class PostgresqlModule {
 public:
  virtual std::unique_ptr<DataLayer> open(const std::string& uri, std::string& error) const = 0;
  virtual std::string describe_server(const std::string& uri) const = 0;
  virtual std::string masked(const std::string& uri) const = 0;
  virtual bool holds_password(const std::string& uri) const = 0;

 protected:
  ~PostgresqlModule() = default;
};

// The module `name` ("render", "postgresql"), loaded on the first call and kept until the
// program ends. Throws std::runtime_error with one line naming the file when it cannot be
// loaded or is not of this build.
const void* module_interface(const char* name);

}  // namespace koru2::modules
