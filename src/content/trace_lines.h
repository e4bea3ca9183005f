#pragma once
// The lines of the diagnostic trace. Each writes its line only when the trace switch is on,
// composed from the values the scan and the day counts hold at the moment it is called.

namespace koru2 {

struct Run;

void trace_qualifying_row(Run& run);    // a VAC row that enters the letter
void trace_own_key_added(Run& run);     // the row's key joined the balance
void trace_second_key_added(Run& run);  // record 1 or 2 of the row's year joined the balance
void trace_periods_loaded(Run& run);    // an empty line, then the periods O_VACACI left
void trace_period(Run& run);            // a period about to be counted
void trace_day_counts(Run& run);        // the counts after the last period
void trace_balance_entry(Run& run);     // a balance entry, after the balance took it in

}  // namespace koru2
