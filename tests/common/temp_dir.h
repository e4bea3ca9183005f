#pragma once
// A fresh folder of a test's own, under the system's temporary folder (or a base given), removed
// with everything in it when the test is done. Everything a test writes goes inside it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace koru2::test {

struct TempDir {
  std::string path;  // empty if the folder could not be made (the test then fails)

  TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}
  explicit TempDir(const std::string& base) {
    std::string tmpl = base + "/koru2-test-XXXXXX";
    if (char* made = ::mkdtemp(tmpl.data())) {
      path = made;
    } else {
      ADD_FAILURE() << "cannot make a temporary folder in " << base;
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace koru2::test
