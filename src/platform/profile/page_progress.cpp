/*
 * Passes page counts to a listener kept per thread. The listener runs inside page_done(), so a
 * slow one holds up the page work.
 */
#include "platform/profile/page_progress.h"

namespace koru2::progress {
namespace {

thread_local PageListener t_listener = nullptr;
thread_local void* t_context = nullptr;

}  // namespace

void set_page_listener(PageListener listener, void* context) {
  t_listener = listener;
  t_context = context;
}

void page_done(PageStage stage, std::size_t done, std::size_t total) {
  if (t_listener) t_listener(stage, done, total, t_context);
}

}  // namespace koru2::progress
