#pragma once
// The demo database: a realistic, reproducible payroll selection in Spanish that shows every
// kind of letter.

#include <cstdint>
#include <string>

namespace koru2 {

struct DemoOptions {
  int employees = 25;
  std::uint32_t seed = 1;
  // The folder holding the demo's logos (logo-norte.png, logo-sur.png), e.g. share/koru2 of an
  // installed program.
  std::string assets_dir;
  // Where the company rows point: empty copies the logos beside a database file (demo.db gets
  // demo-logo-norte.png ...) so that the database works wherever the program is; otherwise the
  // logos are named in that folder as they are.
  std::string logo_folder;
};

// The demo's payroll period, company-data table and run date, as `koru2 run` options.
struct DemoRunValue {
  const char* option;  // without the leading dashes
  const char* value;
};
inline constexpr DemoRunValue kDemoRun[] = {
    {"company", "Industrias Andinas S.A."},
    {"tax-id", "890900123-4"},
    {"payroll-type", "Q"},
    {"payroll-class", "01"},
    {"year", "2024"},
    {"month", "07"},
    {"period", "1"},
    {"company-table", "CIAS"},
    {"date", "2024-07-12"},
};
// The filter criteria the demo's letters describe.
inline constexpr const char* kDemoCriteria[] = {"Area", "Departamento"};

// Creates the schema and the demo data in a new database file (an existing file is refused).
// False with one line in `error`. The logos come from `options.assets_dir`.
bool make_demo_database(const std::string& path, const DemoOptions& options, std::string& error);

}  // namespace koru2
