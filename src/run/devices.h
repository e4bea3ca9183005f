#pragma once
// Output devices: printer preparation and restore, report adjustments, page delivery with the
// export of the pages and the print preview.

namespace koru2 {

struct Run;

void prepare_printer(Run& run);
void adjust_report(Run& run);
void deliver_pages(Run& run);
void restore_printer(Run& run);

// Export of the preview queue's pages for the destination that exports them
// (Destination::Export); returns the number of pages exported.
int export_pages(Run& run);

}  // namespace koru2
