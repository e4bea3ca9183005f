#pragma once
// Windows-1252 <-> UTF-8. The module keeps text as Windows-1252; the data layer, the file
// service and the renderer convert at their boundary.

#include <string>
#include <string_view>

namespace koru2 {

// A character Windows-1252 cannot hold, and every invalid UTF-8 sequence, becomes "?".
std::string utf8_to_cp1252(std::string_view utf8);
// Every byte has a UTF-8 form; the five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control characters of the same value.
std::string cp1252_to_utf8(std::string_view cp1252);

}  // namespace koru2
