// The demo database: two companies of one group, their payroll of the first fortnight of July
// 2024 and the vacations that payroll settles, so that one run shows every kind of letter.
//
// The demo period, to pass to `koru2 run`:
//   --payroll-type Q --payroll-class 01 --year 2024 --month 07 --period 1 --company-table CIAS
//   --date 2024-07-12
// (the CPR row of that period has F_CONTROL 2024-07-01; KORU2:CpotVac is "105").
//
// Reference data: divisions "01" (Industrias del Norte S.A.S.) and "02" (Comercializadora del
// Sur S.A.) have company data in DTS table "CIAS"; division "03" (Proyectos especiales) has none.
// Calendar class "01" rests on Sundays and holidays, class "02" on Saturdays too. VSY handles
// vacations by the EMP.CLASE_C class ("C"). A VAC row with ESTADO "1" is a vacation still being
// enjoyed or about to start, "2" one already enjoyed and closed (DIAS_T holds its days taken).
//
// The first employees are the same whatever the seed; each shows one kind of letter:
//
//   code  kind of letter
//   1001  ordinary letter; three closed periods of earlier years besides the current one; an
//         annulled loan movement (MLQ.ESTADO "A") that prints no line
//   1002  days still to be taken: "Le Restan por Tomar de Este Periodo 005 dias"
//   1003  money-paid period: a second record of the year with IND_DINERO "1", 7 days in money
//   1004  leave across the 20 July holiday: 15 working days from 15.07.2024, return 02.08.2024
//         (18 calendar days, 15 working)
//   1005  no qualifying vacation record (all closed): no letter
//   1006  vacation paid in the previous fortnight: no settlement line in the period, so the
//         letter has no totals band
//   1007  about seventy concept lines: the lines run onto a second page
//   1008  division 02, calendar class 02 (Saturdays off)
//   1009  division 03, which has no company data: carries 1008's company name, tax id and logo
//   1010  two accumulated periods (2022 and 2023) taken back to back, 30 working days
//   1011  split leave: record 2 of the year qualifies and brings the closed record 1 into the
//         balance; 2 days left ("002")
//   1012  integral salary: factor 0.7 on the salary and on the vacation line's average salary
//   1013  cost centre held only in DTX
//   1014  retired employee (EMP.ESTADO "R"): not selected
//   1015  overtime with its reversal in the period: that concept adds up to 0 and prints no line
//   1016  additional days by agreement: record 3 with INDIAD set brings record 2 into the balance
//   1017-1025  ordinary letters of both divisions and both calendar classes
//
// Employees after 1025 are drawn from the seed and repeat these patterns with random variation.

#include "apphost/demo_data.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/database_copy.h"
#include "apphost/demo_payroll.h"
#include "apphost/demo_reference.h"
#include "apphost/sql_data.h"
#include "apphost/sqlite_db.h"
#include "host/records.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

using demo::Division;
using demo::kDivisions;

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The logos the company rows name: `prefix` + "logo-norte.png" ... The logos are copied beside
// the database as DBNAME-logo-norte.png ..., unless the options name a folder to point into.
bool demo_logos(const std::filesystem::path& db, const DemoOptions& options, std::string& prefix,
                std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (options.assets_dir.empty()) {
    error = _("the demo's logos were not found");
    return false;
  }
  const fs::path assets = fs::absolute(options.assets_dir, ec).lexically_normal();
  for (const Division& d : kDivisions) {
    if (!d.logo.empty() && !fs::is_regular_file(assets / d.logo, ec)) {
      error = _f("the demo's logo {} is missing", (assets / d.logo).string());
      return false;
    }
  }
  std::size_t longest = 0;
  for (const Division& d : kDivisions) longest = std::max(longest, d.logo.size());
  if (!options.logo_folder.empty()) {
    prefix = (fs::absolute(options.logo_folder, ec).lexically_normal() / "").string();
  } else {
    const fs::path beside = fs::absolute(db, ec).lexically_normal();
    prefix = (beside.parent_path() / beside.stem()).string() + "-";
    for (const Division& d : kDivisions) {
      if (d.logo.empty()) continue;
      const fs::path from = assets / d.logo, to = prefix + std::string(d.logo);
      if (fs::exists(fs::symlink_status(to, ec))) {
        // Kept when it is the demo's logo already (a second demo beside the first); anything
        // else of that name is the user's and stays.
        if (fs::is_regular_file(fs::symlink_status(to, ec)) && read_whole(to) == read_whole(from)) continue;
        error = _f("{} exists and is not the demo's logo; the demo copies its logos beside the database",
                   to.string());
        return false;
      }
      if (!fs::copy_file(from, to, ec)) {
        error = _f("cannot copy the demo's logo to {}: {}", to.string(), ec.message());
        return false;
      }
    }
  }
  // The company row's LOGO field holds 255 characters; a longer name would be cut.
  constexpr std::size_t kLogoField = sizeof(DtsRecord{}.LOGO) - 1;
  if (prefix.size() + longest > kLogoField) {
    error = _f("the demo's logo path {} is longer than the {} characters a company row holds",
               prefix + std::string(kDivisions[0].logo), kLogoField);
    return false;
  }
  return true;
}

