// The tools around the letter run: create a database, make a demo database, settings, render.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/demo_data.h"
#include "apphost/sql_data.h"
#include "apphost/sqlite_db.h"
#include "cli/commands.h"
#include "cli/install_paths.h"
#include "cli/shown_text.h"
#include "content/content.h"
#include "platform/render/output.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// The result is a view into the caller's text, so it is valid only as long as that text. Only
// spaces and tabs are cut; text made of nothing else comes back empty.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number as a "Numerica" setting holds it: an optional sign, digits, and a fraction after
// a point unless a whole number is asked for; blanks around it are allowed.
bool is_number(std::string_view text, bool whole) {
  text = trim_blanks(text);
  // At most one sign is taken off, so "+-5" fails: the second sign is neither a digit nor a point.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  // Digits on both sides of the point go into one count. With a fraction allowed, "5." and ".5"
  // therefore pass, while "." and "-" fail for want of a digit.
  std::size_t digits = 0, i = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (!whole && i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // Anything left unread makes the text no number: "12a" stops at the "a", "1.2.3" at the second
  // point, and "1.5" at its point when a whole number is asked for.
  return digits > 0 && i == text.size();
}

// The type word the settings store keeps for the key, or the letter's when the store has
// none yet. Empty when neither knows the key.
std::string type_word_of(DataLayer& db, const std::string& key, const LetterSetting* letter) {
  // A statement that cannot be prepared, a key without a row and a blank type word all fall
  // through to the letter's own type word.
  auto s = db.prepare("SELECT TIPO FROM VSV WHERE CLAVE = ?");
  if (s->ok()) {
    s->bind_text(1, key);
    if (s->step() == Step::Row) {
      const std::string stored(trim_blanks(s->column_text(0)));
      if (!stored.empty()) return stored;
    }
  }
  return letter != nullptr ? cp1252_to_utf8(letter->type_word) : std::string();
}

// Sets KEY to VALUE: a numeric setting takes only a number (exit 2, nothing stored); a text
// longer than what the letter keeps of it, or with characters the letter cannot print, is
// stored with a warning. A key of the letter that is new to the store gets its caption and
// type word too, as a run would store them.
int set_setting(DataLayer& db, const std::string& key, const std::string& value) {
  // What a listing would show escaped is not stored at all.
  if (trim_blanks(key).empty()) return usage_error(_("a setting's key cannot be empty or blank; nothing was stored"));
  // This check comes before the messages further down, which print the key as it is; here it goes
  // through shown() because it may hold control characters.
  if (has_control(key) || !is_utf8(key)) {
    return usage_error(
        _f("the key {} holds a control character or a byte that is not UTF-8; nothing was stored", shown(key)));
  }
  if (has_control(value) || !is_utf8(value)) {
    return usage_error(_f("{}: the value {} holds a control character or a byte that is not UTF-8; nothing was stored",
                          key, shown(value)));
  }
  // The letter's settings are looked up by their Windows-1252 spelling, while the store is asked
  // with the UTF-8 key.
  const LetterSetting* letter = find_letter_setting(utf8_to_cp1252(key));
  const std::string type_word = type_word_of(db, key, letter);
  // The store's type word wins over the letter's: a key stored with another type word is not
  // checked as a number, even if the letter calls it "Numerica".
  if (same_ascii_letters(type_word, "Numerica")) {
    // The letter takes its numeric settings as whole numbers.
    const bool whole = letter != nullptr;
    if (!is_number(value, whole)) {
      return usage_error(whole ? _f("{} is a numeric setting: \"{}\" is not a whole number; nothing was stored", key, value)
                               : _f("{} is a numeric setting: \"{}\" is not a number; nothing was stored", key, value));
    }
    if (whole) {
      // The number is parsed only to test that it fits 64 bits; what gets stored is the text as
      // given. 9223372036854775807 passes and 9223372036854775808 is refused.
      std::int64_t n = 0;
      std::string_view digits = trim_blanks(value);
      // from_chars accepts a minus sign but no plus, so "+12" is parsed as "12". Reading front()
      // needs text that is not empty, which is_number has already established.
      if (digits.front() == '+') digits.remove_prefix(1);
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (r.ec != std::errc()) {
        return usage_error(_f("{}: {} is out of range; nothing was stored", key, value));
      }
    }
  }
  // Windows-1252 has one byte per character, so the size of this form is the character count that
  // the length check below needs.
  const std::string held = utf8_to_cp1252(value);
  std::vector<std::string> warnings;
  // A character without a Windows-1252 form does not survive the way there and back, so any
  // difference reveals a loss.
  if (cp1252_to_utf8(held) != value) {
    warnings.push_back(_f("{}: characters outside Windows-1252 print as \"?\"", key));
  }
  // A width of 0 means that only the first character counts, so such a setting gets no length
  // warning. With a width of 20, a value of 25 characters is stored whole and the warning quotes
  // its first 20.
  if (letter != nullptr && letter->kept > 0 && held.size() > letter->kept) {
    warnings.push_back(_f("{}: the value has {} characters; the letter keeps only the first {}: \"{}\"",
                                   key, held.size(), letter->kept,
                                   cp1252_to_utf8(std::string_view(held).substr(0, letter->kept))));
  }

  std::unique_ptr<Query> s;
  if (letter != nullptr) {
    // When the key already exists only VALOR is replaced; the caption and type word in the store
    // stay, and the ones bound here serve a new row alone.
    s = db.prepare("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
    if (s->ok()) {
      s->bind_text(3, cp1252_to_utf8(letter->caption));
      s->bind_text(4, cp1252_to_utf8(letter->type_word));
    }
  } else {
    s = db.prepare("INSERT INTO VSV (CLAVE, VALOR) VALUES (?, ?) "
                   "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  }
  if (s->ok()) {
    s->bind_text(1, key);
    s->bind_text(2, value);
  }
  // The statement is run only if it was prepared and bound without error, since the || stops at
  // the first failure.
  if (!s->ok() || s->step() == Step::Error) {
    error_line(_f("cannot set {}: {}", key, s->error_text()));
    return kExitFailed;
  }
  // Warnings wait until the row is stored, so a refused or failed write reports its error alone.
  for (const std::string& w : warnings) error_line(_f("warning: {}", w));
  std::cout << key << " = " << value << '\n';
  return kExitCompleted;
}

}  // namespace

// The parser keeps references to the fields of `o` and fills them while parsing, so `o` must
// outlive the parse. Several commands share o.db, and the subcommand pointers kept in `o` are read
// again later, as settings_command does.
void add_tool_commands(CLI::App& app, ToolOptions& o) {
  o.init = app.add_subcommand("init", _("Create the koru2 schema in an empty database"));
  o.init->add_option("--db", o.db, _("Database: an SQLite file or a postgresql:// URI (default: db of the "
                       "configuration file, as koru2 run reads it)"));
  o.init->add_option("--config", o.config_given, _("The configuration file whose db is meant"))->option_text("FILE");

  o.demo = app.add_subcommand("demo", _("Create a demo database with employees, vacations and settlements"));
  o.demo->add_option("--db", o.db,
                     _("Database to create: an SQLite file that does not exist yet, or a postgresql:// URI of a "
                     "database without the koru2 schema"))->required();
  o.demo->add_option("--employees", o.employees, _("Number of employees"))->default_val(25)->check(CLI::Range(1, 10000000));
  o.demo->add_option("--seed", o.seed, _("Seed of the generated data"))->default_val(1);

  o.copy = app.add_subcommand("copy", _("Copy the koru2 tables of one database into another, between SQLite files "
                                         "and PostgreSQL servers"));
  o.copy->add_option("--from", o.from, _("Database copied from: an SQLite file or a postgresql:// URI, holding the "
                                         "koru2 schema"))->required();
  o.copy->add_option("--to", o.to, _("Database copied into: an SQLite file that does not exist yet, or an SQLite "
                                     "file or postgresql:// URI whose koru2 tables, if any, hold no rows"))->required();

  o.settings = app.add_subcommand("settings", _("List the settings, show one (KEY) or set one (KEY VALUE)"));
  o.settings->add_option("--db", o.db, _("Database: an SQLite file or a postgresql:// URI (default: db of the "
                           "configuration file, as koru2 run reads it)"));
  o.settings->add_option("--config", o.config_given, _("The configuration file whose db is meant"))->option_text("FILE");
  // Positionals are filled in the order they are added, so the key must come before the value: a
  // single argument is always a key.
  o.settings->add_option("key", o.key, _("Setting key, e.g. KORU2:CIUDAD"));
  o.settings->add_option("value", o.value, _("New value"));

  o.render = app.add_subcommand("render", _("Render one page picture file to PNG or PDF"));
  o.render->add_option("page", o.page, _("Page picture (.wmf)"))->required()->check(CLI::ExistingFile);
  o.render->add_option("out", o.out, _("Output file: .png or .pdf"))->required();
}

int init_command(const ToolOptions& o) {
  std::error_code ec;
  // Only a file that already has content is opened to look for a schema; a missing or zero-length
  // file, like a server URI, goes straight to create_schema. The error_code overloads keep file
  // system errors from throwing.
  if (!is_server_uri(o.db) && std::filesystem::exists(o.db, ec) && std::filesystem::file_size(o.db, ec) > 0) {
    // A failure to open is not reported here: control goes on to create_schema, whose own error is
    // the one shown.
    std::string ignored;
    auto db = SqlDb::open(o.db, false, ignored);
    if (db && db->has_schema()) {
      error_line(_f("{} already holds the koru2 schema", o.db));
      return kExitFailed;
    }
  }
  std::string error;
  if (!create_schema(o.db, error)) {
    error_line(error);
    return kExitFailed;
  }
  std::cout << _f("created the koru2 schema in {}", describe_database(o.db)) << '\n';
  return kExitCompleted;
}

int demo_command(const ToolOptions& o) {
  DemoOptions options;
  options.employees = o.employees;
  options.seed = o.seed;
  options.assets_dir = demo_assets_folder();
  // The logos are looked for before anything is created, so a missing installation leaves no
  // half-made database behind.
  if (options.assets_dir.empty()) {
    error_line(_f("the demo's logos are not installed: no logo-norte.png in {}",
                  fmt::join(demo_assets_candidates(), ", ")));
    return kExitFailed;
  }
  std::string error;
  if (!make_demo_database(o.db, options, error)) {
    error_line(error);
    return kExitFailed;
  }
  std::cout << _n("created demo database {} with {} employee", "created demo database {} with {} employees",
                  static_cast<unsigned long>(o.employees), describe_database(o.db), o.employees)
            << '\n';
  // The demo's run options beside it, so that a bare `koru2 run` prints its letters.
  const bool password = database_holds_password(o.db);
  // When the URI holds a password, an empty text is passed in its place, and the writer gets only
  // the description of the database.
  write_demo_config(describe_database(o.db), password ? std::string() : o.db, std::cout, std::cerr);
  return kExitCompleted;
}

int settings_command(const ToolOptions& o) {
  std::string error;
  auto db = DataLayer::open(o.db, false, error);
  if (!db) {
    error_line(error);
    return kExitFailed;
  }
  if (!db->has_schema()) {
    // The suggested command shows the word URI in place of a server address, which could carry a
    // password.
    error_line(_f("database {} has no koru2 schema (create it with: koru2 init --db {})", db->name(),
                           is_server_uri(o.db) ? "URI" : o.db));
    return kExitFailed;
  }
  // Presence on the command line decides, not content: an empty value that is given still sets the
  // setting, while leaving the value out shows it.
  const bool set = o.settings->count("value") > 0;
  const bool one = o.settings->count("key") > 0;
  if (set) return set_setting(*db, o.key, o.value);
  // Both statements select the same four columns in the same order, so the column numbers used
  // below hold for either.
  auto s = db->prepare(one ? "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = ?"
                           : "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE");
  if (!s->ok()) {
    error_line(s->error_text());
    return kExitFailed;
  }
  if (one) s->bind_text(1, o.key);
  int rows = 0;
  // Stored text is shown with its control characters escaped: a value written into the table
  // by other means must not drive the terminal.
  auto text = [&](int c) { return shown(s->column_text(c)); };
  // The step is declared outside the loop because its last value tells a normal end of rows from a
  // read error.
  Step step;
  while ((step = s->step()) == Step::Row) {
    ++rows;
    if (one) {
      std::cout << text(1) << '\n';
    } else {
      // The widths only pad: a key over 20 characters or a value over 40 is printed whole and
      // pushes the rest of its line to the right.
      std::cout << fmt::format("{:<20} = {:<40} {} ({})\n", text(0), text(1), text(2), text(3));
    }
  }
  if (step == Step::Error) {
    error_line(_f("cannot read the settings: {}", s->error_text()));
    return kExitFailed;
  }
  // No rows is a failure only when one key was asked for; listing an empty table prints nothing
  // and completes.
  if (one && rows == 0) {
    error_line(_f("no setting {} (a run creates it with its default on first use)", shown(o.key)));
    return kExitFailed;
  }
  return kExitCompleted;
}

int render_command(const ToolOptions& o) {
  std::string error;
  // The parser has already checked that the page file exists; a failure from here on comes back as
  // text in `error`.
  if (!render_page_file(o.page, o.out, error)) {
    error_line(error);
    return kExitFailed;
  }
  return kExitCompleted;
}

}  // namespace koru2::cli
