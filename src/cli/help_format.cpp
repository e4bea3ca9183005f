// The program's help wrapped at 80 columns.
#include "cli/help_format.h"

#include <sstream>
#include <vector>

namespace koru2::cli {

namespace {

// Where the descriptions of options and commands begin.
constexpr std::size_t kDescriptionColumn = 30;

// Only blanks separate words, so runs of them vanish and a tab stays inside its word. The views
// point into the text behind `line`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// "  NAME" and the description beside it from column 30, or below it when NAME reaches there.
std::string two_columns(const std::string& name, const std::string& description) {
  std::string out = "  " + name;
  if (description.empty()) return out + "\n";
  std::size_t column = columns_of(out);
  // At least one blank must part name and description: with its margin a 27-column name ends at 29
  // and fits, a 28-column one ends at 30 and sends the description below. The test also keeps the
  // subtraction that follows from wrapping under zero.
  if (column + 1 > kDescriptionColumn) {
    out += "\n";
    column = 0;
  }
  out += std::string(kDescriptionColumn - column, ' ');
  out += wrap_text(description, kHelpWidth, kDescriptionColumn, kDescriptionColumn);
  return out + "\n";
}

}  // namespace

// Counts the bytes that begin a character, so "é", two bytes in UTF-8, adds one.
std::size_t columns_of(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;  // not a continuation byte
  }
  return n;
}

// `first_column` tells how much of the first line the caller has already filled; no blanks are
// written for it.
std::string wrap_text(std::string_view text, std::size_t width, std::size_t first_column, std::size_t indent) {
  std::string out;
  std::size_t column = first_column;
  std::size_t start = 0;
  bool first_line = true;
  // With `<=`, a text ending in a line break still yields its last, empty line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (!first_line) {
      out += '\n';
      out += std::string(indent, ' ');
      column = indent;
    }
    bool line_start = true;
    for (const std::string_view word : words_of(text.substr(start, end - start))) {
      const std::size_t w = columns_of(word);
      // The first word of a line is never moved, or an overlong one would leave an empty line
      // before it. At width 80 and column 75, a word of 4 fits (75 + 1 + 4) and one of 5 wraps.
      if (!line_start && column + 1 + w > width) {
        out += '\n';
        out += std::string(indent, ' ');
        column = indent;
        line_start = true;
      }
      if (!line_start) {
        out += ' ';
        ++column;
      }
      out += word;
      column += w;
      line_start = false;
    }
    first_line = false;
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

HelpFormatter::HelpFormatter() { column_width(kDescriptionColumn); }

std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const {
  return two_columns(make_option_name(option, is_positional) + make_option_opts(option), make_option_desc(option));
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  return two_columns(command->get_display_name(true), command->get_description());
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  // wrap_text adds no closing line break, so it is added here; an empty description gives no line
  // at all.
  return description.empty() ? std::string() : wrap_text(description, kHelpWidth, 0, 0) + "\n";
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  const std::string footer = app->get_footer();
  return footer.empty() ? std::string() : wrap_text(footer, kHelpWidth, 0, 0) + "\n";
}

}  // namespace koru2::cli
