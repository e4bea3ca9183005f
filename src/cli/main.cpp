// koru2: vacation letters of a payroll selection, and the tools around them.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/help_format.h"
#include "cli/install_paths.h"
#include "cli/standard_output.h"
#include "host/destination.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

// Turns the command line into one command and the program's exit status. main registers the
// commands, whose options CLI11 writes straight into RunOptions and ToolOptions, names the
// configuration file, parses, and then calls the function of the command that was parsed. The
// order matters: the configuration file has to be set before the parse that reads it, and a
// required database can be checked only after it. A parse failure becomes one line on standard
// error through usage_error, where the words are compared with the registered names to suggest the
// closest.
int usage_error(const std::string& message) {
  error_line(message);
  return kExitUsage;
}

namespace {

// Levenshtein distance kept in a single row: after round i, row[j] is the number of edits between
// the first i characters of a and the first j of b. For "rn" and "run" the row goes 0 1 2 3, then
// 1 0 1 2, then 2 1 1 1, so the result is 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the next column's diagonal, so it is saved before being overwritten.
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// The nearest of `names` to `word`, or empty when none is near enough to be a misspelling.
std::string nearest(std::string_view word, const std::vector<std::string>& names) {
  std::string best;
  // One more than the largest distance accepted: 3 for words of up to 8 characters, 5 for one of
  // 12. The dashes of an option count as characters.
  std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const std::size_t d = edit_distance(word, name);
    // At exactly the limit a name still counts if the word is its beginning: "--prev" is 3 away
    // from "--preview". On equal distances the earlier name stays.
    if (d < best_distance || (d == best_distance && best.empty() && name.starts_with(word))) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

namespace {

std::vector<std::string> long_options(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  return names;
}

// The first unknown command or option of the command line, with the nearest known one:
// "unknown command 'rn'; did you mean 'run'?". Empty when every word is known.
std::string unknown_word(const CLI::App& app, const std::vector<std::string>& args) {
  const CLI::App* command = nullptr;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.starts_with("--")) {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::App& where = command ? *command : app;
      const std::vector<std::string> known = long_options(where);
      if (std::find(known.begin(), known.end(), name) != known.end()) continue;
      const std::string near = nearest(name, known);
      const std::string prefix = command ? command->get_name() + ": " : std::string();
      return near.empty() ? prefix + _f("unknown option {}", name)
                          : prefix + _f("unknown option {}; did you mean {}?", name, near);
    }
    if (command == nullptr && !arg.starts_with("-")) {
      std::vector<std::string> names;
      for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (!sub->get_group().empty()) names.push_back(sub->get_name());  // not the hidden ones
        if (sub->get_name() == arg) command = sub;
      }
      if (command != nullptr) continue;
      const std::string near = nearest(arg, names);
      return near.empty() ? _f("unknown command '{}' (the commands: {})", arg, fmt::to_string(fmt::join(names, ", ")))
                          : _f("unknown command '{}'; did you mean '{}'?", arg, near);
    }
  }
  return {};
}

// The help's own words in the user's language: CLI11's labels and groups, the help flag.
// Set before the commands are added, which take them from the program.
void speak_help(CLI::App& app) {
  const auto& formatter = app.get_formatter();
  for (const char* label : {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("REQUIRED"),
                            N_("Positionals"), N_("Needs"), N_("Excludes"), N_("Env")}) {
    formatter->label(label, _(label));
  }
  app.option_defaults()->group(_("Options"));
  app.set_help_flag("-h,--help", _("Print this help message and exit"));
}

// The value names of the options that take a file or a few words: for the help and for the
// completion, which completes file names and those words.
void name_option_values(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    for (CLI::Option* o : command->get_options()) {
      const std::string name = o->get_lnames().empty() ? o->get_name() : "--" + o->get_lnames().front();
      if (!choices_of(name).empty()) {
        o->type_name(choices_type_name(name));
      } else if (name == "--db" || name == "--from" || name == "--to") {
        o->type_name(std::string(kDatabaseValue));
      } else if (name == "--output" || name == "--trace" || name == "--sql-log" || name == "--config" ||
                 name == "page" || name == "out") {
        o->type_name(std::string(kFileValue));
      }
    }
  }
}

