// The options of a run checked and made into the reference host's configuration and values,
// before the database is opened: a bad value leaves everything as it was.
#include <charconv>
#include <string>
#include <utility>

#include "host/destination.h"
#include "letters/letters_p.h"
#include "platform/date/day_number.h"
#include "platform/files/temp_folder.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::letters {

namespace {

// FACE,SIZE[,COLOR[,STYLE]]
bool parse_font(const std::string& text, DeviceChoice& d, std::string& error) {
  // Splits at every comma and keeps empty pieces, so "Arial," gives two parts and the empty second
  // one is refused below as not a number. A typeface name therefore cannot hold a comma.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // When no comma is left, `comma` is npos and the count runs past the end, so substr takes the
    // rest of the text.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty()) {
    error = _f("--font {}: expected FACE,SIZE[,COLOR[,STYLE]]", text);
    return false;
  }
  // Size, color and style in that order; the size must be given, while a color or style left out
  // stays 0.
  int values[3] = {0, 0, 0};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    int base = 10;
    std::string_view digits = p;
    // from_chars takes no 0x prefix even in base 16, so it is cut off first: "0xFF" is read as
    // "FF" and gives 255.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
      base = 16;
      digits.remove_prefix(2);
    }
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), values[i - 1], base);
    // Both tests are needed: `ec` catches an empty or overflowing number, `ptr` catches text after
    // it, as in "12pt", where reading stops at the 'p'.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
      error = _f("--font {}: '{}' is not a number", text, p);
      return false;
    }
  }
  // The device choice is touched only once every part has been read, so a refused font changes
  // nothing in it.
  d.replace_font = true;
  d.typeface = parts[0];
  d.font_size = values[0];
  d.font_color = values[1];
  d.font_style = values[2];
  return true;
}

// NAME=N, split at the first '='. A bare NAME counts as 1, but "NAME=" is refused because nothing
// follows the sign.
bool parse_criterion(const std::string& text, QclEntry& entry, std::string& error) {
  const auto eq = text.find('=');
  entry.NAME = utf8_to_cp1252(text.substr(0, eq));
  entry.LONG = 1;
  if (eq != std::string::npos) {
    const std::string n = text.substr(eq + 1);
    const auto r = std::from_chars(n.data(), n.data() + n.size(), entry.LONG);
    if (r.ec != std::errc() || r.ptr != n.data() + n.size()) {
      error = _f("--criterion {}: '{}' is not a whole number", text, n);
      return false;
    }
  }
  return true;
}

// --date: a real day of the calendar, which starts on 1801-01-01.
bool parse_run_date(const std::string& text, Date& day, std::string& error) {
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  // The length is tested first, so text[4] and text[7] are read only when they exist. This is
  // stricter than parse_iso_date(), which also takes surrounding blanks and a time of day.
  bool shape = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && digit(i);
  if (!shape) {
    error = _f("--date {}: expected a date YYYY-MM-DD", text);
    return false;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    std::from_chars(text.data() + at, text.data() + at + n, v);
    return v;
  };
  const int y = number(0, 4), m = number(5, 2);
  day = parse_iso_date(text);
  // parse_iso_date() gives 0 for a day its month does not have, such as 2023-02-29.
  if (m < 1 || m > 12 || day == 0) {
    error = _f("--date {}: no such day", text);
    return false;
  }
  // Needed beside the test for 0, since late 1800 still has day numbers: 1800-12-31 is day 3.
  if (y < 1801) {
    error = _f("--date {}: the calendar starts on 1801-01-01", text);
    return false;
  }
  return true;
}

// The whole numbers the command line bounds, bounded for every caller.
bool check_ranges(const LetterOptions& o, std::string& error) {
  struct Bound {
    const char* option;
    long long value, low, high;
  };
  const Bound bounds[] = {
      {"--copies", o.copies, 1, 999},
      {"--statement-timeout", o.statement_timeout, 0, 24 * 3600},
      {"--jobs", o.jobs, 0, kMostJobs},
  };
  // Both ends are allowed, so 999 copies pass and 1000 are refused; the first value out of bounds
  // ends the check.
  for (const Bound& b : bounds) {
    if (b.value < b.low || b.value > b.high) {
      error = _f("{} {}: expected a whole number from {} to {}", b.option, b.value, b.low, b.high);
      return false;
    }
  }
  return true;
}

}  // namespace

