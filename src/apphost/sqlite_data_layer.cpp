// The data layer on an SQLite file: text columns COLLATE RTRIM so that comparisons ignore
// trailing blanks, dates as ISO text, and a user statement checked by the authorizer, the
// single-statement rule and the read-only test before it runs.
#include <fmt/format.h>
#include <sqlite3.h>

#include "apphost/data_layer_p.h"
#include "apphost/sql_data.h"
#include "platform/date/day_number.h"

namespace koru2 {

namespace {

// While a user statement is prepared, only reading is allowed: no writes, no schema change,
// no pragma, no attaching another database. The authorizer stays installed for the
// connection's life and checks only while `checking` (its argument) is set: installing an
// authorizer expires every prepared statement, which would make the host's own statements
// prepare again after each user statement.
int read_only_authorizer(void* checking, int action, const char*, const char*, const char*, const char*) {
  if (!*static_cast<const bool*>(checking)) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

bool only_blanks(const char* p) {
  for (; p && *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') return false;
  }
  return true;
}

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string column_decl(const FieldDesc& f) {
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      return fmt::format("{} TEXT NOT NULL DEFAULT '' COLLATE RTRIM", f.name);
    case FieldType::Date:
      return fmt::format("{} TEXT NOT NULL DEFAULT ''", f.name);
    case FieldType::Real:
      return fmt::format("{} REAL NOT NULL DEFAULT 0", f.name);
    default:
      return fmt::format("{} INTEGER NOT NULL DEFAULT 0", f.name);
  }
}

class SqliteQuery final : public Query {
 public:
  SqliteQuery(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  SqliteQuery(std::string error, int code) : error_(std::move(error)), code_(code) {}

  bool ok() const override { return stmt_ != nullptr; }

  void bind_text(int index, std::string_view utf8) override {
    sqlite3_bind_text(stmt_.get(), index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void bind_int(int index, std::int64_t value) override { sqlite3_bind_int64(stmt_.get(), index, value); }
  void bind_double(int index, double value) override { sqlite3_bind_double(stmt_.get(), index, value); }
  void bind_date(int index, std::int32_t day) override { bind_text(index, format_iso_date(day)); }

  Step step() override {
    if (!stmt_) return Step::Error;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    error_ = sqlite3_errmsg(db_);
    code_ = rc;
    return Step::Error;
  }
  int column_count() const override { return sqlite3_column_count(stmt_.get()); }
  std::string_view column_name(int col) const override {
    const char* name = sqlite3_column_name(stmt_.get(), col);
    return name ? name : "";
  }
  ColumnType column_type(int col) const override {
    switch (sqlite3_column_type(stmt_.get(), col)) {
      case SQLITE_NULL: return ColumnType::Null;
      case SQLITE_INTEGER: return ColumnType::Integer;
      case SQLITE_FLOAT: return ColumnType::Real;
      default: return ColumnType::Text;
    }
  }
  std::string_view column_text(int col) override {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
    const int n = sqlite3_column_bytes(stmt_.get(), col);
    return t ? std::string_view(t, static_cast<std::size_t>(n)) : std::string_view();
  }
  std::int64_t column_int(int col) override { return sqlite3_column_int64(stmt_.get(), col); }
  double column_double(int col) override { return sqlite3_column_double(stmt_.get(), col); }
  std::int32_t column_date(int col) override {
    if (sqlite3_column_type(stmt_.get(), col) == SQLITE_INTEGER) {
      return static_cast<std::int32_t>(clamp64(sqlite3_column_int64(stmt_.get(), col), INT32_MIN, INT32_MAX));
    }
    return parse_iso_date(column_text(col));
  }

  void reset() override {
    if (stmt_) sqlite3_reset(stmt_.get());
  }

  std::string error_text() const override { return error_; }
  std::string error_code() const override { return sqlite3_errstr(code_); }

 private:
  sqlite3* db_ = nullptr;
  Stmt stmt_;
  std::string error_;
  int code_ = SQLITE_OK;
};

// Rows through one prepared INSERT of every field of the table.
class SqliteTableWriter final : public TableWriter {
 public:
  SqliteTableWriter(sqlite3* db, Stmt stmt, std::string_view label) : db_(db), stmt_(std::move(stmt)), label_(label) {}
  void text(std::string_view utf8) override {
    sqlite3_bind_text(stmt_.get(), ++bound_, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void integer(std::int64_t value) override { sqlite3_bind_int64(stmt_.get(), ++bound_, value); }
  void real(double value) override { sqlite3_bind_double(stmt_.get(), ++bound_, value); }
  void date(std::int32_t day) override { text(format_iso_date(day)); }
  void end_row() override {
    bound_ = 0;
    if (!error_.empty()) return;
    if (sqlite3_step(stmt_.get()) != SQLITE_DONE) {
      error_ = fmt::format("cannot insert into {}: {}", label_, sqlite3_errmsg(db_));
    }
    sqlite3_reset(stmt_.get());
  }
  bool finish(std::string& error) override {
    if (error_.empty()) return true;
    error = error_;
    return false;
  }

 private:
  sqlite3* db_;
  Stmt stmt_;
  std::string_view label_;
  int bound_ = 0;
  std::string error_;
};

class SqliteLayer final : public DataLayer {
 public:
  SqliteLayer(std::unique_ptr<SqlDb> db, std::string path) : db_(std::move(db)), path_(std::move(path)) {
    sqlite3_set_authorizer(db_->handle(), read_only_authorizer, &checking_);
  }

  std::string name() const override { return path_; }
  bool has_schema() override { return db_->has_schema(); }

  bool create_schema(std::string& error) override {
    const bool own = sqlite3_get_autocommit(db_->handle()) != 0;
    std::string sql = own ? "BEGIN;\n" : "";
    for (const RecordDesc* t : schema_tables()) {
      for (const std::string& s : create_statements(*t)) sql += s + ";\n";
    }
    if (own) sql += "COMMIT;";
    if (db_->exec(sql, error)) return true;
    std::string ignored;
    if (own) db_->exec("ROLLBACK", ignored);
    return false;
  }

  void begin_read() override { db_->begin_read(); }
  void end_read() override { db_->end_read(); }
  bool in_read() const override { return db_->in_read(); }

  std::unique_ptr<Query> prepare(std::string_view sql, StatementKind kind) override {
    sqlite3* h = db_->handle();
    if (kind == StatementKind::Own) {
      sqlite3_stmt* s = nullptr;
      const int rc = sqlite3_prepare_v3(h, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                                        nullptr);
      if (rc != SQLITE_OK || !s) {
        sqlite3_finalize(s);
        return std::make_unique<SqliteQuery>(sqlite3_errmsg(h), rc == SQLITE_OK ? SQLITE_MISUSE : rc);
      }
      return std::make_unique<SqliteQuery>(h, s);
    }
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    checking_ = true;
    const int rc = sqlite3_prepare_v2(h, sql.data(), static_cast<int>(sql.size()), &s, &tail);
    checking_ = false;
    if (rc != SQLITE_OK || s == nullptr) {
      sqlite3_finalize(s);
      return std::make_unique<SqliteQuery>(s == nullptr && rc == SQLITE_OK ? "empty statement" : sqlite3_errmsg(h),
                                           rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    }
    if (!only_blanks(tail)) {
      sqlite3_finalize(s);
      return std::make_unique<SqliteQuery>("only one statement is allowed", SQLITE_MISUSE);
    }
    if (!sqlite3_stmt_readonly(s)) {
      sqlite3_finalize(s);
      return std::make_unique<SqliteQuery>("only reading statements are allowed", SQLITE_READONLY);
    }
    return std::make_unique<SqliteQuery>(h, s);
  }

  std::string date_is_set(std::string_view column) const override { return fmt::format("{} <> ''", column); }

  bool begin_write(std::string& error) override { return db_->exec("BEGIN", error); }
  bool commit_write(std::string& error) override { return db_->exec("COMMIT", error); }
  void rollback_write() override {
    std::string ignored;
    db_->exec("ROLLBACK", ignored);
  }

  std::unique_ptr<TableWriter> write_table(const RecordDesc& desc, std::string& error) override {
    std::string names, marks;
    for (const FieldDesc& f : desc.fields) {
      names += fmt::format("{}{}", names.empty() ? "" : ", ", f.name);
      marks += marks.empty() ? "?" : ", ?";
    }
    Stmt s = koru2::prepare(db_->handle(), fmt::format("INSERT INTO {} ({}) VALUES ({})", desc.label, names, marks),
                            error);
    if (!s) return nullptr;
    return std::make_unique<SqliteTableWriter>(db_->handle(), std::move(s), desc.label);
  }

 private:
  std::unique_ptr<SqlDb> db_;
  std::string path_;
  bool checking_ = false;  // a user statement is being prepared
};

}  // namespace

std::unique_ptr<DataLayer> open_sqlite_layer(const std::string& path, bool create, std::string& error) {
  auto db = SqlDb::open(path, create, error);
  if (!db) return nullptr;
  return std::make_unique<SqliteLayer>(std::move(db), path);
}

std::vector<std::string> create_statements(const RecordDesc& desc) {
  std::string cols;
  for (const FieldDesc& f : desc.fields) {
    if (!cols.empty()) cols += ",\n  ";
    cols += column_decl(f);
  }
  if (!desc.key.empty()) {
    std::string key;
    for (auto k : desc.key) key += fmt::format("{}{}", key.empty() ? "" : ", ", k);
    cols += fmt::format(",\n  PRIMARY KEY ({})", key);
  }
  std::vector<std::string> out{fmt::format("CREATE TABLE {} (\n  {}\n)", desc.label, cols)};
  for (const IndexDesc& i : schema_indexes(desc)) {
    out.push_back(fmt::format("CREATE INDEX {} ON {} ({})", i.name, desc.label, i.columns));
  }
  return out;
}

std::unique_ptr<SqlDb> SqlDb::open(const std::string& path, bool create, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = fmt::format("cannot open database {}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database is found out here rather than at the first letter.
  char* msg = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg) != SQLITE_OK) {
    error = fmt::format("cannot read database {}: {}", path, msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<SqlDb>(new SqlDb(db));
}

SqlDb::~SqlDb() {
  end_read();
  sqlite3_close_v2(db_);
}

bool SqlDb::exec(const std::string& sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg ? msg : sqlite3_errmsg(db_);
  sqlite3_free(msg);
  return false;
}

bool SqlDb::has_schema() {
  std::string names;
  for (const RecordDesc* t : schema_tables()) names += fmt::format("{}'{}'", names.empty() ? "" : ",", t->label);
  std::string error;
  Stmt s = prepare(db_, fmt::format("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ({})", names),
                   error);
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return false;
  return sqlite3_column_int(s.get(), 0) == static_cast<int>(schema_tables().size());
}

void SqlDb::begin_read() {
  if (in_read_) return;
  in_read_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqlDb::end_read() {
  if (!in_read_) return;
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  in_read_ = false;
}

Stmt prepare(sqlite3* db, std::string_view sql, std::string& error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return nullptr;
  }
  return Stmt(s);
}

}  // namespace koru2
