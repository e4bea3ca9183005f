#pragma once
// The two data layers behind DataLayer::open.

#include <memory>
#include <string>

#include "apphost/data_layer.h"

namespace koru2 {

// What interrupt_statements() can reach while it is registered: an open layer's statements, and
// the waits for a server that is being connected to.
class Interruptible {
 public:
  // Called from any thread or from a signal handler: async-signal-safe work only.
  virtual void interrupt() noexcept = 0;

 protected:
  ~Interruptible() = default;
};

// Registers a layer for interrupt_statements() (false when every place is taken), and
// removes it; after unregister_interruptible returns, interrupt() is no longer running on it.
bool register_interruptible(Interruptible* layer) noexcept;
void unregister_interruptible(Interruptible* layer) noexcept;

std::unique_ptr<DataLayer> open_sqlite_layer(const std::string& path, bool create, std::string& error,
                                             int busy_timeout);
std::unique_ptr<DataLayer> open_pg_layer(const std::string& uri, std::string& error);
// Host, port, database and user of a server URI, as libpq reads them.
std::string describe_server(const std::string& uri);
std::string server_uri_with_password_masked(const std::string& uri);
bool server_uri_holds_password(const std::string& uri);

}  // namespace koru2
