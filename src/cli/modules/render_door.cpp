// The program's door to the render module: the calls of platform/render/page_pictures.h,
// platform/render/output.h and apphost/printing.h that the run, the print service and the
// tools make, handed on to the module. Fonts and images are loaded on their first use, so that
// a run that prints no letter never loads the module. (The other programs, the tests and
// libkoru2.so link the render room itself; this file is only the program's.)
#include <memory>
#include <string>
#include <vector>

#include "cli/modules/modules.h"
#include "platform/front/preview.h"

namespace koru2 {

namespace {

const modules::RenderModule& module() {
  return *static_cast<const modules::RenderModule*>(modules::module_interface("render"));
}

// The module's measurements, made at the first text measured.
class FirstUseMetrics final : public TextMetrics {
 public:
  explicit FirstUseMetrics(bool tables) : tables_(tables) {}
  std::int32_t width(const FontSpec& font, std::string_view text) override { return real().width(font, text); }
  std::int32_t line_height(const FontSpec& font) override { return real().line_height(font); }
  TextMetrics& real() {
    if (!real_) real_ = module().pango_metrics(tables_);
    return *real_;
  }

 private:
  bool tables_;
  std::unique_ptr<TextMetrics> real_;
};

// The module's image decoder, made at the first image loaded.
class FirstUseImages final : public ImageLoader {
 public:
  std::shared_ptr<const Bitmap> load(std::string_view path) override {
    if (!real_) real_ = module().pixbuf_loader();
    return real_->load(path);
  }

 private:
  std::unique_ptr<ImageLoader> real_;
};

// The module's print service, made at the first print. It reads the pages through the
// renderer, as the module's does.
class FirstUsePrintService final : public HostPrintService, public RendererPageReader {
 public:
  bool print(const std::vector<std::string>& pages, const PrinterSettings& settings, const PrintDocument& document,
             std::string& error) override {
    try {
      if (!real_) {
        real_ = module().print_service();
        real_->set_archival(archival_);
        real_->set_split(split_);
      }
    } catch (const std::runtime_error& e) {
      error = e.what();
      return false;
    }
    return real_->print(pages, settings, document, error);
  }
  const PrintReceipt& receipt() const override { return real_ ? real_->receipt() : none_; }
  void set_archival(bool archival) override {
    archival_ = archival;
    if (real_) real_->set_archival(archival);
  }
  void set_split(const std::string& pattern) override {
    split_ = pattern;
    if (real_) real_->set_split(pattern);
  }
  // As the module's print service answers.
  bool prints_pdf(const PrinterSettings& settings) const override {
    return !settings.print_to_file || !names_postscript(settings.device);
  }

 private:
  bool archival_ = false;
  std::string split_;
  PrintReceipt none_;
  std::unique_ptr<HostPrintService> real_;
};

// The page writer asks the module's own measurements for more than TextMetrics says.
TextMetrics& measured_by_module(TextMetrics& metrics) {
  if (auto* first_use = dynamic_cast<FirstUseMetrics*>(&metrics)) return first_use->real();
  return metrics;
}

}  // namespace

std::unique_ptr<TextMetrics> make_pango_metrics() { return std::make_unique<FirstUseMetrics>(true); }

std::unique_ptr<TextMetrics> make_pango_layout_metrics() { return std::make_unique<FirstUseMetrics>(false); }

std::unique_ptr<ImageLoader> make_pixbuf_loader() { return std::make_unique<FirstUseImages>(); }

std::string write_wmf(const Page& page, TextMetrics& metrics, BitmapForm form) {
  return module().write_wmf(page, measured_by_module(metrics), form);
}

WmfPieces write_wmf_pieces(const Page& page, TextMetrics& metrics, BitmapForm form) {
  return module().write_wmf_pieces(page, measured_by_module(metrics), form);
}

std::unique_ptr<PdfPagePreparer> prepare_pdf_pages(int folder_fd, const std::string& folder_path) {
  try {
    return module().prepare_pdf_pages(folder_fd, folder_path);
  } catch (const std::runtime_error&) {
    return nullptr;  // the pages are then played when they are printed, which says why
  }
}

bool play_pages(const std::vector<std::string>& wmf_files, OutputFormat format, const std::string& out_path,
                int copies, std::string& error) {
  try {
    return module().play_pages(wmf_files, format, out_path, copies, error);
  } catch (const std::runtime_error& e) {
    error = e.what();
    return false;
  }
}

bool play_queued_pages(const std::vector<std::string>& queue, OutputFormat format, const std::string& out_path,
                       int copies, std::string& error, const PrintDocument& document) {
  try {
    return module().play_queued_pages(queue, format, out_path, copies, error, document);
  } catch (const std::runtime_error& e) {
    error = e.what();
    return false;
  }
}

bool render_page_file(const std::string& wmf_file, const std::string& out_path, std::string& error, int dpi) {
  try {
    return module().render_page_file(wmf_file, out_path, error, dpi);
  } catch (const std::runtime_error& e) {
    error = e.what();
    return false;
  }
}

std::unique_ptr<HostPrintService> make_print_service() { return std::make_unique<FirstUsePrintService>(); }

// The program's host starts on a blank printer, which the print service takes for the system's
// default printer when it prints on one: asking the print service for its name before every
// run would load the module and wait for the scheduler's answer even for a print file. (What
// a blank printer means to the letter: the device saved and restored around a print to file.)
std::string default_printer_name() { return {}; }

}  // namespace koru2
