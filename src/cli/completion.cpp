// The bash completion of koru2, written from its commands and options.
#include "cli/completion.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <ostream>
#include <string>

#include "content/content.h"
#include "host/destination.h"
#include "platform/text/cp1252.h"

namespace koru2::cli {

namespace {

// Short names come before long ones, with the dashes put back, since CLI11 stores names without
// them: s and long give "-s --long".
std::string option_names(const CLI::Option* o) {
  std::vector<std::string> names;
  for (const std::string& n : o->get_snames()) names.push_back("-" + n);
  for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  return fmt::format("{}", fmt::join(names, " "));
}

// What an option's value completes to: its choices, "@file" for a file name, "" for any text.
std::string value_words(const CLI::Option* o) {
  // The first long name is the key into option_choices(). An option without one gets an empty key,
  // which matches no entry there, so its type name decides.
  const std::string name = o->get_lnames().empty() ? std::string() : "--" + o->get_lnames().front();
  if (const std::vector<std::string> words = choices_of(name); !words.empty()) return fmt::format("{}", fmt::join(words, " "));
  const std::string type = o->get_type_name();
  if (type.starts_with(kFileValue) || type.starts_with(kDatabaseValue)) return "@file";
  return {};
}

// The filter that accepts everything matters: without one, CLI11 returns the subcommands parsed
// from the command line instead of the defined ones.
std::vector<const CLI::App*> commands_of(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

}  // namespace

// Built once, on the first call, so the returned reference stays valid. The words go unescaped
// into a double-quoted bash string that is later split at spaces, so a word must hold no space,
// quote, dollar sign or backtick.
const std::vector<OptionChoices>& option_choices() {
  static const std::vector<OptionChoices> choices = {
      {"--destination", destination_words()},
      {"--driver", {"PDF", "PostScript"}},
      {"--preview", {"print", "close", "ask"}},
      {"--on-sql-error", {"quit", "continue"}},
  };
  return choices;
}

// The match is exact and includes the dashes: "--driver" gives PDF and PostScript, "driver" gives
// nothing. An empty result means no fixed choices, which value_words() relies on to fall back to
// the type.
std::vector<std::string> choices_of(std::string_view option) {
  for (const OptionChoices& c : option_choices()) {
    if (c.option == option) return {c.words.begin(), c.words.end()};
  }
  return {};
}

// For "--preview" this gives "print|close|ask"; an option without fixed choices gives an empty
// string.
std::string choices_type_name(std::string_view option) { return fmt::format("{}", fmt::join(choices_of(option), "|")); }

// Collects the arms of three bash case statements from the CLI11 definitions, then writes them
// inside the functions that _koru2 calls. The command names are gathered in a pass of their own
// because the argument of help needs the full list.
void write_bash_completion(const CLI::App& app, std::ostream& out) {
  std::vector<std::string> command_names, main_options;
  for (const CLI::App* c : commands_of(app)) {
    if (!c->get_group().empty()) command_names.push_back(c->get_name());
  }
  for (const CLI::Option* o : app.get_options()) main_options.push_back(option_names(o));

  std::string options_cases, value_cases, positional_cases;
  for (const CLI::App* c : commands_of(app)) {
    if (c->get_group().empty()) continue;  // a hidden command
    std::vector<std::string> names;
    int positional = 0;
    for (const CLI::Option* o : c->get_options()) {
      if (o->get_positional()) {
        // Counts from 1, to agree with the script, which asks for argument + 1 where argument is
        // the number already typed.
        ++positional;
        std::string words = value_words(o);
        if (c->get_name() == "settings" && positional == 1) {
          std::vector<std::string> keys;
          for (const LetterSetting& s : letter_settings()) keys.push_back(cp1252_to_utf8(s.key));
          words = fmt::format("{}", fmt::join(keys, " "));
        }
        if (c->get_name() == "help") words = fmt::format("{}", fmt::join(command_names, " "));
        positional_cases += fmt::format("    \"{} {}\") echo \"{}\" ;;\n", c->get_name(), positional, words);
        continue;
      }
      // Added before the flag test below, so that flags are offered as names too.
      names.push_back(option_names(o));
      // Without an arm, _koru2_values returns 1 and the script does not take the word after a flag
      // as its value. A free-text option still gets an arm that echoes nothing: status 0 tells the
      // script to skip the next word.
      if (o->get_expected_max() == 0) continue;  // a flag
      for (const std::string& n : o->get_lnames()) {
        value_cases += fmt::format("    \"{} --{}\") echo \"{}\" ;;\n", c->get_name(), n, value_words(o));
      }
    }
    options_cases += fmt::format("    {}) echo \"{}\" ;;\n", c->get_name(), fmt::join(names, " "));
  }

  // Text passed through fmt::format doubles its literal braces; the plain pieces between do not.
  // For `koru2 run --db x `, the script's loop sets command to run, finds that --db takes a value,
  // and skips x. Had the line ended after `--db `, expect would still be set and the values of
  // --db would be offered.
  out << "# bash completion of koru2, written by `koru2 completion` when koru2 is built.\n"
      << "_koru2_options() {\n  case $1 in\n"
      << options_cases << fmt::format("    *) echo \"{}\" ;;\n  esac\n}}\n", fmt::join(main_options, " "))
      << "# The words the value of option $2 of command $1 completes to (@file: a file name); status 1\n"
      << "# when the option takes no value.\n"
      << "_koru2_values() {\n  case \"$1 $2\" in\n" << value_cases << "    *) return 1 ;;\n  esac\n}\n"
      << "# The words the Nth argument of a command completes to.\n"
      << "_koru2_arguments() {\n  case \"$1 $2\" in\n" << positional_cases << "    *) return 1 ;;\n  esac\n}\n"
      << fmt::format(R"(_koru2() {{
  local line cur before command="" argument=0 expect="" probe w words
  # The word being completed as the user typed it: setting keys hold colons, which bash's own
  # word breaks would split.
  line=${{COMP_LINE:0:COMP_POINT}}
  cur=${{line##*[[:space:]]}}
  before=${{line%"$cur"}}
  read -r -a words <<<"$before"
  for w in "${{words[@]:1}}"; do
    if [ -n "$expect" ]; then expect=""; continue; fi
    case $w in
      --*=*) ;;
      -*) [ -n "$command" ] && probe=$(_koru2_values "$command" "$w") && expect=1 ;;
      *) if [ -z "$command" ]; then command=$w; else argument=$((argument + 1)); fi ;;
    esac
  done
  local candidates
  if [ -n "$expect" ]; then
    candidates=$(_koru2_values "$command" "${{words[-1]}}")
  elif [[ $cur == -* ]]; then
    candidates=$(_koru2_options "$command")
  elif [ -z "$command" ]; then
    candidates="{}"
  else
    candidates=$(_koru2_arguments "$command" $((argument + 1))) || candidates=""
  fi
  if [ "$candidates" = "@file" ]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -W "$candidates" -- "$cur")
  # bash puts back only what follows the last colon of the word.
  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local colon_prefix=${{cur%"${{cur##*:}}"}}
    COMPREPLY=("${{COMPREPLY[@]#"$colon_prefix"}}")
  fi
}}
complete -F _koru2 koru2
)",
                     fmt::join(command_names, " "));
}

}  // namespace koru2::cli
