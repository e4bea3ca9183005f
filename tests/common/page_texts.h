#pragma once
// What a test reads off the pages a letter run finished, and the criteria it gives the run:
// shared by the letter's tests on the scripted host and the runs on a real database.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/host.h"
#include "platform/report/display_list.h"
#include "platform/report/services.h"

namespace koru2::test {

inline void add_criterion(Host& host, Long value, std::string_view name) {
  host.glo.QCL.buffer.LONG = value;
  host.glo.QCL.buffer.NAME = name;
  host.glo.QCL.add();
}

// Keeps every finished page.
class PageCollector : public PageSink {
 public:
  void page_finished(const Page& page) override { pages.push_back(page); }
  std::vector<Page> pages;
};

// The texts printed on a page, in drawing order.
inline std::vector<std::string> texts(const Page& page) {
  std::vector<std::string> out;
  for (const PageItem& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) out.push_back(t->text);
  }
  return out;
}

inline std::vector<std::string> images(const Page& page) {
  std::vector<std::string> out;
  for (const PageItem& item : page.items) {
    if (const auto* i = std::get_if<ImageItem>(&item)) out.push_back(i->path);
  }
  return out;
}

inline bool shows(const Page& page, const std::string& text) {
  for (const std::string& t : texts(page)) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace koru2::test
