#pragma once
// The data layer on a PostgreSQL server, through libpq.
//
// Text columns are char(n) in the "C" collation, so that comparisons ignore trailing blanks and
// order byte by byte as on SQLite; their padding is cut before a value leaves the layer. Dates
// are `date`, NULL for no date. A run reads inside one read-only repeatable-read transaction,
// ended with ROLLBACK: READ ONLY does not stop every function from writing (large objects,
// notifications), and nothing a user statement did may outlive the run.
//
// A user statement runs as the query of a cursor (DECLARE ... CURSOR FOR <text>): the server
// then accepts exactly one reading query, nothing else, and the rows arrive in batches. Inside
// the run's transaction a savepoint stands after every cursor still being read, so that a
// refused statement, rolled back to it, leaves the transaction, its view and those cursors as
// they were (a rollback closes only cursors declared after the savepoint, and those are done).
// The savepoint is set anew only when a cursor declared after it is still read (the employee
// statement's); the closing of cursors no longer read, the statement and its first batch travel
// together in one pipeline: one round trip. Our own statements are prepared once and run alone.
//
// A user statement whose shape (its text with the string literals standing for values as
// parameters) ran before as a cursor with a small result runs as the shape's prepared
// statement with the values instead (pg_cursors.cpp says why that reads the same rows): the
// server neither parses nor plans it again, and no cursor is declared, fetched and closed.
//
// The layer's parts: the connection (its parameters, opening it, the schema) in
// pg_connection.cpp, the pipelines and our own prepared statements in pg_statements.cpp, the
// user statements in pg_cursors.cpp and their shapes in pg_shapes.cpp, the copying of whole
// tables in pg_copy.cpp.

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apphost/data_layer_p.h"
#include "apphost/sql_data.h"
#include "platform/date/day_number.h"
#include "platform/text/ascii.h"
#include "platform/text/fixed_text.h"
#include "platform/voice/voice.h"

