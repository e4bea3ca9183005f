// Windows-1252 <-> UTF-8 on arbitrary bytes. Properties:
//   - every Windows-1252 text survives the trip through UTF-8 unchanged;
//   - decoding UTF-8 never gives more characters than it had bytes;
//   - what decoding gives is stable: encoding and decoding it again changes nothing;
//   - the UTF-8 the encoder writes is well formed (an independent check of the sequences).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/text/cp1252.h"

namespace {

using koru2::fuzz::escaped;

// Well-formed UTF-8 as the Unicode standard's table of sequences lists it.
bool well_formed(std::string_view s) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    const unsigned char b = at(i);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) len = 3, lo = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) len = 3;
    else if (b == 0xED) len = 3, hi = 0x9F;
    else if (b >= 0xEE && b <= 0xEF) len = 3;
    else if (b == 0xF0) len = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) len = 4, hi = 0x8F;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t j = 1; j < len; ++j) {
      const unsigned char c = at(i + j);
      if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as Windows-1252.
  const std::string utf8 = koru2::cp1252_to_utf8(input);
  KORU2_FUZZ_CHECK(well_formed(utf8), "\"" + escaped(input) + "\" encoded as \"" + escaped(utf8) + "\"");
  KORU2_FUZZ_CHECK(utf8.size() <= input.size() * 3, escaped(input));
  const std::string back = koru2::utf8_to_cp1252(utf8);
  KORU2_FUZZ_CHECK(back == input, "\"" + escaped(input) + "\" came back as \"" + escaped(back) + "\"");

  // The input as UTF-8, valid or not.
  const std::string decoded = koru2::utf8_to_cp1252(input);
  KORU2_FUZZ_CHECK(decoded.size() <= input.size(),
                   "\"" + escaped(input) + "\" decoded as \"" + escaped(decoded) + "\"");
  const std::string again = koru2::utf8_to_cp1252(koru2::cp1252_to_utf8(decoded));
  KORU2_FUZZ_CHECK(again == decoded, "\"" + escaped(decoded) + "\" came back as \"" + escaped(again) + "\"");
  // Valid UTF-8 that Windows-1252 can hold in full decodes to as many characters as it has.
  if (well_formed(input) && decoded.find('?') == std::string::npos)
    KORU2_FUZZ_CHECK(koru2::cp1252_to_utf8(decoded) == input, escaped(input));
  return 0;
}
