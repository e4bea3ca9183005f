// The tools around the letter run: create a database, make a demo database, settings, render.
#include <fmt/format.h>

#include <filesystem>
#include <iostream>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/demo_data.h"
#include "apphost/sql_data.h"
#include "cli/commands.h"
#include "platform/render/render.h"

namespace koru2::cli {

void add_tool_commands(CLI::App& app, ToolOptions& o) {
  o.init = app.add_subcommand("init", "Create the koru2 schema in an empty database");
  o.init->add_option("--db", o.db, "Database: an SQLite file or a postgresql:// URI")->required();

  o.demo = app.add_subcommand("demo", "Create a demo database with employees, vacations and settlements");
  o.demo->add_option("--db", o.db,
                     "Database to create: an SQLite file that does not exist yet, or a postgresql:// URI of a "
                     "database without the koru2 schema")->required();
  o.demo->add_option("--employees", o.employees, "Number of employees")->default_val(25)->check(CLI::Range(1, 10000000));
  o.demo->add_option("--seed", o.seed, "Seed of the generated data")->default_val(1);

  o.settings = app.add_subcommand("settings", "List the settings, show one (KEY) or set one (KEY VALUE)");
  o.settings->add_option("--db", o.db, "Database: an SQLite file or a postgresql:// URI")->required();
  o.settings->add_option("key", o.key, "Setting key, e.g. KORU2:CIUDAD");
  o.settings->add_option("value", o.value, "New value");

  o.render = app.add_subcommand("render", "Render one page picture file to PNG or PDF");
  o.render->add_option("page", o.page, "Page picture (.wmf)")->required()->check(CLI::ExistingFile);
  o.render->add_option("out", o.out, "Output file: .png or .pdf")->required();
}

int init_command(const ToolOptions& o) {
  std::error_code ec;
  if (!is_server_uri(o.db) && std::filesystem::exists(o.db, ec) && std::filesystem::file_size(o.db, ec) > 0) {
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
  std::cout << "created the koru2 schema in " << describe_database(o.db) << '\n';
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
  std::cout << "created demo database " << describe_database(o.db) << " with " << o.employees << " employees\n";
  return 0;
}

int settings_command(const ToolOptions& o) {
  std::string error;
  auto db = DataLayer::open(o.db, false, error);
  if (!db) {
    std::cerr << "koru2: " << error << '\n';
    return 1;
  }
  if (!db->has_schema()) {
    std::cerr << "koru2: database " << db->name() << " has no koru2 schema (create it with: koru2 init --db "
              << (is_server_uri(o.db) ? "URI" : o.db) << ")\n";
    return 1;
  }
  const bool set = o.settings->count("value") > 0;
  const bool one = o.settings->count("key") > 0;
  if (set) {
    auto s = db->prepare("INSERT INTO VSV (CLAVE, VALOR) VALUES (?, ?) "
                         "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
    if (s->ok()) {
      s->bind_text(1, o.key);
      s->bind_text(2, o.value);
    }
    if (!s->ok() || s->step() == Step::Error) {
      std::cerr << "koru2: cannot set " << o.key << ": " << s->error_text() << '\n';
      return 1;
    }
    std::cout << o.key << " = " << o.value << '\n';
    return 0;
  }
  auto s = db->prepare(one ? "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = ?"
                           : "SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE");
  if (!s->ok()) {
    std::cerr << "koru2: " << s->error_text() << '\n';
    return 1;
  }
  if (one) s->bind_text(1, o.key);
  int rows = 0;
  auto text = [&](int c) { return std::string(s->column_text(c)); };
  Step step;
  while ((step = s->step()) == Step::Row) {
    ++rows;
    if (one) {
      std::cout << text(1) << '\n';
    } else {
      std::cout << fmt::format("{:<20} = {:<40} {} ({})\n", text(0), text(1), text(2), text(3));
    }
  }
  if (step == Step::Error) {
    std::cerr << "koru2: cannot read the settings: " << s->error_text() << '\n';
    return 1;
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
