#pragma once
// The print preview: initialised with the page files, a few on/off options, shown from a page,
// answers whether the user asks for printing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace koru2 {

class Preview {
 public:
  virtual ~Preview() = default;
  virtual void init(const std::vector<std::string>& pages) = 0;
  virtual void set_option(int option, bool on) = 0;
  // zoom 0: whole page. Answers not 0 when the user asks for the pages to be printed.
  virtual std::uint8_t show(int zoom, int first_page, int across, int down) = 0;
  virtual void close() = 0;
};

class PreviewFactory {
 public:
  virtual ~PreviewFactory() = default;
  virtual std::unique_ptr<Preview> make_preview() = 0;
};

}  // namespace koru2
