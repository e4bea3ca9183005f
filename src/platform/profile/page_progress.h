#pragma once
// Progress of the stages that work page by page after the letters: exporting the pages and
// printing them. Each thread has at most one listener (the console's progress bar); with none
// a report costs one thread-local load.

#include <cstddef>

namespace koru2::progress {

enum class PageStage { Export, Print };

// Told after each page: the stage, the pages done and the pages in all.
using PageListener = void (*)(PageStage stage, std::size_t done, std::size_t total, void* context);

// Sets this thread's listener, null for none.
void set_page_listener(PageListener listener, void* context);
// Tells this thread's listener, if any.
void page_done(PageStage stage, std::size_t done, std::size_t total);

}  // namespace koru2::progress
