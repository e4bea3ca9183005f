// The render module (lib/<arch>/koru2/render.so): the render room and the print service, for
// the program's door (render_door.cpp).
#include <cstring>

#include "cli/modules/modules.h"

namespace koru2::modules {

namespace {

class Render final : public RenderModule {
 public:
  std::unique_ptr<TextMetrics> pango_metrics(bool tables) const override {
    // The flag picks between two factories: the door's make_pango_metrics() passes true and its
    // make_pango_layout_metrics() passes false.
    return tables ? make_pango_metrics() : make_pango_layout_metrics();
  }
  std::unique_ptr<ImageLoader> pixbuf_loader() const override { return make_pixbuf_loader(); }
  // The door unwraps its first-use wrapper before calling, so `metrics` arrives as the object that
  // pango_metrics() made, not the wrapper around it.
  WmfPieces write_wmf_pieces(const Page& page, TextMetrics& metrics, BitmapForm form) const override {
    // The namespace is spelled out here and in the calls below whose member shares the free
    // function's name: the bare name would find the member and recurse.
    return koru2::write_wmf_pieces(page, metrics, form);
  }
  std::string write_wmf(const Page& page, TextMetrics& metrics, BitmapForm form) const override {
    return koru2::write_wmf(page, metrics, form);
  }
  bool play_pages(const std::vector<std::string>& wmf_files, OutputFormat format, const std::string& out_path,
                  int copies, std::string& error) const override {
    return koru2::play_pages(wmf_files, format, out_path, copies, error);
  }
  bool play_queued_pages(const std::vector<std::string>& queue, OutputFormat format, const std::string& out_path,
                         int copies, std::string& error, const PrintDocument& document) const override {
    return koru2::play_queued_pages(queue, format, out_path, copies, error, document);
  }
  bool render_page_file(const std::string& wmf_file, const std::string& out_path, std::string& error,
                        int dpi) const override {
    return koru2::render_page_file(wmf_file, out_path, error, dpi);
  }
  // The door sets the archival flag and split pattern on the new service before its first print.
  std::unique_ptr<HostPrintService> print_service() const override { return make_print_service(); }
  std::unique_ptr<PdfPagePreparer> prepare_pdf_pages(int folder_fd, const std::string& folder_path) const override {
    return koru2::prepare_pdf_pages(folder_fd, folder_path);
  }
};

// It holds no data, so one object serves every call; its address stays valid because load() keeps
// an accepted library open.
const Render render;

}  // namespace

}  // namespace koru2::modules

extern "C" __attribute__((visibility("default"))) const void* koru2_module_entry(const char* build) {
  return std::strcmp(build, KORU2_MODULE_BUILD) == 0 ? &koru2::modules::render : nullptr;
}
