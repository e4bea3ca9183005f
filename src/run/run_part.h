#pragma once
// A run made of parts: the host splits one run's employees into contiguous parts and makes each
// part as a run of its own on a thread of its own. A part asks here what only the whole run
// knows; a run that is no part (none bound on its thread) is the whole run.

#include <string>
#include <vector>

namespace koru2 {

struct PrintBookmark;

// What a letter takes over from the letter before it: the company data of the last division
// found with data, and the logo file whose picture the header shows ("" for none).
struct CarriedLetterData {
  std::string company, tax_id, logo;  // Windows-1252, as the working state holds them
  std::string shown_logo;
};

class RunPart {
 public:
  virtual ~RunPart() = default;
  // Whether this is the first part, whose letters need nothing from an earlier one.
  virtual bool first() const = 0;
  // After the part's first employee read showed that none of its employees qualifies: whether
  // this part says that no letter was printed (the first part, when no part has a letter);
  // `now` is what the part's letters leave, its start's.
  virtual bool says_no_letters(const CarriedLetterData& now) = 0;
  // What the last letter of the parts before this one left (waits for them).
  virtual CarriedLetterData carried_before() = 0;
  // After the part's last letter, with its finished pages and where its letters begin, and
  // what its last letter leaves: true in the part that delivers the whole report, `pages` and
  // `letters` then holding every part's in the run's order; false in the others, once the
  // report has been delivered (their pages live until then).
  virtual bool deliver_here(std::vector<std::string>& pages, std::vector<PrintBookmark>& letters,
                            const CarriedLetterData& left) = 0;
};

// The part the calling thread's run makes; null: the run is the whole run.
void bind_run_part(RunPart* part);
RunPart* bound_run_part();

}  // namespace koru2

namespace koru2 {

struct Run;

// The steps of a run that differ when it is a part, each a no-op in a whole run.
// After the first employee read found nobody: whether the run says that no letter was printed.
bool says_no_letters(Run& run);
// Before the part's first letter takes its division's data (`found`: the division's record is
// in the DTS buffer): a letter whose data is not all its own takes over the earlier parts'.
void take_over_letter_data(Run& run, bool found);
// After the last letter: whether this run delivers the pages (the whole run's, in order).
bool gathers_pages(Run& run);

}  // namespace koru2
