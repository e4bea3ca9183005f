#pragma once
// The report engine: prints bands of a layout, bound to variables, onto pages by the page flow,
// and hands each finished page to a sink. Independent of the letter.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/layout_types.h"
#include "platform/report/services.h"

namespace koru2 {

class Report {
 public:
  // The layout and the bindings (one per bound field, in the layout's field order) must
  // outlive the report.
  Report(const ReportLayout& layout, std::vector<Binding> bindings, TextMetrics& metrics,
         ImageLoader& images);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void open();
  void close();   // ends nothing: call end_page() first to keep the last page
  bool is_open() const;

  // Prints band `number` (1, 5, -1, 53 in the letter): formats its controls from the current
  // values and places it by the page flow. Unknown numbers print nothing, and so does a report
  // that is not open.
  void print_band(int number);
  // Ends the current page (if it has anything on it) and hands it to the sink.
  void end_page();

  // The highest number of a band or control (70 in the letter).
  int highest_number() const;
  // Replaces the font of band or control `number`; a band's font is what its controls without
  // a font of their own use. Numbers that name nothing are ignored. A bold control counts as
  // having a font of its own (its band's designed font in bold): replacing the band's font
  // does not reach it, only replacing its own does.
  void set_font(int number, const FontSpec& font);
  // The font band or control `number` prints in now (the report font for a number that names
  // nothing).
  FontSpec font_of(int number) const;
  // Turns the paper to landscape. Positions and sizes stay; the detail area keeps its designed
  // height where the shorter page allows it, otherwise it ends where the designed bottom
  // margin begins (for the letter: 8500 - 104 - 565 = 7831 high instead of 10331).
  void set_landscape();
  // Names the image file of image control `number`; false when the file is missing or cannot
  // be decoded, which leaves the control's image as it was. The image is stretched into the
  // control's box.
  bool set_image(int number, std::string_view path);
  // Image control `number` shows nothing until an image is named again.
  void clear_image(int number);
  // From now on each finished page goes to `sink`; pages finished before have gone nowhere.
  void set_page_sink(PageSink* sink);

  int pages_finished() const;
  // How many times band `number` was printed since the report was built.
  int band_prints(int number) const;
  // The page being filled, for tests.
  const Page& current_page() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace koru2
