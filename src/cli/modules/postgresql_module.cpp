// The PostgreSQL module (lib/<arch>/koru2/postgresql.so): the server data layer, for the
// program's door (postgresql_door.cpp).
#include <cstring>

#include "apphost/data_layer_p.h"
#include "cli/modules/modules.h"

namespace koru2::modules {

namespace {

// The entry hands this object out as a void pointer and the door casts it straight to
// PostgresqlModule, so that must stay the first base.
class Postgresql final : public PostgresqlModule {
 public:
  std::unique_ptr<DataLayer> open(const std::string& uri, std::string& error) const override {
    return open_pg_layer(uri, error);
  }
  // Qualified because the member hides the free function of the same name; unqualified, it would
  // call itself without end.
  std::string describe_server(const std::string& uri) const override { return koru2::describe_server(uri); }
  std::string masked(const std::string& uri) const override { return server_uri_with_password_masked(uri); }
  bool holds_password(const std::string& uri) const override { return server_uri_holds_password(uri); }
};

const Postgresql postgresql;

}  // namespace

}  // namespace koru2::modules

extern "C" __attribute__((visibility("default"))) const void* koru2_module_entry(const char* build) {
  // For an unequal build string the null makes load() close the library and throw.
  return std::strcmp(build, KORU2_MODULE_BUILD) == 0 ? &koru2::modules::postgresql : nullptr;
}
