#include "platform/report/report.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/picture/picture.h"
#include "platform/profile/stage_timer.h"

// How a band's controls become page items, and how bands go onto pages.
//
// Text in its box:
//   - A field's value is formatted with its picture; a number picture applied to a text
//     variable reads the text back as a number first (hours kept as formatted text).
//   - The blanks a picture pads a number or date with, and the trailing blanks of a text
//     variable, are not part of what is aligned: a right-aligned amount ends exactly `offset`
//     units left of its box's right edge whatever the picture's width. Fixed texts print
//     unchanged, blanks included (" hasta el ").
//   - A box without a width is as wide as its text plus its offset, so every alignment puts the
//     text at the box's left edge plus the offset; a box without a height is one line high.
//   - A text wider than its box is not cut at the box's edge: the picture has already cut the
//     value to the width the design allows, and cutting again by measured width would drop
//     letters whenever a font turns out wider than the one the design was drawn with.
//   - The text's top is the box's top. A value that formats to nothing adds no item.
//
// Page flow: a band's top is the flow position plus the band's own y shift; it fits when
// top + height stays within the detail area's bottom, and the next band follows at
// top + height. On a fresh page the flow position is the detail area's top. A band that does
// not fit on a page that already holds a band goes whole to the next page; a band taller than
// the whole detail area is placed at the top of a fresh page anyway, overflowing it, so that
// nothing is lost. A band marked `starts_page` ends the page it would follow on, unless that
// page is still empty.