// Fills `p` as it goes, so after a false return it may be half filled and must not be used for a
// run.
bool prepare(const LetterOptions& o, bool long_print_file, Prepared& p, TempFolder& alias, std::string& error) {
  if (o.db.empty()) {
    error = _("--db is required: an SQLite file or a postgresql:// URI");
    return false;
  }
  if (!check_ranges(o, error)) return false;
  HostConfig& config = p.config;
  config.db = o.db;
  DeviceChoice& d = config.device;
  d.chosen = !o.no_device;
  d.destination = o.destination;
  d.output = o.output;
  d.driver = o.driver;
  d.copies = o.copies;
  d.landscape = o.landscape;
  d.archival = o.pdfa;
  d.split = o.split;
  if (!o.font.empty() && !parse_font(o.font, d, error)) return false;
  if (!o.date.empty()) {
    Date day = 0;
    if (!parse_run_date(o.date, day, error)) return false;
    config.today = day;
  }
  // Comes before any short name is made, so the output is judged under the name the caller gave.
  if (!check_device_choice(d, run_files(o.db, o.trace, o.sql_log), error, long_print_file)) return false;
  // The run's temporary folders go where no other user can rename or replace them; a TMPDIR
  // passed over is said once.
  std::string temp_note;
  // An empty result is a failure and the note is then the error; with a folder found, a note is
  // only something to say before the run.
  if (choose_temp_base(temp_note).empty()) {
    error = temp_note;
    return false;
  }
  if (!temp_note.empty()) p.notes.push_back(temp_note);
  // Kept before make_short_output() can replace d.output; print_file_name() compares the two to
  // give the caller's own name back in the summary.
  p.print_file = d.output;
  const std::optional<Destination> destination = parse_destination(d.destination);
  // Measured in Windows-1252, where an accented letter is one byte instead of the two it takes in
  // UTF-8.
  if (d.chosen && destination && output_name(*destination) == OutputName::PrintFile &&
      utf8_to_cp1252(d.output).size() > kOutputFieldWidth) {
    std::string alias_note;
    if (!make_short_output(p.print_file, alias, d.output, alias_note, error)) return false;
    // A note equal to the one already kept is dropped, so the same line is not said twice.
    if (!alias_note.empty() && alias_note != temp_note) p.notes.push_back(alias_note);
  }
  config.printer = o.printer;
  config.preview = o.preview;
  config.on_sql_error = o.on_sql_error;
  config.trace_file = o.trace;
  config.sql_log = o.sql_log;
  config.statement_timeout = o.statement_timeout;

  for (const std::string& c : o.criteria) {
    QclEntry e;
    if (!parse_criterion(c, e, error)) return false;
    p.criteria.push_back(e);
  }
  // The host's fields keep 10039 characters: a longer filter or order would be cut silently
  // into another condition.
  constexpr std::size_t kCapacity = decltype(GloValues::FILTRADO)::capacity;
  for (const auto& [option, text] : {std::pair<const char*, const std::string*>{"--filter", &o.filter}, {"--order", &o.order}}) {
    // Counted as the host will hold it, one byte a character and without trailing blanks: 10042
    // characters are reported as 3 more than the 10039 allowed.
    const std::size_t length = rtrim(utf8_to_cp1252(*text)).size();
    if (length > kCapacity) {
      error = _f("{} is {} characters long, {} more than the {} it may have", option, length, length - kCapacity,
                 kCapacity);
      return false;
    }
  }
  return true;
}

// Expects options that prepare() has accepted, as lengths are not checked again here. The options
// hold UTF-8 and the host's values Windows-1252, which is why the summary converts them back.
void fill_values(const LetterOptions& o, const Prepared& p, AppHost& host) {
  GloValues& glo = host.glo;
  glo.EMPRESA = utf8_to_cp1252(o.company);
  glo.NIT = utf8_to_cp1252(o.tax_id);
  glo.TIPO_NOM = utf8_to_cp1252(o.payroll_type);
  glo.CLASE_NOM = utf8_to_cp1252(o.payroll_class);
  glo.ANO = utf8_to_cp1252(o.year);
  glo.MES = utf8_to_cp1252(o.month);
  glo.PRD = utf8_to_cp1252(o.period);
  glo.STRING = utf8_to_cp1252(o.mode);
  glo.FILTRADO = utf8_to_cp1252(o.filter);
  glo.ORDEN = utf8_to_cp1252(o.order);
  glo.TRCINDICECIA = utf8_to_cp1252(o.company_table);
  glo.QCL.entries = p.criteria;
  // Stays last, so that it runs with the company, year, month and period of this run already in
  // place.
  host.load_period_control();
}

}  // namespace koru2::letters
