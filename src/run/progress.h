#pragma once
// The progress indicator: the share of employee rows read, shown by the progress window.

namespace koru2 {

struct Run;

void start_progress(Run& run);  // counters to 0, the total from the row count of EMP
void progress_step(Run& run);   // one employee row read

}  // namespace koru2
