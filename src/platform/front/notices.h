#pragma once
// Notices: one-line remarks of the platform for the user (a logo that cannot be shown), which
// change nothing in the letter. The host of a thread sets where they go; without a sink they
// are dropped.

#include <functional>
#include <string_view>

namespace koru2 {

using NoticeSink = std::function<void(std::string_view line)>;

// The sink of the calling thread (an empty one drops them).
void set_notice_sink(NoticeSink sink);
void notice(std::string_view line);
// Whether the calling thread has a sink (a code that also runs outside a run writes its lines
// itself when it has none).
bool notice_sink_set();

}  // namespace koru2