namespace koru2::pg {

// Type oids of the values the layer reads (pg_type.h).
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kBpcharOid = 1042, kNumericOid = 1700;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

inline bool succeeded(const PGresult* r) {
  const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// One line: libpq's messages end with a line feed and may hold several lines.
std::string one_line(std::string_view text);

// `?` placeholders, outside quotes, become $1, $2, ...
std::string numbered_placeholders(std::string_view sql, int& count);

// The statements that create a table of the schema on the server.
std::vector<std::string> server_create_statements(const RecordDesc& desc);

// The connection parameters of a URI, as libpq reads them; the password is never kept.
struct ServerParams {
  std::string host, port, dbname, user;
  bool readable = false;
  std::string why_unreadable;  // libpq's reason, without the parts of the URI it quotes
};

ServerParams server_params(const std::string& uri);
std::string describe(const ServerParams& p);

// What a notice on a connection tells: a remark to say; the end of the session, which the
// server announces with a FATAL (or PANIC) error or a shutdown's code (57P..) before it closes
// the connection; or libpq's own remark (it carries no SQLSTATE) that an answer arrived that
// matches nothing asked, after which no answer on the connection can be trusted.
enum class NoticeKind { Said, SessionEnds, OutOfStep };
NoticeKind notice_kind(std::string_view severity, const char* sqlstate);  // severity unlocalized
// The reason a connection is of no use once its answers are out of step.
std::string out_of_step_reason();

// The server's notices and libpq's own remarks on a connection, each turned into one line of
// ours ("koru2: SERVER: WARNING: ..."), a line said once: nothing of libpq reaches standard
// error in its own words. What ends the session is not said but kept: the run's one line on
// the lost connection gives it as the reason. Kept for as long as the connection it is set on.
class ServerNotices {
 public:
  explicit ServerNotices(std::string server) : server_(std::move(server)) {}
  void watch(PGconn* conn) { PQsetNoticeReceiver(conn, &ServerNotices::receive, this); }
  // The line of a notice (without "koru2: "), or empty when it was said already.
  std::string line_for(std::string_view severity, std::string_view text);
  // Takes a notice of that kind: its line to say, or empty (said already, or kept as the end).
  std::string take(NoticeKind kind, std::string_view severity, std::string_view text);
  // The session has ended, or its answers are out of step; why, in the server's words or ours.
  bool session_ended() const { return !end_.empty(); }
  const std::string& end() const { return end_; }

 private:
  static void receive(void* self, const PGresult* r);
  std::string server_;
  std::vector<std::string> said_;
  std::string end_;
};

// Opens a connection with libpq's parameters without blocking, the notices' receiver set before
// the server can send one; a stop (stop_asked(), interrupt_statements()) ends the wait, and so
// does the connection's connect_timeout. `conn` is set in every case but out of memory.
enum class Connected { Yes, No, TimedOut, Stopped };
Connected connect(const char* const* keys, const char* const* values, ServerNotices& notices, PGconn*& conn);
// The connection's connect_timeout as libpq applies it: 0 for none, else at least 2.
int connect_timeout_seconds(const PGconn* conn);

// The milliseconds of a time setting as the server shows it ("0", "200ms", "3s", "1min", "2h",
// "1d", "500us"); -1 for a text that is none of these.
long long setting_milliseconds(std::string_view shown);

// A user statement with its plain string literals taken out as parameters $1, $2, ... (the
// values in order, quotes undoubled); false when the text is better run as it stands.
struct UserShape {
  std::string text;
  std::vector<std::string> values;
};
bool user_shape(std::string_view sql, UserShape& shape);

// A statement of a pipeline: a text to run, a statement to prepare, the description of a
// prepared one, or a prepared one to run with its parameter values.
struct Piece {
  enum class Kind { Run, Prepare, Describe, RunPrepared } kind = Kind::Run;
  std::string sql;   // Run and Prepare
  std::string name;  // Prepare and RunPrepared
  int parameters = 0;
  const std::vector<std::optional<std::string>>* values = nullptr;

  static Piece text(std::string sql) { return {Kind::Run, std::move(sql), {}, 0, nullptr}; }
  static Piece prepare(std::string name, std::string sql, int parameters) {
    return {Kind::Prepare, std::move(sql), std::move(name), parameters, nullptr};
  }
  static Piece describe(std::string name) { return {Kind::Describe, {}, std::move(name), 0, nullptr}; }
  static Piece prepared(std::string name, const std::vector<std::optional<std::string>>& values) {
    return {Kind::RunPrepared, {}, std::move(name), 0, &values};
  }
};

// What one statement of a pipeline answered.
struct Answer {
  Result result;  // null when it did not run
  bool ok() const { return succeeded(result.get()); }
};

// The rows of the current result and their reading, shared by both kinds of query.
class PgRows : public Query {
 public:
  int column_count() const override { return static_cast<int>(types_.size()); }
  std::string_view column_name(int col) const override {
    const char* n = rows_ ? PQfname(rows_.get(), col) : nullptr;
    return n ? n : "";
  }
  ColumnType column_type(int col) const override {
    // A value of some length is not NULL: libpq is asked about NULL only for empty values.
    if (!rows_ || (value(col).empty() && PQgetisnull(rows_.get(), row_, col))) return ColumnType::Null;
    return kind_of(type(col));
  }
  std::string_view column_text(int col) override {
    const std::string_view v = value(col);  // empty: NULL or empty
    return type(col) == kBpcharOid ? rtrim(v) : v;
  }
  std::int64_t column_int(int col) override {
    const ColumnType t = column_type(col);
    return t == ColumnType::Null ? integer_of(ColumnType::Text, {}) : integer_of(t, column_text(col));
  }
  double column_double(int col) override { return real_of(column_text(col)); }
  std::int32_t column_date(int col) override {
    const ColumnType t = column_type(col);
    return t == ColumnType::Null ? date_of(ColumnType::Text, {}) : date_of(t, column_text(col));
  }
  const TextValues* text_values() const override {
    static constexpr TextValues values{integer_of, real_of, date_of};
    return &values;
  }
  // A value's text read as an integer, a real, a date, for a value of type `t`.
  static std::int64_t integer_of(ColumnType t, std::string_view v) {
    if (v == "t") return 1;
    if (t == ColumnType::Real) return static_cast<std::int64_t>(real_of(v));
    std::int64_t n = 0;
    std::from_chars(v.data(), v.data() + v.size(), n);
    return n;
  }
  static double real_of(std::string_view v) {
    double d = 0;
    std::from_chars(v.data() + (v.starts_with('+') ? 1 : 0), v.data() + v.size(), d);
    return d;
  }
  static std::int32_t date_of(ColumnType t, std::string_view v) {
    if (t == ColumnType::Integer) {
      const std::int64_t n = integer_of(t, v);
      return static_cast<std::int32_t>(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
    }
    return parse_iso_date(v);
  }

  std::string error_text() const override { return error_; }
  std::string error_code() const override { return code_.empty() ? "no SQLSTATE" : "SQLSTATE " + code_; }

  // The rows after the current one in this result and in the one that follows it, when that
  // is at hand too (following()).
  int rows_at_hand() const override {
    if (!rows_) return 0;
    const PGresult* next = following();
    return std::max(0, PQntuples(rows_.get()) - row_ - 1) + (next ? PQntuples(next) : 0);
  }
  std::string_view text_at_hand(int ahead, int col) const override { return ahead < 1 ? std::string_view() : text_in_row(ahead, col); }
  // The result being read and its current row.
  const PGresult* batch() const { return rows_.get(); }
  int row() const { return row_; }
  // A column's text in the current row (ahead 0) or a row after it; empty for NULL or no row.
  std::string_view text_in_row(int ahead, int col) const {
    if (!rows_ || ahead < 0 || col < 0 || col >= PQnfields(rows_.get())) return {};
    const PGresult* r = rows_.get();
    int row = row_ + ahead;
    if (row >= PQntuples(r)) {  // in the result that follows, if at hand
      row -= PQntuples(r);
      r = following();
      if (!r || row >= PQntuples(r) || col >= PQnfields(r)) return {};
    }
    if (row < 0 || PQgetisnull(r, row, col)) return {};
    std::string_view v(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
    return type(col) == kBpcharOid ? rtrim(v) : v;
  }
  // query_canceled: the statement timeout, or a cancel request of interrupt_statements().
  bool stopped() const override { return code_ == "57014"; }

 protected:
  // Keeps the error of a failed answer.
  void fail(const PGresult* r, PGconn* conn) {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    error_ = one_line(primary ? primary : PQerrorMessage(conn));
    code_ = state ? state : "";
  }
  // The rows that will follow this result's, when the client holds them already (a cursor's
  // next batch fetched ahead and arrived); null otherwise. Its columns are this result's.
  virtual const PGresult* following() const { return nullptr; }
  // Takes the next row of the current result; false at its end.
  bool next_row() {
    if (!rows_ || row_ + 1 >= PQntuples(rows_.get())) return false;
    ++row_;
    asked_ = -1;
    return true;
  }
  void take(Result rows) {
    rows_ = std::move(rows);
    row_ = -1;
    asked_ = -1;
    types_.clear();
    for (int c = 0; rows_ && c < PQnfields(rows_.get()); ++c) types_.push_back(PQftype(rows_.get(), c));
  }
  Oid type(int col) const { return col >= 0 && col < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(col)] : 0; }
  static ColumnType kind_of(Oid type) {
    switch (type) {
      case kBoolOid:
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
      case kOidOid:
        return ColumnType::Integer;
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid:
        return ColumnType::Real;
      default:
        return ColumnType::Text;
    }
  }

  // A column's value in the current row as libpq holds it; the column asked for last is kept
  // until the next row (its type is asked for first, then its value).
  std::string_view value(int col) const {
    if (col != asked_) {
      asked_ = col;
      const int length = rows_ ? PQgetlength(rows_.get(), row_, col) : 0;
      asked_value_ = length > 0 ? std::string_view(PQgetvalue(rows_.get(), row_, col), static_cast<std::size_t>(length))
                                : std::string_view();
    }
    return asked_value_;
  }

  Result rows_;
  std::vector<Oid> types_;  // of the result's columns
  mutable int asked_ = -1;
  mutable std::string_view asked_value_;
  int row_ = -1;
  std::string error_, code_;
};

class PgLayer final : public DataLayer, public Interruptible {
 public:
  // `own_timeout_ms`: the session's own statement_timeout (the role's or the database's), 0 for none.
  PgLayer(PGconn* conn, ServerParams params, std::unique_ptr<ServerNotices> notices, long long own_timeout_ms)
      : conn_(conn), params_(std::move(params)), notices_(std::move(notices)), own_timeout_ms_(own_timeout_ms),
        cancel_(PQgetCancel(conn)) {
    if (cancel_) register_interruptible(this);
  }
  ~PgLayer() override {
    if (cancel_) {
      unregister_interruptible(this);
      PQfreeCancel(cancel_);
    }
    end_read();
    PQfinish(conn_);
  }
  PgLayer(const PgLayer&) = delete;
  PgLayer& operator=(const PgLayer&) = delete;

  // PQcancel may be called from a signal handler and from another thread.
  void interrupt() noexcept override {
    char error[256];
    PQcancel(cancel_, error, sizeof error);
  }
  void set_statement_timeout(int seconds) override { timeout_seconds_ = seconds < 0 ? 0 : seconds; }

  std::string name() const override { return describe(params_); }

  bool has_schema() override {
    settle();
    std::string names;
    for (const RecordDesc* t : schema_tables()) {
      names += fmt::format("{}'{}'", names.empty() ? "" : ",", ascii_lowered(t->label));
    }
    Result r(PQexec(conn_, fmt::format("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                                       "current_schema() AND tablename IN ({})", names).c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return false;
    const std::string_view count = PQgetvalue(r.get(), 0, 0);
    std::size_t n = 0;
    const auto read = std::from_chars(count.data(), count.data() + count.size(), n);
    return read.ec == std::errc() && n == schema_tables().size();
  }

  bool create_schema(std::string& error) override {
    settle();
    const bool own = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    std::string sql = own ? "BEGIN;\n" : "";
    for (const RecordDesc* t : schema_tables()) {
      for (const std::string& s : server_create_statements(*t)) sql += s + ";\n";
    }
    if (own) sql += "COMMIT;";
    Result r(PQexec(conn_, sql.c_str()));
    if (succeeded(r.get())) return true;
    error = message(r.get());
    if (own) Result(PQexec(conn_, "ROLLBACK"));
    return false;
  }

  void begin_read() override {
    if (in_read_) return;
    settle();
    // The statement timeout holds for the run's transaction only, and only where it is lower
    // than the limit the role or the database sets already: the lower one wins.
    std::string begin = "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY";
    // A view shared with another connection's: its snapshot (a server's id, checked).
    if (!snapshot_.empty()) begin += fmt::format("; SET TRANSACTION SNAPSHOT '{}'", snapshot_);
    const long long ours = 1000LL * timeout_seconds_;
    if (ours > 0 && (own_timeout_ms_ <= 0 || ours < own_timeout_ms_))
      begin += fmt::format("; SET LOCAL statement_timeout = '{}s'", timeout_seconds_);
    Result r(PQexec(conn_, begin.c_str()));
    in_read_ = succeeded(r.get());
    ++view_;
    closes_.clear();
    fetched_.clear();
    savepoint_ = false;
    since_savepoint_.clear();
  }
  void end_read() override {
    if (!in_read_) return;
    settle();
    Result(PQexec(conn_, "ROLLBACK"));
    in_read_ = false;
    closes_.clear();
    fetched_.clear();
    savepoint_ = false;
    since_savepoint_.clear();
  }
  bool in_read() const override { return in_read_; }
  bool share_view(std::string& token, std::string& error) override {
    begin_read();
    if (!in_read_) {
      error = one_line(PQerrorMessage(conn_));
      return false;
    }
    settle();
    Result r(PQexec(conn_, "SELECT pg_export_snapshot()"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
      error = message(r.get());
      return false;
    }
    token = PQgetvalue(r.get(), 0, 0);
    return true;
  }
  bool join_view(const std::string& token, std::string& error) override {
    // A snapshot id is hexadecimal digits and hyphens: anything else is not written into SQL.
    if (token.empty() || token.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
      error = _("not a snapshot of the server");
      return false;
    }
    end_read();
    snapshot_ = token;
    begin_read();
    if (!in_read_) {
      error = one_line(PQerrorMessage(conn_));
      snapshot_.clear();
      return false;
    }
    return true;
  }
  bool hold_writers(std::string&) override { return true; }  // a snapshot is shared as it is
  bool statements_cost_round_trips() const override { return true; }
  bool connection_lost() const override {
    return session_over_ || out_of_step_ || notices_->session_ended() || PQstatus(conn_) != CONNECTION_OK;
  }
  std::string why_connection_lost() const override {
    if (notices_->session_ended()) return notices_->end();
    return out_of_step_ ? out_of_step_reason() : std::string();
  }

  std::unique_ptr<Query> prepare(std::string_view sql, StatementKind kind) override;

  std::string date_is_set(std::string_view column) const override { return fmt::format("{} IS NOT NULL", column); }

  bool begin_write(std::string& error) override { return simple("BEGIN", error); }
  bool commit_write(std::string& error) override { return simple("COMMIT", error); }
  void rollback_write() override {
    std::string ignored;
    simple("ROLLBACK", ignored);
  }
  std::unique_ptr<TableWriter> write_table(const RecordDesc& desc, std::string& error) override;

  // Runs the pieces in one pipeline: one round trip. Inside the run's transaction a guarded
  // run is wrapped in a savepoint, together with the cursors waiting to be closed, and a
  // failure rolls back to it; an unguarded one (our own prepared statements, which do not fail
  // but with a broken connection) goes alone, and should it fail the view is begun anew.
  // Answers one entry per piece; `failed` is the first piece that failed, or -1.
  enum class Guard { Savepoint, None };
  // `declares` names the cursor the pieces declare, if any.
  std::vector<Answer> run(const std::vector<Piece>& pieces, int& failed, Guard guard = Guard::Savepoint,
                          const std::string* declares = nullptr);

  // A cursor of this view that is no longer read; it is closed with the next pipeline.
  void close_later(const std::string& cursor, std::uint64_t view) {
    if (!in_read_ || view != view_) return;
    closes_.push_back(cursor);
    fetched_.erase(cursor);
    if (const auto it = since_savepoint_.find(cursor); it != since_savepoint_.end()) it->second = false;
  }
  std::uint64_t view() const { return view_; }
  std::string cursor_name() { return fmt::format("koru2_c{}", ++cursors_); }
  // The server-side name of a prepared statement of ours, prepared on first use.
  const std::string* prepared(const std::string& sql, int parameters, std::string& error, std::string& code);

  // What the layer knows of a user statement's shape (user_shape()) in this session: seen once,
  // its text run as a cursor with a small result (the columns it gave); prepared on the
  // server with parameters and describing the same columns; or left to cursors for good.
  struct Shape {
    enum class Kind { Seen, Prepared, Cursor } kind = Kind::Seen;
    std::string name;  // the prepared statement
    bool ahead = false;            // its statements may run ahead (run_ahead())
    long ahead_run = 0, ahead_used = 0;
    struct Column {
      std::string name;
      Oid type;
      int mod;
    };
    std::vector<Column> columns;
  };
  Shape* shape(const std::string& text) {
    const auto it = shapes_.find(text);
    return it == shapes_.end() ? nullptr : &it->second;
  }
  // A shape whose text ran as a cursor and gave `rows` (all of its rows, few), while there is room.
  void shape_seen(const std::string& text, const PGresult* rows) {
    if (shapes_.size() >= kMaxShapes || PQnfields(rows) == 0) return;
    Shape s;
    for (int c = 0; c < PQnfields(rows); ++c) s.columns.push_back({PQfname(rows, c), PQftype(rows, c), PQfmod(rows, c)});
    shapes_.emplace(text, std::move(s));
  }
  std::string shape_name() { return fmt::format("koru2_u{}", ++shape_names_); }

  // Statements sent ahead. A prepared shape's statement whose values hold a value of the
  // current row of a statement still being read (the employee's code in the employee
  // statement) is likely followed by the same shape with that value taken from the rows after
  // it: those are sent in a pipeline of their own, whose answers are read only when the
  // connection is needed next (the server runs them while the letters are made), and their
  // rows are kept for a statement of exactly that shape and those values in the same view.
  // Only shapes without a parenthesis (no function called by name, no subquery) go ahead. They
  // are sent only while no cursor declared after the savepoint is still read; a failure among
  // them is rolled back to the savepoint and forgotten: the statement, should it come, runs
  // itself and answers in its own words.
  using Values = std::vector<std::optional<std::string>>;
  // The values of the statements likely to follow one of `values`, at most `most`.
  // `from` tells the statement being read whose rows gave them.
  std::vector<Values> run_ahead(const Values& values, int most, const PgRows** from) const;
  // Sends the statements likely to follow that are neither kept nor sent yet, when there are
  // enough of them for a pipeline; how many it sent.
  int send_ahead(const std::string& name, const Values& values, int most);
  // Sends one statement with these values ahead (see send_ahead); false when it cannot go.
  bool send_one_ahead(const std::string& name, const Values& values);
  // Rows kept for the shape's statement with these values, or null.
  Result kept(const std::string& name, const Values& values);
  // The next batch of a cursor being read, fetched ahead: its FETCH goes like a statement sent
  // ahead (same conditions, its answer read when the connection is needed next). At most one
  // batch a cursor; what was fetched is dropped when the cursor is closed or the view ends. A
  // FETCH that did not run (an earlier statement sent ahead failed the transaction) is
  // forgotten, and the reader fetches the batch itself; one that failed is its reader's
  // failure, as it would have been. False when it cannot go.
  bool fetch_ahead(const std::string& cursor, const std::string& fetch);
  // The batch fetched ahead for the cursor (its rows, or the failure of its FETCH), or null
  // when there is none.
  Result fetched(const std::string& cursor);
  // The batch fetched ahead for the cursor when it has arrived with its rows; null otherwise.
  // It stays the layer's until fetched() hands it over.
  const PGresult* arrived(const std::string& cursor) const;
  // Reads the answers of the statements sent ahead; the connection is then free. With `until`
  // (a key of ahead_), reads only up to that statement's answer when nothing failed before it.
  void settle(const std::string* until = nullptr);
  // The statements being read, whose rows may predict the values of statements to come.
  void reading(const PgRows* q, bool on) {
    if (on) {
      readers_.push_back(q);
    } else {
      std::erase(readers_, q);
    }
  }

  // The pipelines sent so far, each one round trip or less.
  std::uint64_t pipelines() const { return pipelines_; }
  // The batches handed to their readers from a FETCH sent ahead.
  std::uint64_t batches_fetched_ahead() const { return batches_ahead_; }

  PGconn* conn() const { return conn_; }
  std::string message(const PGresult* r) const {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return one_line(primary ? primary : PQerrorMessage(conn_));
  }

 private:
  // A transaction broken beyond its savepoint is ended and a new view begun.
  void restart_view() {
    settle();
    Result(PQexec(conn_, "ROLLBACK"));
    in_read_ = false;
    begin_read();
  }
  bool simple(const char* sql, std::string& error) {
    settle();
    Result r(PQexec(conn_, sql));
    if (succeeded(r.get())) return true;
    error = message(r.get());
    return false;
  }
  std::vector<Answer> send(const std::vector<Piece>& pieces);
  // Sends these statements (their kept keys and values) in a pipeline read later; how many went.
  int send_pipeline_ahead(const std::string& name, std::vector<std::pair<std::string, const Values*>>& fresh);
  // Ends what was just sent ahead with a sync; with no sync on its way (the sync could not go),
  // what was sent is read at once.
  void sync_ahead();

  PGconn* conn_;
  ServerParams params_;
  std::unique_ptr<ServerNotices> notices_;  // set on the connection: it goes after PQfinish
  long long own_timeout_ms_;
  PGcancel* cancel_;
  int timeout_seconds_ = 0;
  bool in_read_ = false;
  std::string snapshot_;  // the snapshot each view of this connection begins in; empty: its own
  bool session_over_ = false;  // the server ended the session (a FATAL error)
  // libpq could not leave pipeline mode: answers it holds match no statement any more.
  bool out_of_step_ = false;
  // An answer that ends the session (a FATAL error, a shutdown's code): its words are the
  // reason the connection is lost.
  void watch_answer(const PGresult* r) {
    const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity || notice_kind(severity, PQresultErrorField(r, PG_DIAG_SQLSTATE)) != NoticeKind::SessionEnds) return;
    session_over_ = true;
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    notices_->take(NoticeKind::SessionEnds, severity, primary ? primary : "");
  }
  // After a pipeline has been read to its end: libpq is out of it, or the connection is of no use.
  void check_in_step() {
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) out_of_step_ = true;
  }
  std::uint64_t view_ = 0;
  std::uint64_t cursors_ = 0;
  std::vector<std::string> closes_;
  bool savepoint_ = false;  // koru2_s stands in the run's transaction
  // Cursors declared after it and not closed yet: true while still read.
  std::unordered_map<std::string, bool> since_savepoint_;
  std::unordered_map<std::string, std::string> prepared_;  // SQL -> statement name
  static constexpr std::size_t kMaxShapes = 256;
  std::unordered_map<std::string, Shape> shapes_;  // shape text -> what is known of it
  std::uint64_t shape_names_ = 0;
  std::uint64_t pipelines_ = 0;
  // A statement of a shape with its values, as one text.
  static std::string kept_key(const std::string& name, const Values& values) {
    std::string key = name;
    for (const auto& v : values) {
      key += v ? fmt::format("|{}:", v->size()) + *v : std::string("|-");
    }
    return key;
  }
  static constexpr std::size_t kMostKept = 256;
  static constexpr int kBatchRowsAhead = 1000;  // a larger answer is not kept
  std::unordered_map<std::string, Result> kept_;
  std::deque<std::string> kept_order_;  // their keys, oldest first
  std::uint64_t kept_view_ = 0;
  std::vector<std::string> ahead_;  // sent, not read yet: their keys in order
  std::unordered_map<std::string, int> ahead_keys_;
  int ahead_syncs_ = 0;             // their pipelines
  std::vector<const PgRows*> readers_;
  // How far each shape was sent ahead: up to which row of which result being read.
  struct Mark {
    const PgRows* reader;
    const PGresult* batch;
    int to;
  };
  std::unordered_map<std::string, Mark> marks_;
  // Cursors whose next batch was fetched ahead: the batch, null while on its way.
  std::unordered_map<std::string, Result> fetched_;
  std::uint64_t batches_ahead_ = 0;
  // The key in ahead_ of a cursor's FETCH sent ahead (no kept key begins with this byte).
  static constexpr char kFetchKey = '\x01';
};

// A user statement of the run's view, read through a cursor or, for a shape seen before, run
// as the shape's prepared statement with the statement's values.
std::unique_ptr<Query> make_user_query(PgLayer& layer, std::string_view sql);

}  // namespace koru2::pg
