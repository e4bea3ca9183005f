#pragma once
// The two data layers behind DataLayer::open.

#include <memory>
#include <string>

#include "apphost/data_layer.h"

namespace koru2 {

std::unique_ptr<DataLayer> open_sqlite_layer(const std::string& path, bool create, std::string& error);
std::unique_ptr<DataLayer> open_pg_layer(const std::string& uri, std::string& error);
// Host, port, database and user of a server URI, as libpq reads them.
std::string describe_server(const std::string& uri);

}  // namespace koru2
