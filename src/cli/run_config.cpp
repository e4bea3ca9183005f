// The configuration file's keys as options of `koru2 run`, and what `--print-config` shows:
// every option's value in effect and where it came from, as a file that reads back the same.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iostream>

#include "apphost/data_layer.h"
#include "cli/commands.h"
#include "cli/shown_text.h"
#include "cli/toml_document.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// Options whose value is a whole number: the file may give them as TOML integers (or as
// strings, as the command line does). These are written back as integers; the period's
// year, month and period are text to the letter ("07" stays "07"), written back as strings.
constexpr std::string_view kIntegers[] = {"copies", "statement-timeout", "jobs"};
// An unquoted `month = 7` is taken too and arrives as the text "7". TOML allows no leading zero in
// an integer, so "07" has to be quoted in the file; for that reason these names stay out of
// kIntegers, whose digits toml_value writes bare.
constexpr std::string_view kNumberTexts[] = {"year", "month", "period"};

bool among(std::string_view name, const auto& names) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// CLI11 expects no argument after a flag, so its maximum is 0; an option with a maximum of 1 is
// neither flag nor list.
bool is_flag(const CLI::Option& o) { return o.get_expected_max() == 0; }
bool is_list(const CLI::Option& o) { return o.get_expected_max() > 1; }

// The options a file may set: every long option of the run but --config, --print-config and
// --help.
const CLI::Option* file_option(const CLI::App& run, const std::string& key) {
  for (const CLI::Option* o : run.get_options()) {
    // The test for an empty list comes first because front() needs a name to be there; an option
    // with only a short or positional name cannot be set from a file.
    if (o->get_lnames().empty() || !o->get_configurable()) continue;
    if (o->get_lnames().front() == "help") continue;
    // Only the first long name counts as the key; a second long name of the same option is an
    // unknown key here.
    if (o->get_lnames().front() == key) return o;
  }
  return nullptr;
}

// The candidates for a "did you mean" hint. The conditions have to stay the same as in
// file_option, or the hint could name a key that the file may not hold.
std::vector<std::string> file_keys(const CLI::App& run) {
  std::vector<std::string> keys;
  for (const CLI::Option* o : run.get_options()) {
    if (!o->get_lnames().empty() && o->get_configurable() && o->get_lnames().front() != "help")
      keys.push_back(o->get_lnames().front());
  }
  return keys;
}

std::string at(const std::string& file, const TomlPlace& p) { return fmt::format("{}:{}:{}", shown(file), p.line, p.column); }

// A message of the parser or a key of the file, as a message may quote it.
std::string quoted_part(std::string_view text) {
  constexpr std::size_t kMost = 120;
  // The cut is made in bytes before the escaping, so it can split a character: a two-byte one that
  // starts at offset 119 loses its second byte, and shown writes the first as \xNN.
  std::string out = shown(text.substr(0, kMost));
  if (text.size() > kMost) out += "...";
  return out;
}

// One value of the file as the option's words, or why it cannot be.
bool words_of(const CLI::Option& option, const std::string& key, const TomlValue& v, std::vector<std::string>& words,
              std::string& why, TomlPlace& where) {
  where = v.place;
  // Takes one scalar, either the whole value or an item of an array. It moves `where` to that
  // item, so a fault in the third item is reported at the third item and not at the opening
  // bracket.
  auto text = [&](const TomlValue& item) {
    where = item.place;
    if (item.kind == TomlValue::Kind::String) {
      if (item.text.find('\0') != std::string::npos) {
        why = _("a value cannot hold a NUL character");
        return false;
      }
      words.push_back(item.text);
      return true;
    }
    // The text is the parsed number in decimal, so `copies = 0x10` gives the word "16". The range
    // is not tested here.
    if (item.kind == TomlValue::Kind::Integer && (among(key, kIntegers) || among(key, kNumberTexts))) {
      words.push_back(item.text);
      return true;
    }
    // An unquoted date arrives as YYYY-MM-DD, so `date = 2024-03-05` and `date = "2024-03-05"`
    // give the same word.
    if (item.kind == TomlValue::Kind::Date && key == "date") {
      words.push_back(item.text);
      return true;
    }
    const bool numeric = among(key, kIntegers) || among(key, kNumberTexts);
    why = numeric ? _f("expected a whole number, not {}", _(item.type.c_str())) : _f("expected a string, not {}", _(item.type.c_str()));
    return false;
  };
  if (is_flag(option)) {
    if (v.kind != TomlValue::Kind::Boolean) {
      why = _f("expected true or false, not {}", _(v.type.c_str()));
      return false;
    }
    // The word is exactly "true" or "false"; print_config compares with "false" to tell a flag
    // that the file turned off.
    words.push_back(v.text);
    return true;
  }
  // Each item becomes one word, and an empty array succeeds with none. A list option given a
  // single string skips this branch and ends at text(v) with one word; an array inside the array
  // is refused by text.
  if (is_list(option) && v.kind == TomlValue::Kind::Array) {
    for (const TomlValue& item : v.items) {
      if (!text(item)) return false;
    }
    return true;
  }
  if (v.kind == TomlValue::Kind::Array) {
    why = _("expected one value, not an array");
    return false;
  }
  return text(v);
}