namespace koru2 {
namespace {

std::string_view trim_blanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string_view trim_trailing(std::string_view s) {
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

template <typename T>
T read_as(const void* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool is_text(BindKind k) { return k == BindKind::CString || k == BindKind::String; }

// The text of a text binding, without its trailing blanks.
std::string_view text_value(const Binding& b) {
  if (b.ptr == nullptr) return {};
  const char* p = static_cast<const char*>(b.ptr);
  if (b.kind == BindKind::CString) return trim_trailing({p, ::strnlen(p, b.size)});
  return trim_trailing({p, b.size});
}

double number_value(const Binding& b) {
  if (b.ptr == nullptr) return 0;
  switch (b.kind) {
    case BindKind::CString:
    case BindKind::String: return deformat_number(text_value(b));
    case BindKind::Long:
    case BindKind::Date: return read_as<std::int32_t>(b.ptr);
    case BindKind::Short: return read_as<std::int16_t>(b.ptr);
    case BindKind::Byte: return read_as<std::uint8_t>(b.ptr);
    case BindKind::Real: return read_as<double>(b.ptr);
  }
  return 0;
}

// A day number from any binding; a real loses its fraction.
std::int32_t day_value(const Binding& b) {
  const double v = number_value(b);
  return static_cast<std::int32_t>(v);
}

// The printable text of a field: formatted by the picture, picture padding dropped.
std::string field_text(const Binding& b, const std::optional<Picture>& pic) {
  if (!pic) {  // no picture, or one this engine does not know: the plain value
    if (is_text(b.kind)) return std::string(text_value(b));
    return plain_number(number_value(b));
  }
  switch (pic->kind) {
    case PictureKind::Text: {
      const std::string plain = is_text(b.kind) ? std::string(text_value(b)) : plain_number(number_value(b));
      return std::string(trim_trailing(format_text(*pic, plain)));
    }
    case PictureKind::Date: return std::string(trim_blanks(format_date(*pic, day_value(b))));
    case PictureKind::Number: return std::string(trim_blanks(format_number(*pic, number_value(b))));
  }
  return {};
}

// Floor division, so that centring is the same on either side of zero.
std::int32_t half(std::int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

struct Report::Impl {
  const ReportLayout& layout;
  std::vector<Binding> bindings;
  TextMetrics& metrics;
  ImageLoader& images;

  struct ControlRef {
    const BandDef* band;
    const ControlDef* control;
  };
  std::map<int, const BandDef*> bands;      // by printing number
  std::map<int, ControlRef> controls;       // numbered controls
  std::map<const ControlDef*, std::optional<Picture>> pictures;
  int highest = 0;

  std::map<int, FontSpec> fonts;            // set_font, by number
  struct Image {
    std::string path;
    std::shared_ptr<const Bitmap> bitmap;
  };
  std::map<const ControlDef*, Image> control_images;

  bool open = false;
  bool landscape = false;
  PageSink* sink = nullptr;
  int finished = 0;
  std::map<int, int> band_prints;           // prints per band number
  Page page;
  bool page_used = false;  // a band has been placed on the current page
  std::int32_t cursor = 0;

  Impl(const ReportLayout& l, std::vector<Binding> b, TextMetrics& m, ImageLoader& i)
      : layout(l), bindings(std::move(b)), metrics(m), images(i) {
    for (const BandDef& band : layout.bands) {
      bands.emplace(band.number, &band);
      highest = std::max(highest, band.number);
      for (const ControlDef& c : band.controls) {
        if (c.number > 0) controls.emplace(c.number, ControlRef{&band, &c});
        highest = std::max(highest, c.number);
        if (c.kind == ControlKind::Field)
          pictures.emplace(&c, c.picture.empty() ? std::nullopt : parse_picture(c.picture));
      }
    }
    fresh_page();
  }

  std::int32_t page_width() const { return landscape ? layout.paper_height : layout.paper_width; }
  std::int32_t page_height() const { return landscape ? layout.paper_width : layout.paper_height; }

  // In landscape the designed detail height is kept where it fits; otherwise it is cut so that
  // the designed bottom margin stays on the shorter page.
  std::int32_t detail_bottom() const {
    const Rect& d = layout.detail;
    const std::int32_t margin = layout.paper_height - d.y - d.height;
    const std::int32_t height = std::min(d.height, page_height() - d.y - margin);
    return d.y + height;
  }

  void fresh_page() {
    // The next page's items take the room of the last one's.
    std::vector<PageItem> items = std::move(page.items);
    items.clear();
    page = Page{};
    page.items = std::move(items);
    page.number = finished + 1;
    page.width = page_width();
    page.height = page_height();
    page_used = false;
    cursor = layout.detail.y;
  }

  void finish_page() {
    if (!page_used && page.items.empty()) return;
    ++finished;
    if (sink != nullptr) sink->page_finished(page);
    fresh_page();
  }

  FontSpec band_font(const BandDef& band) const {
    if (auto it = fonts.find(band.number); it != fonts.end()) return it->second;
    return band.font ? *band.font : layout.font;
  }

  // A control's font: its replacement if it has one; a bold control otherwise carries a font of
  // its own, its band's designed font in bold, which a replaced band font does not reach; any
  // other control uses its band's font as it is now.
  FontSpec control_font(const BandDef& band, const ControlDef& c) const {
    if (c.number > 0) {
      if (auto it = fonts.find(c.number); it != fonts.end()) return it->second;
    }
    if (c.bold) {
      FontSpec f = band.font ? *band.font : layout.font;
      f.bold = true;
      return f;
    }
    return band_font(band);
  }

  std::string control_text(const ControlDef& c) const {
    if (c.kind == ControlKind::Text) return std::string(c.text);
    if (c.field < 0 || static_cast<std::size_t>(c.field) >= bindings.size()) return {};
    return field_text(bindings[c.field], pictures.at(&c));
  }

  // The band's items onto the page, the band's top-left corner at (left, top).
  void format_band(const BandDef& band, std::int32_t left, std::int32_t top) {
    std::vector<PageItem>& items = page.items;
    for (const ControlDef& c : band.controls) {
      if (c.hidden) continue;
      if (c.kind == ControlKind::Image) {
        auto it = control_images.find(&c);
        if (it == control_images.end()) continue;
        const Bitmap& bm = *it->second.bitmap;
        ImageItem item;
        // A box without a size takes the image's own size at 96 pixels to the inch. In a box
        // of its own the image keeps its proportions: as large as fits, centred.
        const std::int32_t box_w = c.width != kNotGiven ? c.width : bm.width * 1000 / 96;
        const std::int32_t box_h = c.height != kNotGiven ? c.height : bm.height * 1000 / 96;
        item.width = box_w;
        item.height = box_h;
        if (bm.width > 0 && bm.height > 0) {
          const std::int64_t by_width = static_cast<std::int64_t>(box_w) * bm.height / bm.width;
          if (by_width <= box_h) {
            item.height = static_cast<std::int32_t>(by_width);
          } else {
            item.width = static_cast<std::int32_t>(static_cast<std::int64_t>(box_h) * bm.width / bm.height);
          }
        }
        item.x = left + c.x + (box_w - item.width) / 2;
        item.y = top + c.y + (box_h - item.height) / 2;
        item.path = it->second.path;
        item.bitmap = it->second.bitmap;
        items.emplace_back(std::move(item));
        continue;
      }
      std::string text = control_text(c);
      if (text.empty()) continue;
      TextItem item;
      item.font = control_font(band, c);
      item.width = metrics.width(item.font, text);
      const std::int32_t box = c.width != kNotGiven ? c.width : item.width + c.offset;
      switch (c.align) {
        case Align::Left: item.x = c.x + c.offset; break;
        case Align::Right: item.x = c.x + box - c.offset - item.width; break;
        case Align::Center: item.x = c.x + half(box - item.width); break;
      }
      item.x += left;
      item.y = top + c.y;
      item.text = std::move(text);
      items.emplace_back(std::move(item));
    }
  }

  void print(const BandDef& band) {
    if (band.starts_page && page_used) finish_page();
    std::int32_t top = cursor + band.y;
    if (top + band.height > detail_bottom() && page_used) {
      finish_page();
      top = cursor + band.y;
    }
    format_band(band, layout.detail.x + band.x, top);
    page_used = true;
    cursor = top + band.height;
  }
};

Report::Report(const ReportLayout& layout, std::vector<Binding> bindings, TextMetrics& metrics,
               ImageLoader& images)
    : impl_(std::make_unique<Impl>(layout, std::move(bindings), metrics, images)) {}

Report::~Report() = default;

void Report::open() { impl_->open = true; }
void Report::close() { impl_->open = false; }
bool Report::is_open() const { return impl_->open; }

void Report::print_band(int number) {
  if (!impl_->open) return;
  const profile::StageScope timed(profile::Stage::Layout);
  auto it = impl_->bands.find(number);
  if (it == impl_->bands.end()) return;
  ++impl_->band_prints[number];
  impl_->print(*it->second);
}

int Report::band_prints(int number) const {
  auto it = impl_->band_prints.find(number);
  return it == impl_->band_prints.end() ? 0 : it->second;
}

void Report::end_page() { impl_->finish_page(); }

int Report::highest_number() const { return impl_->highest; }

void Report::set_font(int number, const FontSpec& font) {
  if (number == 0) return;
  if (impl_->bands.count(number) == 0 && impl_->controls.count(number) == 0) return;
  impl_->fonts[number] = font;
}

void Report::set_landscape() {
  // The page being filled turns too: nothing on it moves, only the paper and the detail
  // area's bottom change.
  impl_->landscape = true;
  impl_->page.width = impl_->page_width();
  impl_->page.height = impl_->page_height();
}

bool Report::set_image(int number, std::string_view path) {
  auto it = impl_->controls.find(number);
  if (it == impl_->controls.end() || it->second.control->kind != ControlKind::Image) return false;
  std::shared_ptr<const Bitmap> bitmap = impl_->images.load(path);
  if (!bitmap) return false;
  impl_->control_images[it->second.control] = {std::string(path), std::move(bitmap)};
  return true;
}

void Report::clear_image(int number) {
  auto it = impl_->controls.find(number);
  if (it != impl_->controls.end()) impl_->control_images.erase(it->second.control);
}

void Report::set_page_sink(PageSink* sink) { impl_->sink = sink; }

int Report::pages_finished() const { return impl_->finished; }

const Page& Report::current_page() const { return impl_->page; }

FontSpec Report::font_of(int number) const {
  if (auto c = impl_->controls.find(number); c != impl_->controls.end())
    return impl_->control_font(*c->second.band, *c->second.control);
  if (auto b = impl_->bands.find(number); b != impl_->bands.end()) return impl_->band_font(*b->second);
  return impl_->layout.font;
}

}  // namespace koru2
