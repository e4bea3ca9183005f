// The configuration file of `koru2 run` (CLI11's own TOML reader) and what `--print-config`
// shows: every option's value in effect and where it came from.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/commands.h"

namespace koru2::cli {

namespace fs = std::filesystem;

std::string default_config_file() {
  std::error_code ec;
  if (fs::is_regular_file("koru2.toml", ec)) return "koru2.toml";
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  }
  if (base.empty()) return {};
  const std::string file = base + "/koru2/koru2.toml";
  return fs::is_regular_file(file, ec) ? file : std::string();
}

namespace {

// CLI11 reads a configuration file for the top-level command only: the keys of ours are the
// run command's options, so each key outside a section is read as one of the [run] section.
class RunConfig final : public CLI::ConfigTOML {
 public:
  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    std::vector<CLI::ConfigItem> items = CLI::ConfigTOML::from_config(input);
    for (CLI::ConfigItem& item : items) {
      if (item.parents.empty()) item.parents.push_back("run");
    }
    return items;
  }
};

}  // namespace

void add_config_options(CLI::App& run, RunOptions& o) {
  run.add_option("--config", o.config_given,
                 "Read the options from this TOML file (default: ./koru2.toml, else "
                 "$XDG_CONFIG_HOME/koru2/koru2.toml); the command line overrides it")
      ->option_text("FILE")
      ->configurable(false);
  run.add_flag("--print-config", o.print_config,
               "Show the options in effect and where each came from (command line, configuration file or "
               "default), as a configuration file, and do not run")
      ->configurable(false);
  // A misspelt key in the file is an error, as a misspelt option is.
  run.allow_config_extras(CLI::config_extras_mode::error);
}

std::string prepare_config_file(CLI::App& app, RunOptions& o, const std::vector<std::string>& args) {
  // Only a run reads the file: the first word that is not an option names the command.
  auto word = args.begin();
  while (word != args.end() && word->starts_with("-")) ++word;
  if (word == args.end() || *word != "run") return {};
  std::string given;
  bool named = false;
  for (auto a = word + 1; a != args.end() && *a != "--"; ++a) {
    if (*a == "--config" && a + 1 != args.end()) {
      given = *(a + 1);
      named = true;
    } else if (a->starts_with("--config=")) {
      given = a->substr(9);
      named = true;
    }
  }
  std::error_code ec;
  if (named && !fs::is_regular_file(given, ec)) {
    return fmt::format("run: --config {}: {}", given, fs::exists(given, ec) ? "not a regular file" : "no such file");
  }
  o.config_file = named ? given : default_config_file();
  if (o.config_file.empty()) return {};
  app.config_formatter(std::make_shared<RunConfig>());
  app.allow_config_extras(CLI::config_extras_mode::error);
  // The file CLI11 reads; --config itself is the run command's option.
  app.set_config("--koru2-config-file", o.config_file, "", true)->group("");
  return {};
}

std::string toml_string(const std::string& value) {
  // CLI11 reads a quoted value as it stands, without escapes; a literal string holds a quote
  // or a backslash as TOML itself reads it.
  if (value.find_first_of("\"\\") != std::string::npos && value.find('\'') == std::string::npos) {
    return "'" + value + "'";
  }
  return "\"" + value + "\"";
}

namespace {

// Whether the option was named on the command line after the run command.
bool on_command_line(const CLI::Option& option, const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    for (const std::string& name : option.get_lnames()) {
      const std::string flag = "--" + name;
      if (arg == flag || arg.starts_with(flag + "=")) return true;
    }
  }
  return false;
}

}  // namespace