// The file's keys, each an option of the run with a value of its kind: the first fault's
// text, or empty. `words` receives every key's option words.
std::string check_file(const CLI::App& run, const ConfigText& file, const TomlDocument& doc,
                       std::vector<std::vector<std::string>>& words) {
  // Callers rely on words[i] belonging to doc.entries[i], so each entry gets its own slot before
  // its value is looked at.
  words.clear();
  for (const TomlEntry& e : doc.entries) {
    const CLI::Option* option = file_option(run, e.key);
    if (option == nullptr) {
      const std::string near = nearest(e.key, file_keys(run));
      return near.empty() ? _f("{}: unknown key {}", at(file.file, e.place), quoted_part(e.key))
                          : _f("{}: unknown key {}; did you mean {}?", at(file.file, e.place), quoted_part(e.key), near);
    }
    std::string why;
    TomlPlace where;
    words.emplace_back();
    if (!words_of(*option, e.key, e.value, words.back(), why, where)) {
      // `where` is the place of the value or of the item at fault, while an unknown key is
      // reported at the key itself.
      return fmt::format("{}: {}: {}", at(file.file, where), e.key, why);
    }
  }
  return {};
}

// Reads and parses the configuration file; `doc` is empty when there is none.
std::string read_config(const std::string& command, const std::string& given, bool named, ConfigText& file,
                        TomlDocument& doc, std::ostream& err) {
  doc = {};
  if (std::string error = find_config_file(given, named, file, err); !error.empty()) return command + ": " + error;
  // An empty path with no error means that there is no file to read: success with no entries, so
  // the callers' loops do nothing.
  if (file.file.empty()) return {};
  // The place is worked out by hand because the parser never sees this text. For "a=1\nb" followed
  // by a NUL, nul is 5, one newline precedes it, so the line is 2; the newline is at 3, so the
  // column is 5 - 4 + 1 = 2, counted in bytes.
  if (const auto nul = file.text.find('\0'); nul != std::string::npos) {
    const std::string_view before(file.text.data(), nul);
    const auto line = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n') + 1);
    const auto last = before.rfind('\n');
    const auto column = static_cast<std::uint32_t>(nul - (last == std::string_view::npos ? 0 : last + 1) + 1);
    return _f("{}: a NUL byte: not a TOML file", at(file.file, {line, column}));
  }
  doc = parse_toml(file.text);
  if (!doc.ok) return fmt::format("{}: {}", at(file.file, doc.error_place), quoted_part(doc.error));
  return {};
}

}  // namespace

void add_config_options(CLI::App& run, RunOptions& o) {
  // configurable(false) on this option and the next makes file_option pass over them, so a file
  // that names either is refused for an unknown key.
  run.add_option("--config", o.config_given,
                 _("Read the options from this TOML file (default: ./koru2.toml, else "
                   "$XDG_CONFIG_HOME/koru2/koru2.toml, each only when it is yours and nobody else can "
                   "write it or its folder); the command line overrides it"))
      ->option_text("FILE")
      ->configurable(false);
  run.add_flag("--print-config", o.print_config,
               _("Show the options in effect and where each came from (command line, configuration file or "
                 "default), as a configuration file, and do not run"))
      ->configurable(false);
}

// Has to run after the command line is parsed, since an option's count() is what shows that it was
// given there. The result is empty on success, else the text of the first fault.
std::string apply_run_config(CLI::App& run, RunOptions& o, std::ostream& err) {
  ConfigText file;
  TomlDocument doc;
  if (std::string error = read_config("run", o.config_given, run.count("--config") > 0, file, doc, err); !error.empty())
    return error;
  o.config_file = file.file;
  std::vector<std::vector<std::string>> words;
  // The whole file is checked before the first option is set, so an unknown key or a value of the
  // wrong kind leaves the options as the command line made them.
  if (std::string error = check_file(run, file, doc, words); !error.empty()) return error;
  for (std::size_t i = 0; i < doc.entries.size(); ++i) {
    const TomlEntry& e = doc.entries[i];
    // The command line overrides the file; a list given there replaces the file's.
    CLI::Option* option = run.get_option_no_throw("--" + e.key);
    // With `--copies 3` and `copies = 2` in the file, the count is already 1: the entry is skipped
    // and not put in from_file, so print_config names the command line as its origin.
    if (option == nullptr || option->count() > 0) continue;
    try {
      // add_result only stores the words; run_callback validates and converts them and fills the
      // bound variable. CLI11's own parse is over by now, so it has to be called here. If it
      // throws, the entries before this one stay applied.
      option->add_result(words[i]);
      option->run_callback();
    } catch (const CLI::Error& error) {
      std::string why = error.what();
      // CLI11 puts the option's name before its message; the key is already in the line built
      // below, so "--copies: " is cut off.
      if (const std::string name = "--" + e.key + ": "; why.starts_with(name)) why.erase(0, name.size());
      return fmt::format("{}: {}: {}", at(file.file, e.value.place), e.key, quoted_part(why));
    }
    o.from_file.push_back(e.key);
  }
  return {};
}

