#pragma once
// SHA-256 of bytes, as the lowercase hexadecimal text that checksum lists and portals show.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace koru2 {

class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  std::string hex();  // the digest of what was added; the object is then spent

 private:
  void block(const unsigned char* p);

  std::array<std::uint32_t, 8> h_;
  unsigned char buf_[64];
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

inline std::string sha256_hex(std::string_view bytes) {
  Sha256 s;
  s.add(bytes);
  return s.hex();
}

}  // namespace koru2
