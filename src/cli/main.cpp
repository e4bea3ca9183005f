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
#include "cli/install_paths.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

int usage_error(const std::string& message) {
  error_line(message);
  return kExitUsage;
}

namespace {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nearest(std::string_view word, const std::vector<std::string>& names) {
  std::string best;
  std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const std::size_t d = edit_distance(word, name);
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
        names.push_back(sub->get_name());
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

int main(int argc, char** argv) {
  using namespace koru2::cli;
  // Messages in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and their characters;
  // numbers and everything else stay in the C locale, so that no file depends on the locale.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  CLI::App app{_("koru2 - vacation letters (CARTAS DE VACACIONES) of a payroll selection")};
  app.name("koru2");
  speak_help(app);
  app.set_version_flag("--version", "koru2 " + std::string(KORU2_VERSION), _("Display program version information and exit"));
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
    // One line, naming the word that was not understood and what was likely meant.
    const std::string unknown = unknown_word(app, args);
    if (!unknown.empty()) return usage_error(unknown);
    if (app.get_subcommands().empty() && std::none_of(args.begin(), args.end(), [](const std::string& a) {
          return !a.starts_with("-");
        })) {
      return usage_error(_("a command is needed: run, init, demo, settings or render (koru2 --help tells more)"));
    }
    std::string where;
    for (const CLI::App* sub : app.get_subcommands()) where = sub->get_name() + ": ";
    return usage_error(fmt::format("{}{}", where, e.what()));
  }
  try {
    if (run.command->parsed()) {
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
      return run_command(run);
    }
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
  } catch (const std::exception& e) {
    error_line(e.what());
    return kExitFailed;
  }
  return kExitUsage;
}
