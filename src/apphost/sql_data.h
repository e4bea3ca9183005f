#pragma once
// The SQLite data layer of the reference host: the schema made from the record field tables,
// rows mapped into record buffers by column name, fetch by key with statements prepared once,
// and the refusal of anything but one read-only statement per text.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/fields.h"

namespace koru2 {

// The tables of the schema, in creation order.
std::span<const RecordDesc* const> schema_tables();
// The CREATE statements for one table and its indexes.
std::vector<std::string> create_statements(const RecordDesc& desc);

// One open database connection.
class SqlDb {
 public:
  static std::unique_ptr<SqlDb> open(const std::string& path, bool create, std::string& error);
  ~SqlDb();
  sqlite3* handle() const { return db_; }
  bool exec(const std::string& sql, std::string& error);
  bool has_schema();
  // A read transaction held for a run; begun on first use, ended by end_read().
  void begin_read();
  void end_read();
  bool in_read() const { return in_read_; }

 private:
  explicit SqlDb(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  bool in_read_ = false;
};

// A prepared statement, finalized with its owner.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

Stmt prepare(sqlite3* db, std::string_view sql_utf8, std::string& error);

// Fills `buffer` (cleared first) from the current row of `stmt`; columns the record lacks are
// ignored, fields the row lacks stay cleared. `map` caches column -> field for the statement.
void load_row(sqlite3_stmt* stmt, const RecordDesc& desc, void* buffer,
              std::vector<const FieldDesc*>& map);
// Binds the value of `field` in `buffer` to parameter `index` (text trimmed, dates as ISO).
void bind_field(sqlite3_stmt* stmt, int index, const FieldDesc& field, const void* buffer);
void bind_text(sqlite3_stmt* stmt, int index, std::string_view cp1252);

}  // namespace koru2
