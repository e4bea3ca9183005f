// The tools around the letter run: create a database, make a demo database, settings, render.
#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <iostream>

#include "apphost/app_host.h"
#include "apphost/demo_data.h"
#include "apphost/sql_data.h"
#include "cli/commands.h"
#include "platform/render/render.h"

namespace koru2::cli {

void add_tool_commands(CLI::App& app, ToolOptions& o) {
  o.init = app.add_subcommand("init", "Create the koru2 schema in an empty database");
  o.init->add_option("--db", o.db, "Database: an SQLite file")->required();

  o.demo = app.add_subcommand("demo", "Create a demo database with employees, vacations and settlements");
  o.demo->add_option("--db", o.db, "Database to create: an SQLite file that does not exist yet")->required();
  o.demo->add_option("--employees", o.employees, "Number of employees")->default_val(25)->check(CLI::Range(1, 10000000));
  o.demo->add_option("--seed", o.seed, "Seed of the generated data")->default_val(1);

  o.settings = app.add_subcommand("settings", "List the settings, show one (KEY) or set one (KEY VALUE)");
  o.settings->add_option("--db", o.db, "Database: an SQLite file")->required();
  o.settings->add_option("key", o.key, "Setting key, e.g. KORU2:CIUDAD");
  o.settings->add_option("value", o.value, "New value");

  o.render = app.add_subcommand("render", "Render one page picture file to PNG or PDF");
  o.render->add_option("page", o.page, "Page picture (.wmf)")->required()->check(CLI::ExistingFile);
  o.render->add_option("out", o.out, "Output file: .png or .pdf")->required();
}

int init_command(const ToolOptions& o) {
  std::error_code ec;
  if (std::filesystem::exists(o.db, ec) && std::filesystem::file_size(o.db, ec) > 0) {
    std::string ignored;
    auto db = SqlDb::open(o.db, false, ignored);
    if (db && db->has_schema()) {
      std::cerr << "koru2: " << o.db << " already holds the koru2 schema\n";
      return 1;
    }
  }
  std::string error;
  if (!create_schema(o.db, error)) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  std::cout << "created the koru2 schema in " << o.db << '\n';
  return 0;
}

int demo_command(const ToolOptions& o) {
  DemoOptions options;
  options.employees = o.employees;
  options.seed = o.seed;
  std::string error;
  if (!make_demo_database(o.db, options, error)) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  std::cout << "created demo database " << o.db << " with " << o.employees << " employees\n";
  return 0;
}

int settings_command(const ToolOptions& o) {
  std::string error;
  auto db = SqlDb::open(o.db, false, error);
  if (!db) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  if (!db->has_schema()) {
    std::cerr << "koru2: database " << o.db << " has no koru2 schema (create it with: koru2 init --db " << o.db << ")\n";
    return 1;
  }
  sqlite3* h = db->handle();
  const bool set = o.settings->count("value") > 0;
  const bool one = o.settings->count("key") > 0;
  if (set) {
    Stmt s = prepare(h, "INSERT INTO VSV (CLAVE, VALOR) VALUES (?1, ?2) "
                        "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR", error);
    if (!s) {
      std::cerr << "koru2: " << error << '\n';
      return 1;
    }
    sqlite3_bind_text(s.get(), 1, o.key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, o.value.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
      std::cerr << "koru2: cannot set " << o.key << ": " << sqlite3_errmsg(h) << '\n';
      return 1;
    }
    std::cout << o.key << " = " << o.value << '\n';
    return 0;
  }
  Stmt s = prepare(h, one ? "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = ?1"
                          : "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE", error);
  if (!s) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  if (one) sqlite3_bind_text(s.get(), 1, o.key.c_str(), -1, SQLITE_TRANSIENT);
  int rows = 0;
  auto text = [&](int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), c));
    return std::string(t ? t : "");
  };
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    ++rows;
    if (one) {
      std::cout << text(1) << '\n';
    } else {
      std::cout << fmt::format("{:<20} = {:<40} {} ({})\n", text(0), text(1), text(2), text(3));
    }
  }
  if (one && rows == 0) {
    std::cerr << "koru2: no setting " << o.key << " (a run creates it with its default on first use)\n";
    return 1;
  }
  return 0;
}

int render_command(const ToolOptions& o) {
  std::string error;
  if (!render_page_file(o.page, o.out, error)) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace koru2::cli
