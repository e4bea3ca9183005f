#pragma once
// The demo database: a realistic, reproducible payroll selection in Spanish that shows every
// kind of letter.

#include <cstdint>
#include <string>

namespace koru2 {

struct DemoOptions {
  int employees = 25;
  std::uint32_t seed = 1;
  std::string assets_dir;  // where the logos are; default the source tree's assets/
};

// Creates the schema and the demo data in a new database file (an existing file is refused).
// False with one line in `error`.
bool make_demo_database(const std::string& path, const DemoOptions& options, std::string& error);

}  // namespace koru2
