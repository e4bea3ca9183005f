// koru2: vacation letters of a payroll selection, and the tools around them.
#include <iostream>

#include "cli/commands.h"

namespace koru2::cli {

int usage_error(const std::string& message) {
  std::cerr << "koru2: " << message << '\n';
  return 2;
}

}  // namespace koru2::cli

int main(int argc, char** argv) {
  using namespace koru2::cli;
  CLI::App app{"koru2 - vacation letters (CARTAS DE VACACIONES) of a payroll selection"};
  app.set_version_flag("--version", std::string(KORU2_VERSION));
  app.require_subcommand(1);
  RunOptions run;
  ToolOptions tools;
  add_run_command(app, run);
  add_tool_commands(app, tools);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  try {
    if (run.command->parsed()) return run_command(run);
    if (tools.init->parsed()) return init_command(tools);
    if (tools.demo->parsed()) return demo_command(tools);
    if (tools.settings->parsed()) return settings_command(tools);
    if (tools.render->parsed()) return render_command(tools);
  } catch (const std::exception& e) {
    std::cerr << "koru2: " << e.what() << '\n';
    return 1;
  }
  return 2;
}
