// The configuration file's reader and writer on arbitrary bytes. Properties:
//   - any input is read or refused with a place, never a crash;
//   - every string the reader gives, written as koru2 writes it, reads back the same;
//   - any UTF-8 text written as a value reads back as that text;
//   - text shown to the user holds no control character and is UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/shown_text.h"
#include "cli/toml_document.h"
#include "fuzz_support.h"

namespace {

using koru2::fuzz::escaped;
namespace cli = koru2::cli;

void reads_back(const std::string& text) {
  const cli::TomlDocument doc = cli::parse_toml("k = " + cli::toml_basic_string(text) + "\n");
  KORU2_FUZZ_CHECK(doc.ok, "\"" + escaped(text) + "\" written is refused: " + doc.error);
  KORU2_FUZZ_CHECK(doc.entries.size() == 1 && doc.entries[0].value.kind == cli::TomlValue::Kind::String &&
                       doc.entries[0].value.text == text,
                   "\"" + escaped(text) + "\" does not read back");
}

void strings_read_back(const cli::TomlValue& v) {
  if (v.kind == cli::TomlValue::Kind::String) reads_back(v.text);
  for (const cli::TomlValue& item : v.items) strings_read_back(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const cli::TomlDocument doc = cli::parse_toml(input);
  if (doc.ok) {
    for (const cli::TomlEntry& e : doc.entries) strings_read_back(e.value);
  } else {
    KORU2_FUZZ_CHECK(doc.error_place.line >= 1 && !doc.error.empty(), "\"" + escaped(input) + "\" refused without a place");
  }
  if (cli::is_utf8(input)) reads_back(std::string(input));

  const std::string shown = cli::shown(input);
  KORU2_FUZZ_CHECK(!cli::has_control(shown) && cli::is_utf8(shown),
                   "\"" + escaped(input) + "\" shown as \"" + escaped(shown) + "\"");
  return 0;
}
