#pragma once
/// @file
/// @brief The print preview: shown the run's pages, it answers whether to print them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace koru2 {

/// The print preview of one run, made by PreviewFactory::make_preview(). After the last
/// letter the run calls init(), set_option(), show() and close(), in that order, on its thread.
class Preview {
 public:
  virtual ~Preview() = default;
  /// The page picture files of the run (placeable Windows metafiles), in page order. The files
  /// exist until the run ends; the preview must not keep their names beyond close().
  virtual void init(const std::vector<std::string>& pages) = 0;
  /// Turns a preview option on or off: 1 page navigation, 2 zoom.
  virtual void set_option(int option, bool on) = 0;
  /// Shows the pages from `first_page` (1-based), `across` by `down` at a time; zoom 0 shows
  /// the whole page. Answers not 0 when the user asks for the pages to be printed.
  virtual std::uint8_t show(int zoom, int first_page, int across, int down) = 0;
  /// Closes the preview; the run destroys it afterwards.
  virtual void close() = 0;
};

/// Makes the print preview of a run (Host::previews()).
class PreviewFactory {
 public:
  virtual ~PreviewFactory() = default;
  /// A new preview for a run, owned by the run. May return null: the run then has no preview
  /// and prints its pages as if the user had asked for it.
  virtual std::unique_ptr<Preview> make_preview() = 0;
};

}  // namespace koru2