// A server database gets the demo made in a temporary SQLite file first, then copied table by
// table with the schema in one transaction: the same rows, byte for byte, as a demo file.
bool make_server_demo_database(const std::string& uri, const DemoOptions& options, std::string& error) {
  namespace fs = std::filesystem;
  auto server = FillTarget::open(uri, TargetRule::Fresh, error);
  if (!server) return false;
  std::error_code ec;
  std::string folder = (fs::temp_directory_path(ec) / "koru2-demo-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    error = _f("cannot make a temporary folder for the demo data: {}", std::strerror(errno));
    return false;
  }
  const std::string file = folder + "/demo.db";
  DemoOptions local_options = options;
  if (local_options.logo_folder.empty()) local_options.logo_folder = options.assets_dir;  // no file to put them beside
  bool made = make_demo_database(file, local_options, error);
  if (made) {
    auto local = DataLayer::open(file, false, error);
    made = local && server->fill([&](DataLayer& to, std::string& e) { return copy_database(*local, to, e); }, error);
  }
  fs::remove_all(folder, ec);
  return made;
}

}  // namespace

bool make_demo_database(const std::string& path, const DemoOptions& options, std::string& error) {
  if (is_server_uri(path)) return make_server_demo_database(path, options, error);
  // The file is filled by a connection of the demo's own; the target removes it again, should
  // it have made it, unless the demo is written.
  auto target = FillTarget::open(path, TargetRule::Fresh, error);
  if (!target) return false;
  std::string logo_prefix;
  if (!demo_logos(path, options, logo_prefix, error)) return false;
  if (!target->layer().create_schema(error)) {
    error = _f("cannot create the schema in {}: {}", path, error);
    return false;
  }
  {
    auto db = SqlDb::open(path, false, error);
    if (!db) return false;
    std::string ignored;
    // A new file written in one go: the rollback journal can stay in memory, and nothing needs
    // to reach the disk before the end.
    db->exec("PRAGMA cache_size = -65536", ignored);
    db->exec("PRAGMA journal_mode = MEMORY", ignored);
    db->exec("PRAGMA synchronous = OFF", ignored);
    if (!db->exec("BEGIN", error)) {
      error = _f("cannot write the demo data into {}: {}", path, error);
      return false;
    }
    // The secondary indexes are built once the rows are in: much faster than row by row.
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      std::string ignored_error;
      Stmt list = prepare(db->handle(), "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                          ignored_error);
      while (list && sqlite3_step(list.get()) == SQLITE_ROW) {
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)));
      }
    }
    std::string failure;
    bool written = true;
    for (const auto& [name, sql] : indexes) written = written && db->exec("DROP INDEX " + name, failure);
    written = written && demo::write_reference_data(db->handle(), logo_prefix, failure) &&
              demo::write_employees(db->handle(), options, failure);
    for (const auto& [name, sql] : indexes) written = written && db->exec(sql, failure);
    written = written && db->exec("COMMIT", failure);
    if (!written) {
      db->exec("ROLLBACK", ignored);
      error = _f("cannot write the demo data into {}: {}", path, failure);
      return false;
    }
  }
  target->keep();
  return true;
}

}  // namespace koru2
