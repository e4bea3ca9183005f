// The data layer on an SQLite file: text columns COLLATE RTRIM so that comparisons ignore
// trailing blanks, dates as ISO text, and a user statement checked by the authorizer, the
// single-statement rule and the read-only test before it runs.
#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "apphost/data_layer_p.h"
#include "platform/voice/voice.h"
#include "apphost/sql_data.h"
#include "apphost/sqlite_db.h"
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

// A user statement's shape: its text with every string literal replaced by a parameter, and
// the literals' values in order. The letter hands the same statement for every employee with
// other values in it; prepared once per shape and bound with the values, it reads the same
// rows, in the same order, as the text itself: SQLite gives a bound text the type and the
// (absent) affinity of a string literal, and the columns' collations apply alike.
struct Shape {
  std::string text;
  std::vector<std::string> literals;
};

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The characters the scan below looks at: parameters, comments, quoted names and literals.
bool may_start_something(char c) {
  switch (c) {
    case '\0': case '?': case ':': case '@': case '$': case '-': case '/': case '"': case '`': case '[': case '\'':
      return true;
    default:
      return false;
  }
}

// False when the text is better prepared as it stands: it has no string literal to take out,
// it names parameters of its own, or it holds something the scan does not follow (a zero
// byte, an unterminated quote or comment). A literal glued to a word before it (X'00', a
// blob) stays in the text.
bool shape_of(std::string_view sql, Shape& shape) {
  shape.text.clear();
  shape.literals.clear();
  shape.text.reserve(sql.size());
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (c == '\0' || c == '?' || c == ':' || c == '@' || c == '$') return false;
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {  // a comment to the end of the line
      const std::size_t end = sql.find('\n', i);
      const std::size_t stop = end == std::string_view::npos ? n : end;
      shape.text.append(sql.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      shape.text.append(sql.substr(i, end + 2 - i));
      i = end + 2;
      continue;
    }
    if (c == '"' || c == '`' || c == '[') {  // a quoted name, kept as it is
      const char close = c == '[' ? ']' : c;
      std::size_t end = i + 1;
      for (;;) {
        end = sql.find(close, end);
        if (end == std::string_view::npos) return false;
        if (close != ']' && end + 1 < n && sql[end + 1] == close) {
          end += 2;
          continue;
        }
        break;
      }
      shape.text.append(sql.substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    if (c == '\'') {
      std::string value;
      std::size_t end = i + 1;
      for (;;) {
        const std::size_t stop = sql.find_first_of(std::string_view("'\0", 2), end);
        if (stop == std::string_view::npos || sql[stop] == '\0') return false;
        value.append(sql.substr(end, stop - end));
        end = stop;
        if (end + 1 < n && sql[end + 1] == '\'') {
          value += '\'';
          end += 2;
          continue;
        }
        break;
      }
      if (i > 0 && identifier_char(sql[i - 1])) {
        shape.text.append(sql.substr(i, end + 1 - i));
      } else {
        shape.text += '?';
        shape.literals.push_back(std::move(value));
      }
      i = end + 1;
      continue;
    }
    // Plain characters up to the next one that may start something of the above.
    std::size_t end = i + 1;
    while (end < n && !may_start_something(sql[end])) ++end;
    shape.text.append(sql.substr(i, end - i));
    i = end;
  }
  return !shape.literals.empty();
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

// The stop of statements: the running time a user statement may still take, and the request
// of interrupt_statements(). Both stop a statement through sqlite3_interrupt, which SQLite sees
// between any two steps of its machine: the timeout from a timer thread of the layer's own,
// which sleeps until the deadline of the user statement stepping now, the request from the
// thread that makes it. A request made while no statement runs is kept for the next one, which
// the progress handler ends.
struct StatementWatch {
  using Clock = std::chrono::steady_clock;
  Clock::duration limit{};  // zero: user statements are not bounded
  sqlite3* db = nullptr;
  std::atomic<bool> interrupt{false};

  ~StatementWatch() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_one();
    if (timer_.joinable()) timer_.join();
  }

  // A user statement steps until `deadline`. The timer is woken only when it would wake too
  // late: a step's deadline is almost always later than the one the timer sleeps until, and a
  // wake a step (two switches between the threads) cost more than the step itself.
  void arm(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    deadline_ = deadline;
    watching_ = true;
    timed_out_ = false;
    if (!timer_.joinable()) {
      timer_ = std::thread([this] { time(); });
    } else if (deadline < sleeping_until_) {
      lock.unlock();
      wake_.notify_one();
    }
  }
  // The step has ended; whether the timer stopped it.
  bool disarm() {
    const std::lock_guard lock(mutex_);
    watching_ = false;
    return timed_out_;
  }

  static int progress(void* self) {
    auto* w = static_cast<StatementWatch*>(self);
    return w->interrupt.load(std::memory_order_relaxed) && w->interrupt.exchange(false) ? 1 : 0;
  }

 private:
  // Sleeps until the deadline of the step running now or of the last one, then looks again: a
  // later step has moved the deadline on, or none runs (it sleeps until a step wakes it).
  void time() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      const Clock::time_point now = Clock::now();
      if (watching_ && now >= deadline_) {
        // Still stepping past its deadline (the step ends only after taking the lock).
        timed_out_ = true;
        watching_ = false;
        sqlite3_interrupt(db);
        continue;
      }
      if (watching_ || now < deadline_) {
        sleeping_until_ = deadline_;
        wake_.wait_until(lock, deadline_);
      } else {
        sleeping_until_ = Clock::time_point::max();
        wake_.wait(lock);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point deadline_{};
  Clock::time_point sleeping_until_ = Clock::time_point::max();  // the timer's wake, when it sleeps
  bool watching_ = false, timed_out_ = false, ending_ = false;
  std::thread timer_;
};

// Values a user statement may make: a single call of a function that makes a long text or
// blob (randomblob, zeroblob, printf) is one step of SQLite's machine, which no stop can
// cut short; at this length each takes a few milliseconds. The letters' values are far shorter.
constexpr int kMaxValueBytes = 16 * 1024 * 1024;

constexpr int kProgressSteps = 1000;

// Prepared user statements by shape, idle until a statement of their shape is handed again.
// Shared by the layer and the queries it lends them to, so that either may go first.
struct ShapePool {
  static constexpr std::size_t kShapes = 64;
  std::unordered_map<std::string, Stmt> idle;

  // Takes the idle statement of `shape`, or null.
  Stmt take(const std::string& shape) {
    auto it = idle.find(shape);
    if (it == idle.end()) return nullptr;
    Stmt s = std::move(it->second);
    idle.erase(it);
    return s;
  }
  // A statement whose result has ended, ready for its shape again.
  void give_back(std::string shape, Stmt s) {
    sqlite3_reset(s.get());
    sqlite3_clear_bindings(s.get());
    if (idle.size() >= kShapes) idle.clear();
    idle.insert_or_assign(std::move(shape), std::move(s));
  }
};

class SqliteQuery final : public Query {
 public:
  // `watch` is set for a user statement, whose running time it bounds.
  SqliteQuery(sqlite3* db, Stmt stmt, StatementWatch* watch = nullptr)
      : db_(db), stmt_(std::move(stmt)), watch_(watch) {}
  SqliteQuery(std::string error, int code) : error_(std::move(error)), code_(code) {}
  // A user statement lent by `pool` for `shape`; it goes back when the query ends.
  SqliteQuery(sqlite3* db, Stmt stmt, std::weak_ptr<ShapePool> pool, std::string shape, StatementWatch* watch)
      : db_(db), stmt_(std::move(stmt)), pool_(std::move(pool)), shape_(std::move(shape)), watch_(watch) {}
  ~SqliteQuery() override {
    if (!stmt_ || shape_.empty()) return;
    if (auto pool = pool_.lock()) pool->give_back(std::move(shape_), std::move(stmt_));
  }
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  bool ok() const override { return stmt_ != nullptr; }

  void bind_text(int index, std::string_view utf8) override {
    sqlite3_bind_text(stmt_.get(), index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void bind_int(int index, std::int64_t value) override { sqlite3_bind_int64(stmt_.get(), index, value); }
  void bind_double(int index, double value) override { sqlite3_bind_double(stmt_.get(), index, value); }
  void bind_date(int index, std::int32_t day) override { bind_text(index, format_iso_date(day)); }

  Step step() override {
    if (!stmt_) return Step::Error;
    // A user statement's running time is the time spent in its steps, whatever the letter
    // does between its rows.
    const bool watched = watch_ && watch_->limit.count() > 0;
    const auto started = watched ? StatementWatch::Clock::now() : StatementWatch::Clock::time_point();
    if (watched) watch_->arm(started + (watch_->limit - used_));
    value_col_ = -1;
    int rc = sqlite3_step(stmt_.get());
    bool timed_out = false;
    if (watched) {
      used_ += StatementWatch::Clock::now() - started;
      timed_out = watch_->disarm();
    }
    // A step the timer stopped as it ended has still run past the deadline, and the stop it
    // asked for must not fall on the next statement: it ends as stopped.
    if (timed_out) rc = SQLITE_INTERRUPT;
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    code_ = rc;
    stopped_ = rc == SQLITE_INTERRUPT;
    if (timed_out) {
      error_ = _f("the statement ran longer than the statement timeout of {} s and was stopped",
                           std::chrono::duration_cast<std::chrono::seconds>(watch_->limit).count());
    } else if (stopped_) {
      error_ = _("the statement was interrupted");
    } else {
      error_ = sqlite3_errmsg(db_);
    }
    return Step::Error;
  }
  bool stopped() const override { return stopped_; }
  int column_count() const override { return sqlite3_column_count(stmt_.get()); }
  std::string_view column_name(int col) const override {
    const char* name = sqlite3_column_name(stmt_.get(), col);
    return name ? name : "";
  }
  ColumnType column_type(int col) const override {
    switch (sqlite3_value_type(value(col))) {
      case SQLITE_NULL: return ColumnType::Null;
      case SQLITE_INTEGER: return ColumnType::Integer;
      case SQLITE_FLOAT: return ColumnType::Real;
      default: return ColumnType::Text;
    }
  }
  std::string_view column_text(int col) override { return value_text(value(col)); }
  std::int64_t column_int(int col) override { return sqlite3_value_int64(value(col)); }
  double column_double(int col) override { return sqlite3_value_double(value(col)); }
  std::int32_t column_date(int col) override {
    sqlite3_value* v = value(col);
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
      return static_cast<std::int32_t>(clamp64(sqlite3_value_int64(v), INT32_MIN, INT32_MAX));
    }
    return parse_iso_date(value_text(v));
  }

  void reset() override {
    value_col_ = -1;
    if (stmt_) sqlite3_reset(stmt_.get());
  }

  std::string error_text() const override { return error_; }
  std::string error_code() const override { return sqlite3_errstr(code_); }

 private:
  // The value of a column of the current row. A column is read as its type, then as its text
  // or number: the value of the column asked for last is kept until the next step, so that
  // SQLite looks the column up once. The connection serves one thread at a time.
  sqlite3_value* value(int col) const {
    if (col != value_col_) {
      value_ = sqlite3_column_value(stmt_.get(), col);
      value_col_ = col;
    }
    return value_;
  }
  static std::string_view value_text(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return t ? std::string_view(t, static_cast<std::size_t>(n)) : std::string_view();
  }

  sqlite3* db_ = nullptr;
  Stmt stmt_;
  std::weak_ptr<ShapePool> pool_;
  std::string shape_;  // empty: the statement is this query's own
  StatementWatch* watch_ = nullptr;
  StatementWatch::Clock::duration used_{};
  std::string error_;
  int code_ = SQLITE_OK;
  bool stopped_ = false;
  mutable int value_col_ = -1;  // the column of value_ on the current row; -1: none
  mutable sqlite3_value* value_ = nullptr;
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
      error_ = _f("cannot insert into {}: {}", label_, sqlite3_errmsg(db_));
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

class SqliteLayer final : public DataLayer, public Interruptible {
 public:
  SqliteLayer(std::unique_ptr<SqlDb> db, std::string path) : db_(std::move(db)), path_(std::move(path)) {
    sqlite3_set_authorizer(db_->handle(), read_only_authorizer, &checking_);
    sqlite3_progress_handler(db_->handle(), kProgressSteps, &StatementWatch::progress, watch_.get());
    sqlite3_limit(db_->handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    watch_->db = db_->handle();
    register_interruptible(this);
  }
  ~SqliteLayer() override { unregister_interruptible(this); }
  SqliteLayer(const SqliteLayer&) = delete;
  SqliteLayer& operator=(const SqliteLayer&) = delete;

  void interrupt() noexcept override {
    watch_->interrupt.store(true);
    sqlite3_interrupt(db_->handle());
  }
  void set_statement_timeout(int seconds) override { watch_->limit = std::chrono::seconds(seconds < 0 ? 0 : seconds); }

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
  // A read transaction reads the state it first reads in: one read fixes it. Connections that
  // begin so while writers are held (hold_writers) read one state.
  bool share_view(std::string& token, std::string& error) override {
    token.clear();
    return fix_view(error);
  }
  bool join_view(const std::string&, std::string& error) override { return fix_view(error); }
  bool hold_writers(std::string& error) override { return db_->exec("BEGIN IMMEDIATE", error); }

  std::unique_ptr<Query> prepare(std::string_view sql, StatementKind kind) override {
    sqlite3* h = db_->handle();
    if (kind == StatementKind::Own) {
      sqlite3_stmt* raw = nullptr;
      const int rc = sqlite3_prepare_v3(h, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                                        nullptr);
      Stmt s(raw);
      if (rc != SQLITE_OK || !s) {
        s.reset();
        return std::make_unique<SqliteQuery>(sqlite3_errmsg(h), rc == SQLITE_OK ? SQLITE_MISUSE : rc);
      }
      return std::make_unique<SqliteQuery>(h, std::move(s));
    }
    // A statement of a shape handed before is bound with this text's values. A shape that
    // does not prepare says nothing about the text: the text itself is prepared and answers.
    Shape shape;
    if (shape_of(sql, shape)) {
      Stmt lent = shapes_->take(shape.text);
      if (!lent) lent = prepare_user(h, shape.text, true);
      if (lent && sqlite3_bind_parameter_count(lent.get()) == static_cast<int>(shape.literals.size())) {
        for (std::size_t i = 0; i < shape.literals.size(); ++i) {
          const std::string& v = shape.literals[i];
          sqlite3_bind_text(lent.get(), static_cast<int>(i + 1), v.data(), static_cast<int>(v.size()),
                            SQLITE_TRANSIENT);
        }
        return std::make_unique<SqliteQuery>(h, std::move(lent), shapes_, std::move(shape.text), watch_.get());
      }
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    checking_ = true;
    const int rc = sqlite3_prepare_v2(h, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    checking_ = false;
    Stmt s(raw);
    if (rc != SQLITE_OK || !s) {
      const bool empty = !s && rc == SQLITE_OK;
      s.reset();
      return std::make_unique<SqliteQuery>(empty ? _("empty statement") : sqlite3_errmsg(h),
                                           rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    }
    if (!only_blanks(tail)) return std::make_unique<SqliteQuery>(_("only one statement is allowed"), SQLITE_MISUSE);
    if (!sqlite3_stmt_readonly(s.get())) {
      return std::make_unique<SqliteQuery>(_("only reading statements are allowed"), SQLITE_READONLY);
    }
    return std::make_unique<SqliteQuery>(h, std::move(s), watch_.get());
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
  // A user statement as the checks of prepare() take it, or null when any of them refuses it.
  Stmt prepare_user(sqlite3* h, const std::string& sql, bool persistent) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    checking_ = true;
    const int rc = sqlite3_prepare_v3(h, sql.data(), static_cast<int>(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &s, &tail);
    checking_ = false;
    Stmt stmt(s);
    if (rc != SQLITE_OK || !stmt || !only_blanks(tail) || !sqlite3_stmt_readonly(s)) return nullptr;
    return stmt;
  }

  bool fix_view(std::string& error) {
    db_->begin_read();
    if (!db_->in_read()) {
      error = sqlite3_errmsg(db_->handle());
      return false;
    }
    return db_->exec("SELECT count(*) FROM sqlite_master", error);
  }

  // Before the database: the connection's progress handler reads it until the connection closes.
  std::unique_ptr<StatementWatch> watch_ = std::make_unique<StatementWatch>();
  std::unique_ptr<SqlDb> db_;
  std::string path_;
  bool checking_ = false;  // a user statement is being prepared
  std::shared_ptr<ShapePool> shapes_ = std::make_shared<ShapePool>();
};

}  // namespace

std::unique_ptr<DataLayer> open_sqlite_layer(const std::string& path, bool create, std::string& error,
                                             int busy_timeout) {
  auto db = SqlDb::open(path, create, error, busy_timeout);
  if (!db) return nullptr;
  return std::make_unique<SqliteLayer>(std::move(db), path);
}

std::vector<std::string> create_statements(const RecordDesc& desc) { return table_statements(desc, column_decl); }

// SQLite counts every allocation under a global lock for its memory statistics, which
// nothing here reads. The setting holds only before SQLite starts: once, before the first
// connection (later it is refused, and nothing changes).
namespace {
void configure_sqlite_once() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
}
}  // namespace

std::unique_ptr<SqlDb> SqlDb::open(const std::string& path, bool create, std::string& error, int busy_timeout) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = _f("cannot open database {}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, busy_timeout);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database is found out here rather than at the first letter.
  char* msg = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg) != SQLITE_OK) {
    error = _f("cannot read database {}: {}", path, msg ? msg : sqlite3_errmsg(db));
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
