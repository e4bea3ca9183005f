#pragma once
// The koru2 program's commands.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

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

// One line on standard error; exit status 2.
int usage_error(const std::string& message);

}  // namespace koru2::cli
