#pragma once
// An SQLite file opened directly, for the SQLite data layer and for the tools that work on the
// file itself (the demo database, the settings tool): the connection, its prepared statements
// and the schema's CREATE statements in SQLite's dialect. Defined with the SQLite data layer.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apphost/data_layer.h"
#include "host/fields.h"

namespace koru2 {

// The CREATE statements for one table and its indexes, in SQLite's dialect.
std::vector<std::string> create_statements(const RecordDesc& desc);

// One open SQLite connection, whose statements wait `busy_timeout` ms for another's lock.
class SqlDb {
 public:
  static std::unique_ptr<SqlDb> open(const std::string& path, bool create, std::string& error,
                                     int busy_timeout = kDefaultBusyTimeout);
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

}  // namespace koru2
