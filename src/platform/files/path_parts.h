#pragma once
// The folder and the last name of a path, as the file service and the output checks take them
// apart: "a/b" -> "a" and "b", "b" -> "." and "b", "/b" -> "/" and "b".

#include <cstddef>
#include <string>

namespace koru2 {

inline std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

inline std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace koru2
