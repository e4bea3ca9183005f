#pragma once
// A page like a letter's: its captions, one employee's values and the company logo, so that
// the benchmarks of the page writer and the player measure what a run does.

#include <memory>
#include <string>

#include "platform/report/display_list.h"
#include "platform/report/services.h"

namespace koru2::bench {

// The logo of the demo's first company, decoded once.
std::shared_ptr<const Bitmap> demo_logo();

// A letter page for employee number `employee`: the captions are the same on every page, the
// name, code, dates and amounts change with the number.
Page letter_page(int employee, TextMetrics& metrics);

}  // namespace koru2::bench
