#pragma once
// A file's bytes read whole, and a file written whole, for the tests' own files.

#include <fstream>
#include <sstream>
#include <string>

namespace koru2::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file at `path` with `bytes`.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A statement as the statement log wrote it, its escapes (\\\\, \\n, \\r, \\t) undone.
inline std::string logged_statement(const std::string& logged) {
  std::string out;
  for (std::size_t i = 0; i < logged.size(); ++i) {
    if (logged[i] != '\\' || i + 1 == logged.size()) {
      out += logged[i];
      continue;
    }
    const char c = logged[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

}  // namespace koru2::test
