#pragma once
// Random numbers of the demo data: splitmix64, the same sequence on every platform and library,
// so that one seed always gives the same database.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace koru2::demo {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number in [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool percent(int p) { return between(0, 99) < p; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[next() % N]; }
  // A seed from a text, the same on every platform (FNV-1a).
  static std::uint64_t seed_of(std::string_view text, std::uint64_t salt) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ salt;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h;
  }

 private:
  std::uint64_t state_;
};

}  // namespace koru2::demo
