#pragma once
// Helpers shared by the fuzz targets: a scratch folder of the process, removed when it ends,
// and a check that stops the fuzzer with a message when a property fails.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace koru2::fuzz {

// A folder of this process under the system's temporary folder, removed when the process
// exits normally (the name itself is never freed, so that the exit handler can still read it).
inline const std::string& scratch_dir() {
  static const std::string* const dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/koru2-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("koru2 fuzz: cannot create a scratch folder");
      std::abort();
    }
    auto* made = new std::string(std::move(pattern));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return made;
  }();
  return *dir;
}

inline std::string scratch_file(std::string_view name) { return scratch_dir() + "/" + std::string(name); }

inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "koru2 fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// The bytes as C-escaped text, for failure messages.
inline std::string escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define KORU2_FUZZ_CHECK(cond, detail)                 \
  do {                                                 \
    if (!(cond)) ::koru2::fuzz::fail(#cond, (detail)); \
  } while (0)

}  // namespace koru2::fuzz
