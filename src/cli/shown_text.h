#pragma once
// Text from outside (a stored setting, a key of a file) as a message or a listing may show it:
// never a control character that a terminal would act on.

#include <string>
#include <string_view>

namespace koru2::cli {

// The code point at `at`, moving `at` past it; false (and one byte on) for a byte that does not
// start a well-formed UTF-8 sequence.
bool next_code_point(std::string_view text, std::size_t& at, char32_t& cp);
bool is_utf8(std::string_view text);

// C0 controls, DEL and the C1 controls (U+0080 to U+009F).
bool is_control(char32_t cp);
bool has_control(std::string_view text);

// `text` with every control character written out: \n, \t, \r, \e, else \xNN (the C1 controls
// by their code point); a byte that is not UTF-8 as \xNN too. Everything else as it stands.
std::string shown(std::string_view text);

}  // namespace koru2::cli
