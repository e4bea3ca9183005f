#pragma once
// The program's help as a reader gets it on a terminal: no line over 80 columns. Each option's
// description is wrapped in the right-hand column, beside its name or, when the name is too
// long, on the lines below it; the commands' descriptions and the footers are wrapped too.

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace koru2::cli {

inline constexpr std::size_t kHelpWidth = 80;

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
};

// `text` wrapped at word boundaries into lines of at most `width` columns (characters of UTF-8),
// each line but the first after `indent` blanks; a word longer than a line stays whole. The
// text's own line breaks are kept.
std::string wrap_text(std::string_view text, std::size_t width, std::size_t first_column, std::size_t indent);

// The width of a UTF-8 text in columns (one a character).
std::size_t columns_of(std::string_view text);

}  // namespace koru2::cli