// CLI11's own words for a command line it cannot take, in ours.
std::string parse_error_text(const CLI::ParseError& e, const CLI::App& app) {
  const std::string what = e.what();
  const auto is = [&e]<class Kind>(const Kind*) { return dynamic_cast<const Kind*>(&e) != nullptr; };
  if (is(static_cast<const CLI::RequiredError*>(nullptr))) {
    if (what.find("subcommand") != std::string::npos || what.starts_with("At Most") || what.starts_with("At Least")) {
      std::vector<std::string> given;
      for (const CLI::App* sub : app.get_subcommands()) given.push_back(sub->get_name());
      return given.size() > 1 ? _f("one command at a time: {} were given", fmt::join(given, ", "))
                              : std::string(_("a command is needed (koru2 help lists them)"));
    }
    // "--db is required"
    const std::string option = what.substr(0, what.find(' '));
    return _f("{} is required", option);
  }
  if (is(static_cast<const CLI::ArgumentMismatch*>(nullptr))) {
    // "--db: At Most 1 required but received 2", "--db: 1 required TEXT missing"
    const std::string option = what.substr(0, what.find(':'));
    const auto received = what.find("At Most 1 required but received ");
    if (received != std::string::npos)
      return _f("{} may be given once; it was given {} times", option, what.substr(received + 32));
    return _f("{} needs a value", option);
  }
  if (is(static_cast<const CLI::ExtrasError*>(nullptr))) {
    const auto colon = what.find(": ");
    return _f("unexpected words: {}", colon == std::string::npos ? what : what.substr(colon + 2));
  }
  if (is(static_cast<const CLI::ValidationError*>(nullptr)) || is(static_cast<const CLI::ConversionError*>(nullptr))) {
    // "--copies: Value 0 not in range 1 to 999", "--copies: Could not convert: --copies = x"
    const std::string option = what.substr(0, what.find(':'));
    const auto range = what.find("not in range ");
    if (range != std::string::npos) {
      const std::string bounds = what.substr(range + 13);
      const auto to = bounds.find(" to ");
      if (to != std::string::npos)
        return _f("{}: the value must be a whole number from {} to {}", option, bounds.substr(0, to),
                  bounds.substr(to + 4));
    }
    if (const std::vector<std::string> words = choices_of(option); !words.empty())
      return _f("{}: the value must be one of {}", option, fmt::join(words, ", "));
    if (is(static_cast<const CLI::ConversionError*>(nullptr)) || what.find("convert") != std::string::npos)
      return _f("{}: the value is not a number", option);
    if (what.find("does not exist") != std::string::npos) return _f("{}: no such file", option);
  }
  return what;
}

// `koru2 run --output -`: the print file to standard output; the program's own lines to
// standard error.
int run_to_standard_output(const RunOptions& run) {
  if (run.gui) return usage_error(_("run: --output - (standard output) does not go with --gui"));
  const std::optional<Destination> destination = parse_destination(run.destination);
  if ((!destination || output_name(*destination) != OutputName::PrintFile) && !run.no_device) {
    // TRANSLATORS: the word of the destination that prints to a file
    return usage_error(_f("run: --output - (standard output) takes the print file of --destination {} only",
                          destination_word(Destination::Disk)));
  }
  StandardOutput to_stdout;
  std::string error;
  std::string driver = run.driver;
  std::transform(driver.begin(), driver.end(), driver.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!to_stdout.begin(driver == "postscript" ? ".ps" : ".pdf", error)) {
    error_line(error);
    return kExitFailed;
  }
  RunOptions piped = run;
  piped.output = to_stdout.print_file();
  piped.output_label = _("standard output");
  return to_stdout.finish(run_command(piped));
}

#if !KORU2_WITH_GUI
// `koru2 run --gui` in the program without the windowed front: the run goes to koru2-gui beside
// it, with the same words. Returns only when it cannot.
int hand_to_windowed_front(char** argv) {
  std::string name = windowed_front_path();
  if (::access(name.c_str(), X_OK) != 0) {
    error_line(_("--gui: the windowed front is not installed (no koru2-gui beside koru2; install the "
                 "koru2-gui package)"));
    return kExitFailed;
  }
  argv[0] = name.data();
  ::execv(name.c_str(), argv);
  error_line(_f("--gui: cannot start {}: {}", name, std::strerror(errno)));
  return kExitFailed;
}
#endif

}  // namespace

}  // namespace koru2::cli

