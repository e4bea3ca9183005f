#pragma once
// The bash completion of koru2, written from the program's own commands and options (`koru2
// completion`, which the build runs): every command, every option of each, the choices of the
// options that take one of a few words, file names where a file is named, the letter's setting
// keys for `koru2 settings`.

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string_view>
#include <vector>

namespace koru2::cli {

// The words an option takes, for its check, its help and its completion.
struct OptionChoices {
  std::string_view option;  // the long name, with its dashes
  std::vector<std::string_view> words;
};
const std::vector<OptionChoices>& option_choices();
// The words of `option` (empty when it takes any text), and "A|B|C" for its help.
std::vector<std::string> choices_of(std::string_view option);
std::string choices_type_name(std::string_view option);

// The value names that stand for a file or folder name: completed with file names.
inline constexpr std::string_view kFileValue = "FILE";
inline constexpr std::string_view kDatabaseValue = "DB";

void write_bash_completion(const CLI::App& app, std::ostream& out);

}  // namespace koru2::cli