void print_config(const CLI::App& run, const RunOptions& o, const std::vector<std::string>& args,
                  std::ostream& out) {
  const std::string& file = o.config_file;
  out << "# koru2 run: the options in effect; the command line overrides "
      << (file.empty() ? std::string("the configuration file (none found)") : file) << ", which overrides the defaults\n";
  for (const CLI::Option* option : run.get_options()) {
    if (option->get_lnames().empty()) continue;
    const std::string name = option->get_lnames().front();
    if (name == "help" || name == "print-config" || name == "config") continue;
    std::string origin;
    std::vector<std::string> values = option->results();
    if (option->count() > 0) {
      origin = on_command_line(*option, args) ? "command line" : file;
    } else if (option->get_expected_max() == 0) {
      out << fmt::format("{} = false  # default\n", name);
      continue;
    } else if (!option->get_default_str().empty()) {
      origin = "default";
      values = {option->get_default_str()};
    } else {
      out << fmt::format("# {} is not set\n", name);
      continue;
    }
    std::string value;
    if (option->get_expected_max() == 0) {  // a flag
      value = "true";
    } else if (option->get_expected_max() > 1) {
      std::vector<std::string> quoted;
      for (const std::string& v : values) quoted.push_back(toml_string(v));
      value = fmt::format("[{}]", fmt::join(quoted, ", "));
    } else if (!values.empty()) {
      value = toml_string(values.back());
    }
    out << fmt::format("{} = {}  # {}\n", name, value, origin);
  }
  if (!file.empty()) out << "# config = " << toml_string(file) << '\n';
}

namespace {

// The demo's run options as command-line words, for a folder whose koru2.toml is not the demo's.
std::string demo_run_words(const std::string& db_in_file) {
  std::string words = " --db " + (db_in_file.empty() ? std::string("DB") : db_in_file);
  for (const DemoRunValue& v : kDemoRun) words += fmt::format(" --{} '{}'", v.option, v.value);
  for (const char* c : kDemoCriteria) words += fmt::format(" --criterion {}", c);
  return words;
}

}  // namespace

void write_demo_config(const std::string& db, const std::string& db_in_file, std::ostream& out,
                       std::ostream& err) {
  std::error_code ec;
  const fs::path file = "koru2.toml";
  if (fs::exists(fs::symlink_status(file, ec))) {
    out << "kept the existing koru2.toml of this folder; the demo's run options are:" << demo_run_words(db_in_file)
        << '\n';
    return;
  }
  std::string text = "# koru2 run options for the demo database, written by koru2 demo.\n";
  if (db_in_file.empty()) {
    text += "# db = \"...\"  (the database URI holds a password: give it here yourself, or use ~/.pgpass)\n";
  } else {
    text += "db = " + toml_string(db_in_file) + "\n";
  }
  for (const DemoRunValue& v : kDemoRun) text += fmt::format("{} = {}\n", v.option, toml_string(v.value));
  std::vector<std::string> criteria;
  for (const char* c : kDemoCriteria) criteria.push_back(toml_string(c));
  text += fmt::format("criterion = [{}]\n", fmt::join(criteria, ", "));
  // Written under a name of its own, then linked as koru2.toml: never replacing a file that
  // appeared meanwhile.
  std::string part = "koru2.toml.XXXXXX";
  const int fd = ::mkstemp(part.data());
  bool written = fd >= 0;
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) written = false;
    else at += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (written) ::chmod(part.c_str(), 0644);
  const bool linked = written && ::link(part.c_str(), file.c_str()) == 0;
  const std::string why = std::strerror(errno);
  if (fd >= 0) fs::remove(part, ec);
  if (!linked) {
    // The database is made all the same; the options are said instead.
    if (fs::exists(fs::symlink_status(file, ec))) {
      out << "kept the existing koru2.toml of this folder; the demo's run options are:" << demo_run_words(db_in_file)
          << '\n';
    } else {
      error_line(err, fmt::format("cannot write koru2.toml in this folder ({}); the demo's run options are:{}", why,
                                  demo_run_words(db_in_file)));
    }
    return;
  }
  out << "wrote koru2.toml in this folder: `koru2 run` prints the demo's letters (" << db << ")\n";
}

}  // namespace koru2::cli
