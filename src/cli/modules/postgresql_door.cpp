// The program's door to the PostgreSQL module: the server data layer's calls, handed on to the
// module, which is loaded when a server is first named. (The other programs, the tests and
// libkoru2.so link the data layer itself; this file is only the program's.)
#include <stdexcept>

#include "apphost/data_layer_p.h"
#include "cli/modules/modules.h"

namespace koru2 {

namespace {

const modules::PostgresqlModule& module() {
  return *static_cast<const modules::PostgresqlModule*>(modules::module_interface("postgresql"));
}

}  // namespace

std::unique_ptr<DataLayer> open_pg_layer(const std::string& uri, std::string& error) {
  try {
    return module().open(uri, error);
  } catch (const std::runtime_error& e) {
    error = e.what();
    return nullptr;
  }
}

std::string describe_server(const std::string& uri) { return module().describe_server(uri); }

std::string server_uri_with_password_masked(const std::string& uri) { return module().masked(uri); }

bool server_uri_holds_password(const std::string& uri) { return module().holds_password(uri); }

}  // namespace koru2
