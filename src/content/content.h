#pragma once
// The letter's content routines. Each works on the run's working state, host buffers and host
// values, reached through the run; only the statement routines and the trace take more: the
// statement, its file, the message or the line.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace koru2 {

struct Run;

// A named setting the letter reads, as it asks the host for it, and how many characters of its
// value the letter keeps (the width of the field that receives it; 0: only the first
// character counts, by design, as for a yes/no switch).
struct LetterSetting {
  std::string_view key;
  Byte switch_byte;
  std::string_view caption;
  std::string_view type_word;  // "Alfanumerica" or "Numerica"
  std::string_view default_value;
  std::size_t kept;
};

// The letter's settings in the order a run reads them; for the tools that set them.
std::span<const LetterSetting> letter_settings();
// The letter's setting of that key (exact spelling), or null.
const LetterSetting* find_letter_setting(std::string_view key);

// Settings.
void read_logo_setting(Run& run);         // "RPT:Logo" into LOC:LOGO, at the run's start
void read_letter_settings(Run& run);      // mode, the seven settings, the system row

// Statements: hands `sql` without trailing blanks to `file`. On refusal shows the stop dialog
// with the data layer's error text, one blank and its file-error text (plus one blank and the
// statement when `with_statement`); the user then ends the application (EndApplication is
// thrown) or the run goes on. Returns whether the statement was accepted.
bool hand_statement(Run& run, FileId file, std::string_view sql, bool with_statement = false);
// The failure stop for a statement that was not handed over: the stop dialog with `message`
// (plus one blank and `statement` when it is not empty).
void refuse_statement(Run& run, std::string message, std::string_view statement = {});
// The next row of `file`'s statement: its answer (0: a row). A host that answers
// kEndApplication (its own stop dialog, where the user ended the application) ends the run.
int next_row(HostFile& file);

// Employee selection.
void issue_employee_statement(Run& run);

// The letter loop: called once by the run; returns after the last letter, or ends the run
// through the early return when no employee qualifies.
void letter_routine(Run& run);

// Vacation record scan: reads employees until one has a qualifying vacation record.
void next_employee(Run& run);
// Day counts of the employee in the EMP buffer.
void count_vacation_days(Run& run);
// Settlement concept lines of the current employee.
void print_concept_lines(Run& run);
// Rebuilds GLO:DESCPMTO for the employee in the EMP buffer.
void rebuild_filter_description(Run& run);

// Appends one trace line to RRU when the trace switch is on.
void trace_line(Run& run, std::string_view line);

}  // namespace koru2
