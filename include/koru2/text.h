#pragma once
/// @file
/// @brief Fixed-width text as the host's records and the letter's variables hold it.
///
/// All text inside the module is Windows-1252, one byte a character, so a width is a count of
/// characters. koru2::String holds exactly N characters padded with blanks; koru2::Cstring holds
/// at most N-1 characters followed by a terminating zero. Storing a longer value cuts it.
/// Comparisons ignore trailing blanks. Both are plain byte arrays, so they sit inside packed
/// record buffers at fixed offsets. Everything here is inline: nothing links against the library.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace koru2 {

/// The value without its trailing blanks.
constexpr std::string_view rtrim(std::string_view s) {
  std::size_t n = s.size();
  if (!std::is_constant_evaluated()) {
    // Blank-padded columns end in long runs of blanks: eight at a time.
    while (n >= 8 && std::memcmp(s.data() + n - 8, "        ", 8) == 0) n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

/// Equal when both are the same once trailing blanks are dropped.
constexpr bool same_text(std::string_view a, std::string_view b) { return rtrim(a) == rtrim(b); }

/// Text of exactly N Windows-1252 characters, padded with blanks (a host STRING field).
template <std::size_t N>
struct __attribute__((packed)) String {
  static_assert(N > 0);
  static constexpr std::size_t width = N;  ///< characters it holds
  char data[N];                            ///< the characters, blank-padded, no terminator

  /// All blanks.
  String() { clear(); }
  /// The first N characters of `v`, padded with blanks.
  String(std::string_view v) { assign(v); }  // NOLINT: assignment from text is the point
  /// Stores the first N characters of `v`, padded with blanks.
  String& operator=(std::string_view v) { assign(v); return *this; }

  /// All blanks.
  void clear() { std::memset(data, ' ', N); }
  /// Stores the first N characters of `v`, padded with blanks.
  void assign(std::string_view v) {
    const std::size_t n = std::min(v.size(), N);
    if (n > 0) std::memcpy(data, v.data(), n);
    std::memset(data + n, ' ', N - n);
  }
  std::string_view view() const { return {data, N}; }        ///< the text with its padding
  std::string_view trimmed() const { return rtrim(view()); }  ///< the text without trailing blanks
  std::string str() const { return std::string(trimmed()); } ///< a copy without trailing blanks
  bool blank() const { return trimmed().empty(); }            ///< only blanks
  /// Equal, trailing blanks ignored.
  friend bool operator==(const String& a, std::string_view b) { return same_text(a.view(), b); }
  /// Equal, trailing blanks ignored.
  template <std::size_t M>
  friend bool operator==(const String& a, const String<M>& b) { return same_text(a.view(), b.view()); }
};

/// Text of at most N-1 Windows-1252 characters and a terminating zero (a host CSTRING field).
template <std::size_t N>
struct __attribute__((packed)) Cstring {
  static_assert(N > 1);
  static constexpr std::size_t capacity = N - 1;  ///< characters it can hold
  char data[N];                                   ///< the characters, then zeros

  /// Empty.
  Cstring() { clear(); }
  /// The first N-1 characters of `v` (up to a zero byte in it).
  Cstring(std::string_view v) { assign(v); }  // NOLINT
  /// Stores the first N-1 characters of `v` (up to a zero byte in it).
  Cstring& operator=(std::string_view v) { assign(v); return *this; }

  /// Empty: every byte zero.
  void clear() { std::memset(data, 0, N); }
  /// Stores the first N-1 characters of `v` (up to a zero byte in it), zeros after.
  void assign(std::string_view v) {
    // A value may hold a zero byte; it ends the text as the terminator would.
    const std::size_t n = std::min({v.size(), capacity, v.find('\0') == std::string_view::npos
                                                            ? v.size() : v.find('\0')});
    if (n > 0) std::memmove(data, v.data(), n);
    std::memset(data + n, 0, N - n);
  }
  std::size_t size() const { return ::strnlen(data, N); }     ///< characters before the terminator
  std::string_view view() const { return {data, size()}; }    ///< the text
  std::string_view trimmed() const { return rtrim(view()); }  ///< the text without trailing blanks
  std::string str() const { return std::string(view()); }     ///< a copy of the text
  bool blank() const { return trimmed().empty(); }            ///< empty or only blanks
  /// Equal, trailing blanks ignored.
  friend bool operator==(const Cstring& a, std::string_view b) { return same_text(a.view(), b); }
  /// Equal, trailing blanks ignored.
  template <std::size_t M>
  friend bool operator==(const Cstring& a, const Cstring<M>& b) { return same_text(a.view(), b.view()); }
};

}  // namespace koru2
