#include "apphost/data_layer.h"

#include <fmt/format.h>

#include <atomic>
#include <thread>
#include <vector>

#include "apphost/data_layer_p.h"
#include "apphost/sql_data.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

// The open layers, in places a signal handler can read without locks: a handler counts itself
// in a place's users before it reads the layer, and a layer leaves only when no user is left.
struct InterruptPlace {
  std::atomic<Interruptible*> layer{nullptr};
  std::atomic<int> users{0};
};
constexpr std::size_t kInterruptPlaces = 256;
InterruptPlace g_interrupt_places[kInterruptPlaces];

static_assert(std::atomic<Interruptible*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "interrupt_statements must be async-signal-safe");

}  // namespace

// False when all 256 places are taken; interrupt_statements then does not reach this layer. The
// compare-exchange claims a place in one step, so two threads opening layers cannot get the same
// one.
bool register_interruptible(Interruptible* layer) noexcept {
  for (InterruptPlace& p : g_interrupt_places) {
    Interruptible* empty = nullptr;
    if (p.layer.compare_exchange_strong(empty, layer)) return true;
  }
  return false;
}

// Must run before the layer is destroyed. It clears the pointer first and then waits for the
// place's users to reach zero, so a handler that had already read the pointer finishes its
// interrupt call on a living object.
void unregister_interruptible(Interruptible* layer) noexcept {
  for (InterruptPlace& p : g_interrupt_places) {
    Interruptible* expected = layer;
    if (!p.layer.compare_exchange_strong(expected, nullptr)) continue;
    while (p.users.load() != 0) std::this_thread::yield();
    return;
  }
}

void interrupt_statements() noexcept {
  for (InterruptPlace& p : g_interrupt_places) {
    // Counting comes before the load: either this handler sees the cleared pointer, or the
    // unregistering thread sees its count and waits. Loading first would leave a gap in which the
    // layer could vanish.
    p.users.fetch_add(1);
    if (Interruptible* layer = p.layer.load()) layer->interrupt();
    p.users.fetch_sub(1);
  }
}

bool is_server_uri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::string describe_database(const std::string& db) { return is_server_uri(db) ? describe_server(db) : db; }

std::string database_with_password_masked(const std::string& db) {
  return is_server_uri(db) ? server_uri_with_password_masked(db) : db;
}

bool database_holds_password(const std::string& db) {
  return is_server_uri(db) && server_uri_holds_password(db);
}

std::unique_ptr<DataLayer> DataLayer::open(const std::string& db, bool create, std::string& error,
                                           int busy_timeout) {
  if (is_server_uri(db)) return open_pg_layer(db, error);
  return open_sqlite_layer(db, create, error, busy_timeout);
}

bool check_columns(DataLayer& db, std::string& error) {
  // The columns as the database gives them to a reading statement: a column that is missing,
  // or that the role may not read, would otherwise read as blank or zero in every letter.
  auto readable = [&](const std::string& sql, std::unique_ptr<Query>& q) {
    q = db.prepare(sql);
    return q->ok() && q->step() != Step::Error;
  };
  for (const RecordDesc* t : schema_tables()) {
    std::unique_ptr<Query> q;
    if (readable(fmt::format("SELECT * FROM {} LIMIT 0", t->label), q)) {
      for (const FieldDesc& f : t->fields) {
        bool found = false;
        for (int c = 0; c < q->column_count() && !found; ++c) found = find_field(*t, q->column_name(c)) == &f;
        if (!found) {
          error = _f("database {}: table {} has no column {}", db.name(), t->label, f.name);
          return false;
        }
      }
      continue;
    }
    const std::string table_error = q->error_text();
    for (const FieldDesc& f : t->fields) {
      std::unique_ptr<Query> column;
      if (!readable(fmt::format("SELECT {} FROM {} LIMIT 0", f.name, t->label), column)) {
        error = _f("database {}: table {}, column {} cannot be read: {}", db.name(), t->label, f.name,
                            column->error_text());
        return false;
      }
    }
    error = _f("database {}: table {} cannot be read: {}", db.name(), t->label, table_error);
    return false;
  }
  return true;
}

}  // namespace koru2