namespace koru2::cli {
namespace {

// A command line not understood: one line, naming the word that was not understood and what
// was likely meant.
int parse_failure(const CLI::App& app, const std::vector<std::string>& args, const CLI::ParseError& e) {
  const std::string unknown = unknown_word(app, args);
  if (!unknown.empty()) return usage_error(unknown);
  if (app.get_subcommands().empty() && std::none_of(args.begin(), args.end(), [](const std::string& a) {
        return !a.starts_with("-");
      })) {
    return usage_error(_("a command is needed: run, init, demo, copy, settings, render or help (koru2 help tells more)"));
  }
  std::string where;
  for (const CLI::App* sub : app.get_subcommands()) where = sub->get_name() + ": ";
  if (app.get_subcommands().size() > 1) where.clear();
  return usage_error(fmt::format("{}{}", where, parse_error_text(e, app)));
}

// `koru2 run` once its command line is read: the configuration file, then the run.
int parsed_run(RunOptions& run, [[maybe_unused]] char** argv) {
  if (const std::string error = apply_run_config(*run.command, run, std::cerr); !error.empty())
    return usage_error(error);
  if (run.print_config) {
    print_config(*run.command, run, std::cout);
    return kExitCompleted;
  }
  if (run.db.empty()) {
    return usage_error(_("run: --db is required (on the command line, or as db in the configuration file)"));
  }
#if !KORU2_WITH_GUI
  if (run.gui) return hand_to_windowed_front(argv);
#endif
  if (run.quiet && run.preview != "ask") std::cout.setstate(std::ios::badbit);
  if (run.output != "-") return run_command(run);
  return run_to_standard_output(run);
}

// `koru2 help [COMMAND]`, as `koru2 --help` and `koru2 COMMAND --help` print it.
int help_command(CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    std::cout << app.get_formatter()->make_help(&app, "koru2", CLI::AppFormatMode::Normal);
    return kExitCompleted;
  }
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == topic && !sub->get_group().empty()) {
      std::cout << sub->get_formatter()->make_help(sub, "koru2 " + sub->get_name(), CLI::AppFormatMode::Normal);
      return kExitCompleted;
    }
  }
  const std::string unknown = unknown_word(app, {topic});
  return usage_error(unknown.empty() ? _f("help: no command {}", topic) : unknown);
}

}  // namespace
}  // namespace koru2::cli

int main(int argc, char** argv) {
  using namespace koru2::cli;
  // Messages in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and their characters;
  // numbers and everything else stay in the C locale, so that no file depends on the locale.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  CLI::App app{_("koru2 - vacation letters (CARTAS DE VACACIONES) of a payroll selection")};
  app.name("koru2");
  app.formatter(std::make_shared<HelpFormatter>());  // before speak_help(), which labels it
  speak_help(app);
  app.set_version_flag("-V,--version", "koru2 " + std::string(KORU2_VERSION), _("Display program version information and exit"));
  app.require_subcommand(1);
  RunOptions run;
  ToolOptions tools;
  add_run_command(app, run);
  add_config_options(*run.command, run);
  add_tool_commands(app, tools);
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    command->group(_("Subcommands"));
    if (CLI::Option* help = command->get_help_ptr()) help->group(_("Options"));
  }
  std::string help_topic;
  CLI::App* help = app.add_subcommand("help", _("Show the help of koru2, or of one command"));
  help->group(_("Subcommands"));
  if (CLI::Option* flag = help->get_help_ptr()) flag->group(_("Options"));
  help->add_option("command", help_topic, _("The command whose help is shown"));
  CLI::App* completion = app.add_subcommand("completion", _("Print the bash completion of koru2"));
  completion->group("");  // the build writes it; not a command for the clerk
  const char* quiet_help = _("Print nothing but errors and warnings: no summary, no progress bar");
  run.command->add_flag("-q,--quiet", run.quiet, quiet_help);
  tools.init->add_flag("-q,--quiet", tools.quiet, quiet_help);
  tools.demo->add_flag("-q,--quiet", tools.quiet, quiet_help);
  tools.copy->add_flag("-q,--quiet", tools.quiet, quiet_help);
  name_option_values(app);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return parse_failure(app, args, e);
  }
  try {
    if (run.command->parsed()) return parsed_run(run, argv);
    if (help->parsed()) return help_command(app, help_topic);
    if (completion->parsed()) {
      write_bash_completion(app, std::cout);
      return kExitCompleted;
    }
    if (tools.quiet) std::cout.setstate(std::ios::badbit);
    // The tools that work on an existing database take it from the configuration file too.
    for (CLI::App* tool : {tools.init, tools.settings}) {
      if (!tool->parsed() || !tools.db.empty()) continue;
      if (const std::string error = config_db(*run.command, tool->get_name(), tools.db, tools.config_given,
                                              tool->count("--config") > 0, std::cerr);
          !error.empty())
        return usage_error(error);
    }
    if (tools.init->parsed()) return init_command(tools);
    if (tools.demo->parsed()) return demo_command(tools);
    if (tools.settings->parsed()) return settings_command(tools);
    if (tools.render->parsed()) return render_command(tools);
    if (tools.copy->parsed()) return copy_command(tools);
  } catch (const std::exception& e) {
    error_line(e.what());
    return kExitFailed;
  }
  return kExitUsage;
}