// Finds only the database for a command that is not the run, yet checks every key against the
// run's options, so one file serves both. The options themselves are not changed.
std::string config_db(const CLI::App& run, const std::string& command, std::string& db, const std::string& given,
                      bool named, std::ostream& err) {
  ConfigText file;
  TomlDocument doc;
  if (std::string error = read_config(command, given, named, file, doc, err); !error.empty()) return error;
  std::vector<std::vector<std::string>> words;
  if (std::string error = check_file(run, file, doc, words); !error.empty()) return error;
  for (std::size_t i = 0; i < doc.entries.size(); ++i) {
    // A db key replaces whatever `db` held on entry; without the key that value stays. front()
    // needs a word, and words_of adds exactly one unless a list option gets an empty array.
    if (doc.entries[i].key == "db") db = words[i].front();
  }
  if (db.empty()) {
    return _f("{}: --db is required (on the command line, or as db in the configuration file)", command);
  }
  return {};
}

// Does not test for UTF-8 as toml_value does; that is left to the caller.
std::string toml_string(const std::string& value) { return toml_basic_string(value); }

namespace {

// One value as the file writes it, or empty when TOML cannot hold it (text that is not UTF-8).
std::string toml_value(std::string_view name, const std::string& value) {
  if (among(name, kIntegers) && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
    return value;
  // Empty text still comes back as two quotation marks, so an empty result can only mean that the
  // text is not UTF-8. print_config relies on this.
  if (!is_utf8(value)) return {};
  return toml_basic_string(value);
}

}  // namespace

// Expects apply_run_config to have filled config_file and from_file. Whatever cannot be written as
// a key and value becomes a comment line, so that the output stays a file that can be read.
void print_config(const CLI::App& run, const RunOptions& o, std::ostream& out) {
  // Escaped once here because the path goes into comments, where a newline in it would end the
  // comment and start a line of its own.
  const std::string file = shown(o.config_file);
  out << "# koru2 run: the options in effect; the command line overrides "
      << (file.empty() ? std::string("the configuration file (none read)") : file) << ", which overrides the defaults\n";
  for (const CLI::Option* option : run.get_options()) {
    if (option->get_lnames().empty()) continue;
    const std::string name = option->get_lnames().front();
    if (name == "help" || name == "print-config" || name == "config") continue;
    std::string origin;
    // A copy, so that masking the password below leaves the option's own results alone.
    std::vector<std::string> values = option->results();
    if (option->count() > 0) {
      const bool from_file = std::find(o.from_file.begin(), o.from_file.end(), name) != o.from_file.end();
      origin = from_file ? file : "command line";
    } else if (is_flag(*option)) {
      out << fmt::format("{} = false  # default\n", name);
      continue;
    } else if (!option->get_default_str().empty()) {
      origin = "default";
      values = {option->get_default_str()};
    } else {
      out << fmt::format("# {} is not set\n", name);
      continue;
    }
    if (name == "db" && !values.empty()) {
      const std::string masked = database_with_password_masked(values.back());
      // An empty result means that the password could not be located, so nothing of the value is
      // printed.
      if (masked.empty()) {
        out << fmt::format("# db is an unreadable PostgreSQL URI, not shown  # {}\n", origin);
        continue;
      }
      if (masked != values.back()) origin += ", password masked";
      values.back() = masked;
    }
    std::string value;
    bool writable = true;
    if (is_flag(*option)) {
      // `x = false` in the file counts as given, so the flag gets here with the word "false" and
      // not through the default branch above.
      value = values.empty() || values.back() != "false" ? "true" : "false";
    } else if (is_list(*option)) {
      std::vector<std::string> items;
      for (const std::string& v : values) {
        items.push_back(toml_value(name, v));
        // One item that cannot be written drops the whole option, as a shorter list would read
        // back as a different setting.
        writable = writable && !items.back().empty();
      }
      value = fmt::format("[{}]", fmt::join(items, ", "));
    } else if (!values.empty()) {
      value = toml_value(name, values.back());
      writable = !value.empty();
    }
    if (!writable) {
      out << fmt::format("# {} holds text that is not UTF-8, which TOML cannot hold  # {}\n", name, origin);
      continue;
    }
    out << fmt::format("{} = {}  # {}\n", name, value, origin);
  }
  // Written as a comment because `config` is no key of the file and would be refused on reading
  // back. toml_basic_string leaves the C1 controls as they are, so shown escapes those.
  if (!o.config_file.empty() && is_utf8(o.config_file)) out << "# config = " << shown(toml_basic_string(o.config_file)) << '\n';
}

}  // namespace koru2::cli
