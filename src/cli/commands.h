#pragma once
// The koru2 program's commands.

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>
#include <vector>

#include "apphost/demo_data.h"
#include "cli/status.h"

namespace koru2::cli {

struct RunOptions {
  CLI::App* command = nullptr;
  std::string db, company, tax_id, payroll_type, payroll_class, year, month, period, mode, filter,
      order, company_table, date, destination, output, driver, font, printer, preview,
      on_sql_error, trace, sql_log;
  std::vector<std::string> criteria;
  int copies = 1;
  int statement_timeout = 600;
  bool landscape = false;
  bool no_device = false;
  bool gui = false;
  bool profile = false;
  bool print_config = false;
  std::string config_given;  // --config
  std::string config_file;   // the configuration file read, or empty
};

struct ToolOptions {
  CLI::App *init = nullptr, *demo = nullptr, *settings = nullptr, *render = nullptr;
  std::string db, key, value, page, out;
  int employees = 25;
  unsigned seed = 1;
  bool value_given = false;
};

void add_run_command(CLI::App& app, RunOptions& options);
void add_tool_commands(CLI::App& app, ToolOptions& options);

int run_command(const RunOptions& options);
int init_command(const ToolOptions& options);
int demo_command(const ToolOptions& options);
int settings_command(const ToolOptions& options);
int render_command(const ToolOptions& options);

// One line on standard error; exit status kExitUsage.
int usage_error(const std::string& message);

// The configuration file: --config FILE, else ./koru2.toml, else
// $XDG_CONFIG_HOME/koru2/koru2.toml (the first that exists; empty when none).
std::string default_config_file();
void add_config_options(CLI::App& run, RunOptions& options);
// Before parsing: when the command is `run`, has CLI11 read the configuration file into the
// run's options (the command line keeps precedence). A usage error's text, or empty.
std::string prepare_config_file(CLI::App& app, RunOptions& options, const std::vector<std::string>& args);
// The options in effect, as a configuration file with each option's origin; `args` are the
// words after the run command.
void print_config(const CLI::App& run, const RunOptions& options, const std::vector<std::string>& args,
                  std::ostream& out);
// A TOML string as CLI11 reads it back.
std::string toml_string(const std::string& value);
// Writes ./koru2.toml with the demo's run options and `db_in_file` (empty: the database is not
// written, it holds a password), unless the folder has one; says which on `out`. When it cannot
// be written, one line on `err` gives the options instead: the demo database is made all the same.
void write_demo_config(const std::string& db, const std::string& db_in_file, std::ostream& out,
                       std::ostream& err);

// The folder of the demo's logos: share/koru2 beside the program's bin/ folder, or in the build
// folder the program runs from. Empty when neither holds them.
std::string demo_assets_folder();

}  // namespace koru2::cli
