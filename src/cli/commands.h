#pragma once
// The koru2 program's commands.

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>
#include <string_view>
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
  int jobs = 0;  // 0: the cores the process may use
  bool landscape = false;
  bool pdfa = false;
  std::string split;
  bool no_device = false;
  bool gui = false;
  bool profile = false;
  bool print_config = false;
  bool quiet = false;         // --quiet: no summary, no progress bar
  std::string output_label;   // how the summary names the print file when it is not --output
  std::string config_given;  // --config
  std::string config_file;   // the configuration file read, or empty
  std::vector<std::string> from_file;  // the options the configuration file gave
};

struct ToolOptions {
  CLI::App *init = nullptr, *demo = nullptr, *settings = nullptr, *render = nullptr, *copy = nullptr;
  std::string db, key, value, page, out, config_given;
  std::string from, to;  // koru2 copy
  int employees = 25;
  unsigned seed = 1;
  bool value_given = false;
  bool quiet = false;
};

void add_run_command(CLI::App& app, RunOptions& options);
void add_tool_commands(CLI::App& app, ToolOptions& options);

int run_command(const RunOptions& options);
int init_command(const ToolOptions& options);
int demo_command(const ToolOptions& options);
int settings_command(const ToolOptions& options);
int render_command(const ToolOptions& options);
int copy_command(const ToolOptions& options);

// One line on standard error; exit status kExitUsage.
int usage_error(const std::string& message);

// The configuration file's bytes and the name it is known by (empty when none is read).
struct ConfigText {
  std::string file, text;
};
// $XDG_CONFIG_HOME/koru2 (else ~/.config/koru2), or empty.
std::string user_config_folder();
// The configuration file: the one --config names (`named`), else ./koru2.toml, else the user's
// koru2.toml, each of the last two only when it is the user's (one line on `err` for each one
// skipped, the run goes on without it). A usage error's text for a named file that cannot be
// read or that every user may write, or empty.
std::string find_config_file(const std::string& given, bool named, ConfigText& out, std::ostream& err);

void add_config_options(CLI::App& run, RunOptions& options);
// After the command line is read: the run's options that it did not give, from the
// configuration file (read with the rules of find_config_file). A usage error's text, or empty.
std::string apply_run_config(CLI::App& run, RunOptions& options, std::ostream& err);
// `koru2 init` and `koru2 settings` without --db: the db of the configuration file, which is
// checked as a run would check it. A usage error's text, or empty.
std::string config_db(const CLI::App& run, const std::string& command, std::string& db, const std::string& given,
                      bool named, std::ostream& err);
// The options in effect, as a configuration file with each option's origin.
void print_config(const CLI::App& run, const RunOptions& options, std::ostream& out);
// A TOML string that reads back as `value`.
std::string toml_string(const std::string& value);
// The nearest of `names` to `word`, or empty when none is near enough to be a misspelling.
std::string nearest(std::string_view word, const std::vector<std::string>& names);
// Writes ./koru2.toml with the demo's run options and `db_in_file` (empty: the database is not
// written, it holds a password), unless the folder has one; says which on `out`. When it cannot
// be written, one line on `err` gives the options instead: the demo database is made all the same.
void write_demo_config(const std::string& db, const std::string& db_in_file, std::ostream& out,
                       std::ostream& err);

}  // namespace koru2::cli
