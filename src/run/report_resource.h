#pragma once
// What the run's report is made of: the report with its font metrics, image decoder, page
// folder and page writer, built from the render side's factories. Only the code that makes the
// report and hands its pages on includes this.

#include <memory>
#include <vector>

#include "platform/report/report.h"
#include "platform/render/page_pictures.h"
#include "run/run.h"

namespace koru2 {

// The report with what it needs: font metrics, the image decoder, the folder of the run's page
// pictures and the writer that turns finished pages into them.
struct ReportResource {
  std::unique_ptr<TextMetrics> metrics;
  std::unique_ptr<ImageLoader> images;
  std::unique_ptr<PageFolder> folder;
  std::unique_ptr<Report> report;
  std::unique_ptr<MetafilePageSink> sink;
  explicit ReportResource(std::vector<Binding> bindings);
};

// The bindings of the letter report's field controls, in the layout's order.
std::vector<Binding> letter_bindings(Run& run);

}  // namespace koru2
