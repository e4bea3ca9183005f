#pragma once
// A TOML document as the configuration file needs it: its top-level keys with their values and
// where each stands. The parser (toml++) is compiled into toml_document.cpp alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koru2::cli {

struct TomlPlace {
  std::uint32_t line = 0, column = 0;  // from 1
};

struct TomlValue {
  enum class Kind { String, Integer, Boolean, Date, Array, Other };
  Kind kind = Kind::Other;
  std::string text;               // a string, an integer's digits, "true"/"false", YYYY-MM-DD
  std::string type;               // the TOML type's name, for messages ("a float", "a table")
  std::vector<TomlValue> items;   // an array's values
  TomlPlace place;
};

struct TomlEntry {
  std::string key;
  TomlValue value;
  TomlPlace place;  // where the key stands
};

struct TomlDocument {
  bool ok = false;
  std::vector<TomlEntry> entries;  // in the file's order
  TomlPlace error_place;           // when not ok: where the parser stopped, and why
  std::string error;
};

TomlDocument parse_toml(std::string_view text);

// `value` as a TOML basic string that reads back as the same text: quotes, backslashes and
// control characters escaped. `value` must be UTF-8.
std::string toml_basic_string(std::string_view value);

}  // namespace koru2::cli
