#pragma once
// Checks on the text a program or a routine wrote, as matchers, so that a failed check prints
// that text: gmock's HasSubstr and StartsWith, and HasLine for one whole line of it.

#include <gmock/gmock.h>

#include <string>
#include <string_view>

namespace koru2::test {

// Whether `text` holds `line` as a whole line: between line breaks or the text's ends.
inline bool has_line(std::string_view text, std::string_view line) {
  for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
    const std::size_t end = at + line.size();
    if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) return true;
  }
  return false;
}

// The text holds `line` as a whole line.
MATCHER_P(HasLine, line, std::string(negation ? "has no line " : "has a line ") + ::testing::PrintToString(std::string(line))) {
  return has_line(arg, line);
}

}  // namespace koru2::test

// For every test's namespace.
namespace koru2 {
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using test::HasLine;
}  // namespace koru2
