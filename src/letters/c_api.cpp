// The C interface of the letters (koru2/koru2_c.h): the options set by their names, the result
// read through accessors, and no exception ever crossing into the caller.
#include <koru2/koru2_c.h>

#include <atomic>
#include <charconv>
#include <new>
#include <string>
#include <string_view>

#include <koru2/letters.h>
#include <koru2/version.h>

namespace {

using koru2::LetterOptions;

// The answers of koru2_options_set: zero for success, negative for a refusal, so a caller can tell
// an unknown name from a value that does not fit.
enum : int { kSet = 0, kNoSuchOption = -1, kBadValue = -2 };

// Accepts a text only if all of it is one decimal int: "12" and "-3" pass, while "", "+3", " 3",
// "12x" and a number too large for int fail.
bool whole_number(std::string_view text, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Knows these six spellings only, in lower case; "True" or an empty text is refused and leaves
// value as it was.
bool yes_no(std::string_view text, bool& value) {
  if (text == "true" || text == "1" || text == "yes") value = true;
  else if (text == "false" || text == "0" || text == "no") value = false;
  else return false;
  return true;
}

// Each option: its name and where its text goes.
struct TextOption {
  const char* name;
  // A pointer to member, so one loop in set_option can fill any of the fields; a new text option
  // needs just a line in the table.
  std::string LetterOptions::*field;
};
constexpr TextOption kTexts[] = {
    {"db", &LetterOptions::db},
    {"company", &LetterOptions::company},
    {"tax-id", &LetterOptions::tax_id},
    {"payroll-type", &LetterOptions::payroll_type},
    {"payroll-class", &LetterOptions::payroll_class},
    {"year", &LetterOptions::year},
    {"month", &LetterOptions::month},
    {"period", &LetterOptions::period},
    {"mode", &LetterOptions::mode},
    {"filter", &LetterOptions::filter},
    {"order", &LetterOptions::order},
    {"company-table", &LetterOptions::company_table},
    {"date", &LetterOptions::date},
    {"destination", &LetterOptions::destination},
    {"output", &LetterOptions::output},
    {"driver", &LetterOptions::driver},
    {"font", &LetterOptions::font},
    {"split", &LetterOptions::split},
    {"printer", &LetterOptions::printer},
    {"trace", &LetterOptions::trace},
    {"sql-log", &LetterOptions::sql_log},
};
struct NumberOption {
  const char* name;
  int LetterOptions::*field;
};
constexpr NumberOption kNumbers[] = {
    {"copies", &LetterOptions::copies},
    {"statement-timeout", &LetterOptions::statement_timeout},
    {"jobs", &LetterOptions::jobs},
};
struct FlagOption {
  const char* name;
  bool LetterOptions::*field;
};
constexpr FlagOption kFlags[] = {
    {"landscape", &LetterOptions::landscape},
    {"pdfa", &LetterOptions::pdfa},
    {"no-device", &LetterOptions::no_device},
};

// Finds the option by its exact, case-sensitive name, first in the three tables and then among the
// names that need handling of their own.
int set_option(LetterOptions& o, std::string_view name, std::string_view value) {
  for (const TextOption& t : kTexts) {
    if (name == t.name) {
      // Texts are stored as they come and replace the earlier value; their content is not judged
      // here.
      o.*t.field = std::string(value);
      return kSet;
    }
  }
  for (const NumberOption& n : kNumbers) {
    if (name == n.name) return whole_number(value, o.*n.field) ? kSet : kBadValue;
  }
  for (const FlagOption& f : kFlags) {
    if (name == f.name) return yes_no(value, o.*f.field) ? kSet : kBadValue;
  }
  if (name == "criterion") {
    // Adds to the list where other options overwrite, so each call gives one more criterion, kept
    // in the order of the calls.
    o.criteria.emplace_back(value);
    return kSet;
  }
  if (name == "preview") {
    // An unknown word returns kBadValue and keeps the answer set before.
    if (value == "print") o.preview = koru2::PreviewAnswer::Print;
    else if (value == "close") o.preview = koru2::PreviewAnswer::Close;
    else if (value == "ask") o.preview = koru2::PreviewAnswer::Ask;
    else return kBadValue;
    return kSet;
  }
  if (name == "on-sql-error") {
    if (value == "quit") o.on_sql_error = koru2::StopAnswer::EndApplication;
    else if (value == "continue") o.on_sql_error = koru2::StopAnswer::Continue;
    else return kBadValue;
    return kSet;
  }
  return kNoSuchOption;
}

// The pointer leads into the result's own string: it holds until the result is freed or used for
// another run. An index past the end gives null.
const char* nth(const std::vector<std::string>& lines, size_t i) {
  return i < lines.size() ? lines[i].c_str() : nullptr;
}

}  // namespace

struct koru2_options {
  LetterOptions options;
  // Kept beside the options because an atomic cannot be copied, while LetterOptions is copied for
  // each run. Nothing here sets it back to false, so once cancelled, the object stays cancelled
  // for later runs.
  std::atomic<bool> cancel{false};
  koru2_progress_fn progress = nullptr;
  void* user = nullptr;
};

struct koru2_result {
  koru2::LetterResult result;
};

extern "C" {

const char* koru2_version(void) { return KORU2_VERSION_STRING; }

koru2_options* koru2_options_new(void) {
  koru2_options* o = new (std::nothrow) koru2_options;
  // Points into the object itself, so the object must stay at this address; callers hold it only
  // by pointer.
  if (o) o->options.cancel = &o->cancel;
  return o;
}

void koru2_options_free(koru2_options* options) { delete options; }

int koru2_options_set(koru2_options* options, const char* name, const char* value) {
  if (options == nullptr || name == nullptr || value == nullptr) return kNoSuchOption;
  try {
    return set_option(options->options, name, value);
  } catch (...) {
    return kBadValue;  // out of memory
  }
}

// A null progress turns reporting off. The user pointer is handed back untouched and must stay
// valid while a run may report.
void koru2_options_set_progress(koru2_options* options, koru2_progress_fn progress, void* user) {
  if (options == nullptr) return;
  options->progress = progress;
  options->user = user;
}

// Only raises the flag and returns without waiting; the run notices it at its own stops.
void koru2_options_cancel(koru2_options* options) {
  if (options) options->cancel.store(true);
}

koru2_result* koru2_result_new(void) { return new (std::nothrow) koru2_result; }

void koru2_result_free(koru2_result* result) { delete result; }

int koru2_letters_run(const koru2_options* options, koru2_result* result) {
  if (options == nullptr || result == nullptr) return 2;
  try {
    // The copy takes the progress wrapper, leaving the caller's options unchanged. Its cancel
    // pointer still leads to the original flag, so the options must not be freed during the run.
    LetterOptions o = options->options;
    if (options->progress) {
      const koru2_progress_fn tell = options->progress;
      void* const user = options->user;
      o.progress = [tell, user](const koru2::LetterProgress& p) {
        // Converts by number, so koru2_stage must give each stage the same value as the C++ enum.
        tell(user, static_cast<koru2_stage>(p.stage), p.done, p.total, p.percent);
      };
    }
    // Replaces what an earlier run left, which ends the life of the strings read from it.
    result->result = koru2::run_letters(o);
  } catch (...) {  // out of memory before the run
    // Emptied first, so the accessors cannot show an earlier run's letters or files beside the
    // failure status.
    result->result = koru2::LetterResult{};
    result->result.exit_status = 1;
  }
  return result->result.exit_status;
}

// Without a result the accessors still answer: status 2, as for a bad option, counts of 0, an
// empty summary and null lines.
int koru2_result_status(const koru2_result* result) { return result ? result->result.exit_status : 2; }
int koru2_result_letters(const koru2_result* result) { return result ? result->result.letters : 0; }
int koru2_result_pages(const koru2_result* result) { return result ? result->result.pages : 0; }
const char* koru2_result_summary(const koru2_result* result) { return result ? result->result.summary.c_str() : ""; }
size_t koru2_result_file_count(const koru2_result* result) { return result ? result->result.files.size() : 0; }
const char* koru2_result_file(const koru2_result* result, size_t i) { return result ? nth(result->result.files, i) : nullptr; }
size_t koru2_result_failure_count(const koru2_result* result) { return result ? result->result.failures.size() : 0; }
// After a run with status 0 this list is empty, since a recorded failure rules that status out.
const char* koru2_result_failure(const koru2_result* result, size_t i) {
  return result ? nth(result->result.failures, i) : nullptr;
}
size_t koru2_result_warning_count(const koru2_result* result) { return result ? result->result.warnings.size() : 0; }
// Warnings leave the exit status alone, so they are worth reading after a successful run too.
const char* koru2_result_warning(const koru2_result* result, size_t i) {
  return result ? nth(result->result.warnings, i) : nullptr;
}

}  // extern "C"
