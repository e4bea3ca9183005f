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
#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "apphost/data_layer_p.h"
#include "apphost/sql_data.h"
#include "platform/date/day_number.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

constexpr int kBatchRows = 1000;

// Type oids of the values the layer reads (pg_type.h).
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kBpcharOid = 1042, kNumericOid = 1700;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool succeeded(const PGresult* r) {
  const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// One line: libpq's messages end with a line feed and may hold several lines.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// `?` placeholders, outside quotes, become $1, $2, ...
std::string numbered_placeholders(std::string_view sql, int& count) {
  std::string out;
  char quote = 0;
  count = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += fmt::format("${}", ++count);
      continue;
    }
    out += c;
  }
  return out;
}

std::string column_decl(const FieldDesc& f) {
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      return fmt::format("{} char({}) COLLATE \"C\" NOT NULL DEFAULT ''", f.name, std::max<std::size_t>(1, text_capacity(f)));
    case FieldType::Date:
      return fmt::format("{} date", f.name);
    case FieldType::Real:
      return fmt::format("{} double precision NOT NULL DEFAULT 0", f.name);
    default:
      return fmt::format("{} integer NOT NULL DEFAULT 0", f.name);
  }
}

std::vector<std::string> server_create_statements(const RecordDesc& desc) { return table_statements(desc, column_decl); }

// The connection parameters of a URI, as libpq reads them; the password is never kept.
struct ServerParams {
  std::string host, port, dbname, user;
  bool readable = false;
  std::string why_unreadable;  // libpq's reason, without the parts of the URI it quotes
};

// libpq's text with every double-quoted part left out: its URI errors quote the piece they
// could not read, which may be the password or the whole URI.
std::string without_quoted(std::string_view text) {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      if (!quoted) out += "\"...\"";
      quoted = !quoted;
    } else if (!quoted) {
      out += c;
    }
  }
  return out;
}

ServerParams server_params(const std::string& uri) {
  ServerParams p;
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &err);
  if (!options) {
    p.why_unreadable = without_quoted(one_line(err ? err : "out of memory"));
    PQfreemem(err);
    return p;
  }
  p.readable = true;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string_view k = o->keyword;
    if (k == "host" || (k == "hostaddr" && p.host.empty())) p.host = o->val;
    if (k == "port") p.port = o->val;
    if (k == "dbname") p.dbname = o->val;
    if (k == "user") p.user = o->val;
  }
  PQconninfoFree(options);
  return p;
}

std::string describe(const ServerParams& p) {
  if (!p.readable) return "(an unreadable PostgreSQL URI)";
  std::string out;
  auto add = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += fmt::format("{}{}={}", out.empty() ? "" : " ", key, value);
  };
  add("host", p.host);
  add("port", p.port);
  add("dbname", p.dbname);
  add("user", p.user);
  return out.empty() ? "(default PostgreSQL server)" : out;
}

// COPY's text format: backslash, tab, line feed and carriage return escaped.
void copy_escape(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

class PgLayer;

// A statement of a pipeline: a text to run, a statement to prepare, or a prepared one to run
// with its parameter values.
struct Piece {
  enum class Kind { Run, Prepare, RunPrepared } kind = Kind::Run;
  std::string sql;   // Run and Prepare
  std::string name;  // Prepare and RunPrepared
  int parameters = 0;
  const std::vector<std::optional<std::string>>* values = nullptr;

  static Piece text(std::string sql) { return {Kind::Run, std::move(sql), {}, 0, nullptr}; }
  static Piece prepare(std::string name, std::string sql, int parameters) {
    return {Kind::Prepare, std::move(sql), std::move(name), parameters, nullptr};
  }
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
  int column_count() const override { return rows_ ? PQnfields(rows_.get()) : 0; }
  std::string_view column_name(int col) const override {
    const char* n = rows_ ? PQfname(rows_.get(), col) : nullptr;
    return n ? n : "";
  }
  ColumnType column_type(int col) const override {
    if (!rows_ || PQgetisnull(rows_.get(), row_, col)) return ColumnType::Null;
    switch (PQftype(rows_.get(), col)) {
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
  std::string_view column_text(int col) override {
    if (!rows_ || PQgetisnull(rows_.get(), row_, col)) return {};
    std::string_view v(PQgetvalue(rows_.get(), row_, col), static_cast<std::size_t>(PQgetlength(rows_.get(), row_, col)));
    return PQftype(rows_.get(), col) == kBpcharOid ? rtrim(v) : v;
  }
  std::int64_t column_int(int col) override {
    const std::string_view v = column_text(col);
    if (v == "t") return 1;
    if (column_type(col) == ColumnType::Real) return static_cast<std::int64_t>(column_double(col));
    std::int64_t n = 0;
    std::from_chars(v.data(), v.data() + v.size(), n);
    return n;
  }
  double column_double(int col) override {
    const std::string_view v = column_text(col);
    double d = 0;
    std::from_chars(v.data() + (v.starts_with('+') ? 1 : 0), v.data() + v.size(), d);
    return d;
  }
  std::int32_t column_date(int col) override {
    if (column_type(col) == ColumnType::Integer) {
      const std::int64_t n = column_int(col);
      return static_cast<std::int32_t>(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
    }
    return parse_iso_date(column_text(col));
  }

  std::string error_text() const override { return error_; }
  std::string error_code() const override { return code_.empty() ? "no SQLSTATE" : "SQLSTATE " + code_; }

  int rows_at_hand() const override { return rows_ ? std::max(0, PQntuples(rows_.get()) - row_ - 1) : 0; }
  std::string_view text_at_hand(int ahead, int col) const override {
    const int row = row_ + ahead;
    if (!rows_ || ahead < 1 || row >= PQntuples(rows_.get()) || col < 0 || col >= PQnfields(rows_.get()) ||
        PQgetisnull(rows_.get(), row, col)) {
      return {};
    }
    std::string_view v(PQgetvalue(rows_.get(), row, col), static_cast<std::size_t>(PQgetlength(rows_.get(), row, col)));
    return PQftype(rows_.get(), col) == kBpcharOid ? rtrim(v) : v;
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
  // Takes the next row of the current result; false at its end.
  bool next_row() {
    if (!rows_ || row_ + 1 >= PQntuples(rows_.get())) return false;
    ++row_;
    return true;
  }
  void take(Result rows) {
    rows_ = std::move(rows);
    row_ = -1;
  }

  Result rows_;
  int row_ = -1;
  std::string error_, code_;
};

class PgLayer final : public DataLayer, public Interruptible {
 public:
  PgLayer(PGconn* conn, ServerParams params) : conn_(conn), params_(std::move(params)), cancel_(PQgetCancel(conn)) {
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
    std::string names;
    for (const RecordDesc* t : schema_tables()) {
      std::string lower(t->label);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names += fmt::format("{}'{}'", names.empty() ? "" : ",", lower);
    }
    Result r(PQexec(conn_, fmt::format("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                                       "current_schema() AND tablename IN ({})", names).c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return false;
    return std::atoi(PQgetvalue(r.get(), 0, 0)) == static_cast<int>(schema_tables().size());
  }

  bool create_schema(std::string& error) override {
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
    // The statement timeout holds for the run's transaction only.
    std::string begin = "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY";
    if (timeout_seconds_ > 0) begin += fmt::format("; SET LOCAL statement_timeout = '{}s'", timeout_seconds_);
    Result r(PQexec(conn_, begin.c_str()));
    in_read_ = succeeded(r.get());
    ++view_;
    closes_.clear();
    savepoint_ = false;
    since_savepoint_.clear();
  }
  void end_read() override {
    if (!in_read_) return;
    Result(PQexec(conn_, "ROLLBACK"));
    in_read_ = false;
    closes_.clear();
    savepoint_ = false;
    since_savepoint_.clear();
  }
  bool in_read() const override { return in_read_; }
  bool statements_cost_round_trips() const override { return true; }
  bool connection_lost() const override { return session_over_ || PQstatus(conn_) != CONNECTION_OK; }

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
    if (const auto it = since_savepoint_.find(cursor); it != since_savepoint_.end()) it->second = false;
  }
  std::uint64_t view() const { return view_; }
  std::string cursor_name() { return fmt::format("koru2_c{}", ++cursors_); }
  // The server-side name of a prepared statement of ours, prepared on first use.
  const std::string* prepared(const std::string& sql, int parameters, std::string& error, std::string& code);

  PGconn* conn() const { return conn_; }
  std::string message(const PGresult* r) const {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return one_line(primary ? primary : PQerrorMessage(conn_));
  }

 private:
  // A transaction broken beyond its savepoint is ended and a new view begun.
  void restart_view() {
    Result(PQexec(conn_, "ROLLBACK"));
    in_read_ = false;
    begin_read();
  }
  bool simple(const char* sql, std::string& error) {
    Result r(PQexec(conn_, sql));
    if (succeeded(r.get())) return true;
    error = message(r.get());
    return false;
  }
  std::vector<Answer> send(const std::vector<Piece>& pieces);

  PGconn* conn_;
  ServerParams params_;
  PGcancel* cancel_;
  int timeout_seconds_ = 0;
  bool in_read_ = false;
  bool session_over_ = false;  // the server ended the session (a FATAL error)
  std::uint64_t view_ = 0;
  std::uint64_t cursors_ = 0;
  std::vector<std::string> closes_;
  bool savepoint_ = false;  // koru2_s stands in the run's transaction
  // Cursors declared after it and not closed yet: true while still read.
  std::unordered_map<std::string, bool> since_savepoint_;
  std::unordered_map<std::string, std::string> prepared_;  // SQL -> statement name
};

std::vector<Answer> PgLayer::send(const std::vector<Piece>& pieces) {
  std::vector<Answer> answers(pieces.size());
  if (!PQenterPipelineMode(conn_)) return answers;
  std::size_t sent = 0;
  for (const Piece& p : pieces) {
    int queued = 0;
    switch (p.kind) {
      case Piece::Kind::Run:
        queued = PQsendQueryParams(conn_, p.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        break;
      case Piece::Kind::Prepare:
        queued = PQsendPrepare(conn_, p.name.c_str(), p.sql.c_str(), p.parameters, nullptr);
        break;
      case Piece::Kind::RunPrepared: {
        std::vector<const char*> values;
        for (const auto& v : *p.values) values.push_back(v ? v->c_str() : nullptr);
        queued = PQsendQueryPrepared(conn_, p.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, 0);
        break;
      }
    }
    if (!queued) break;
    ++sent;
  }
  const bool synced = PQpipelineSync(conn_) == 1;
  // Each piece's results end with a null; the sync point ends the pipeline.
  std::size_t at = 0;
  for (;;) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      if (++at > sent && !synced) break;
      if (at > sent + 1 || PQstatus(conn_) == CONNECTION_BAD) break;
      continue;
    }
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    // The server ends a session with a FATAL error before it closes the connection.
    const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC")) {
      session_over_ = true;
    }
    if (at < sent && !answers[at].result) {
      answers[at].result.reset(r);
    } else {
      PQclear(r);
    }
  }
  for (int i = 0; i < 4 && !PQexitPipelineMode(conn_); ++i) {
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
  }
  return answers;
}

std::vector<Answer> PgLayer::run(const std::vector<Piece>& pieces, int& failed, Guard guard,
                                 const std::string* declares) {
  failed = -1;
  if (!in_read_ || guard == Guard::None) {
    std::vector<Answer> answers = send(pieces);
    for (std::size_t i = 0; i < answers.size() && failed < 0; ++i) {
      if (!answers[i].ok()) failed = static_cast<int>(i);
    }
    if (failed >= 0 && in_read_ && PQtransactionStatus(conn_) == PQTRANS_INERROR) restart_view();
    return answers;
  }
  static const std::vector<std::optional<std::string>> none;
  for (int attempt = 0;; ++attempt) {
    // A savepoint before a cursor still read would close it with a rollback: set it anew.
    const bool renew = !savepoint_ || std::any_of(since_savepoint_.begin(), since_savepoint_.end(),
                                                  [](const auto& c) { return c.second; });
    std::vector<Piece> wrapped;
    if (renew && savepoint_) wrapped.push_back(Piece::prepared("koru2_release", none));
    if (renew) wrapped.push_back(Piece::prepared("koru2_savepoint", none));
    const std::size_t closes_at = wrapped.size();
    for (const std::string& c : closes_) wrapped.push_back(Piece::text("CLOSE " + c));
    const std::size_t first = wrapped.size();
    wrapped.insert(wrapped.end(), pieces.begin(), pieces.end());
    std::vector<Answer> answers = send(wrapped);
    std::size_t bad = 0;
    while (bad < answers.size() && answers[bad].ok()) ++bad;
    const bool close_failed = bad >= closes_at && bad < first;
    const std::string failed_close = close_failed ? closes_[bad - closes_at] : std::string();
    if (bad >= closes_at && renew) {
      savepoint_ = true;
      since_savepoint_.clear();
    }
    // Closes that ran are done (a rollback does not undo them).
    const std::size_t closed = std::min(bad, first) - std::min(bad, closes_at);
    for (std::size_t i = 0; i < closed; ++i) since_savepoint_.erase(closes_[i]);
    closes_.erase(closes_.begin(), closes_.begin() + static_cast<long>(closed));
    if (bad == answers.size()) {
      if (declares) since_savepoint_[*declares] = true;
      return {std::make_move_iterator(answers.begin() + static_cast<long>(first)), std::make_move_iterator(answers.end())};
    }
    std::vector<Answer> out(pieces.size());
    if (bad < closes_at) {  // the savepoint itself failed: the pieces did not run
      restart_view();
      failed = 0;
      out[0] = std::move(answers[bad]);
      return out;
    }
    Result(PQexec(conn_, "ROLLBACK TO SAVEPOINT koru2_s"));
    // The rollback closed the cursors declared after the savepoint; none of them was still read.
    for (const auto& [cursor, reading] : since_savepoint_) std::erase(closes_, cursor);
    since_savepoint_.clear();
    if (close_failed) {  // a close named a cursor already gone: the statement goes again
      std::erase(closes_, failed_close);
      if (attempt == 0) continue;
    }
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR) restart_view();
    if (bad >= first) {
      failed = static_cast<int>(bad - first);
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::move(answers[first + i]);
    } else {
      failed = 0;
      out[0] = std::move(answers[bad]);
    }
    return out;
  }
}

const std::string* PgLayer::prepared(const std::string& sql, int parameters, std::string& error, std::string& code) {
  if (const auto it = prepared_.find(sql); it != prepared_.end()) return &it->second;
  const std::string name = fmt::format("koru2_s{}", prepared_.size() + 1);
  int failed = -1;
  std::vector<Answer> answers = run({Piece::prepare(name, sql, parameters)}, failed);
  if (failed >= 0) {
    const PGresult* r = answers[0].result.get();
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    error = message(r);
    code = state ? state : "";
    return nullptr;
  }
  return &prepared_.emplace(sql, name).first->second;
}

// One of our own statements: prepared once on the server, run with its parameters.
class PgQuery final : public PgRows {
 public:
  PgQuery(PgLayer& layer, std::string_view sql) : layer_(layer) {
    int parameters = 0;
    const std::string text = numbered_placeholders(sql, parameters);
    values_.resize(static_cast<std::size_t>(parameters));
    name_ = layer.prepared(text, parameters, error_, code_);
  }

  bool ok() const override { return name_ != nullptr; }

  void bind_text(int index, std::string_view utf8) override { set(index, std::string(utf8)); }
  void bind_int(int index, std::int64_t value) override { set(index, std::to_string(value)); }
  void bind_double(int index, double value) override { set(index, fmt::format("{}", value)); }
  void bind_date(int index, std::int32_t day) override {
    if (day == 0) {
      set(index, std::nullopt);
    } else {
      set(index, format_iso_date(day));
    }
  }

  Step step() override {
    if (!name_) return Step::Error;
    if (!ran_) {
      ran_ = true;
      int failed = -1;
      std::vector<Answer> answers = layer_.run({Piece::prepared(*name_, values_)}, failed, PgLayer::Guard::None);
      if (failed >= 0) {
        fail(answers[0].result.get(), layer_.conn());
        error_ = layer_.message(answers[0].result.get());
        take(nullptr);
        return Step::Error;
      }
      take(std::move(answers[0].result));
    }
    return next_row() ? Step::Row : Step::Done;
  }

  void reset() override {
    ran_ = false;
    take(nullptr);
  }

 private:
  void set(int index, std::optional<std::string> value) {
    if (index >= 1 && static_cast<std::size_t>(index) <= values_.size()) values_[static_cast<std::size_t>(index - 1)] = std::move(value);
  }

  PgLayer& layer_;
  const std::string* name_ = nullptr;
  std::vector<std::optional<std::string>> values_;
  bool ran_ = false;
};

// A user statement: the query of a cursor of the run's view, read in batches.
class PgCursorQuery final : public PgRows {
 public:
  PgCursorQuery(PgLayer& layer, std::string_view sql) : layer_(layer), sql_(sql) { declare(); }
  ~PgCursorQuery() override { close(); }

  bool ok() const override { return accepted_; }

  // A user statement takes no parameters: its values are literals.
  void bind_text(int, std::string_view) override {}
  void bind_int(int, std::int64_t) override {}
  void bind_double(int, double) override {}
  void bind_date(int, std::int32_t) override {}

  Step step() override {
    if (!accepted_) return Step::Error;
    if (!open_ && !done_ && !failed_) declare();
    if (failed_) return Step::Error;
    if (next_row()) return Step::Row;
    if (done_) return Step::Done;
    int failed = -1;
    std::vector<Answer> answers = layer_.run({fetch()}, failed);
    if (failed >= 0) {
      fail_with(answers[0].result.get());
      close();
      return Step::Error;
    }
    take_batch(std::move(answers[0].result));
    return next_row() ? Step::Row : Step::Done;
  }

  void reset() override {
    close();
    take(nullptr);
    done_ = failed_ = false;
  }

 private:
  Piece fetch() const { return Piece::text(fmt::format("FETCH {} FROM {}", kBatchRows, cursor_)); }

  void declare() {
    cursor_ = layer_.cursor_name();
    view_ = layer_.view();
    int failed = -1;
    std::vector<Answer> answers =
        layer_.run({Piece::text(fmt::format("DECLARE {} NO SCROLL CURSOR FOR {}", cursor_, sql_)), fetch()}, failed,
                   PgLayer::Guard::Savepoint, &cursor_);
    if (failed == 0) {
      refuse(answers[0].result.get());
      return;
    }
    const char* state = failed == 1 && answers[1].result ? PQresultErrorField(answers[1].result.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::string_view(state) == "57014") {  // stopped before its first rows: refused, as on SQLite
      refuse(answers[1].result.get());
      return;
    }
    accepted_ = true;
    if (failed == 1) {  // accepted, but reading its first rows failed: the next step says so
      fail_with(answers[1].result.get());
      return;
    }
    open_ = true;
    take_batch(std::move(answers[1].result));
  }

  void take_batch(Result batch) {
    done_ = PQntuples(batch.get()) < kBatchRows;
    take(std::move(batch));
    if (done_) close();
  }

  void close() {
    if (open_) layer_.close_later(cursor_, view_);
    open_ = false;
  }

  void fail_with(const PGresult* r) {
    fail(r, layer_.conn());
    error_ = layer_.message(r);
    failed_ = true;
  }

  // The refusal in the database's own words. A text that is no query at all fails as a
  // syntax error at its first word; that is said plainly.
  void refuse(const PGresult* r) {
    fail(r, layer_.conn());
    error_ = layer_.message(r);
    accepted_ = false;
    const char* position = r ? PQresultErrorField(r, PG_DIAG_STATEMENT_POSITION) : nullptr;
    if (code_ == "42601" && position) {
      std::size_t lead = 0;
      while (lead < sql_.size() && (sql_[lead] == ' ' || sql_[lead] == '\t' || sql_[lead] == '\n' || sql_[lead] == '\r')) ++lead;
      const std::size_t prefix = fmt::format("DECLARE {} NO SCROLL CURSOR FOR ", cursor_).size();
      if (std::atol(position) == static_cast<long>(prefix + lead + 1)) {
        error_ = "only reading statements are allowed: " + error_;
      }
    }
  }

  PgLayer& layer_;
  std::string sql_;
  std::string cursor_;
  std::uint64_t view_ = 0;
  bool accepted_ = false;
  bool open_ = false;
  bool done_ = false;
  bool failed_ = false;
};

std::unique_ptr<Query> PgLayer::prepare(std::string_view sql, StatementKind kind) {
  if (kind == StatementKind::User) {
    begin_read();
    return std::make_unique<PgCursorQuery>(*this, sql);
  }
  return std::make_unique<PgQuery>(*this, sql);
}

// Rows into a table through COPY ... FROM STDIN, in chunks.
class PgTableWriter final : public TableWriter {
 public:
  PgTableWriter(PgLayer& layer, std::string_view label) : layer_(layer), label_(label) {}
  ~PgTableWriter() override {
    if (!finished_) {
      PQputCopyEnd(layer_.conn(), "abandoned");
      while (PGresult* r = PQgetResult(layer_.conn())) PQclear(r);
    }
  }
  void text(std::string_view utf8) override {
    separate();
    copy_escape(chunk_, utf8);
  }
  void integer(std::int64_t value) override {
    separate();
    chunk_ += std::to_string(value);
  }
  void real(double value) override {
    separate();
    chunk_ += fmt::format("{}", value);
  }
  void date(std::int32_t day) override {
    separate();
    chunk_ += day == 0 ? "\\N" : format_iso_date(day);
  }
  void end_row() override {
    chunk_ += '\n';
    first_ = true;
    if (chunk_.size() >= (1u << 16)) flush();
  }
  bool finish(std::string& error) override {
    flush();
    finished_ = true;
    if (PQputCopyEnd(layer_.conn(), nullptr) != 1) ok_ = false;
    Result r(PQgetResult(layer_.conn()));
    if (!succeeded(r.get())) {
      ok_ = false;
      error = fmt::format("cannot write table {}: {}", label_, layer_.message(r.get()));
    }
    while (PGresult* more = PQgetResult(layer_.conn())) PQclear(more);
    if (!ok_ && error.empty()) error = fmt::format("cannot write table {}: {}", label_, layer_.message(nullptr));
    return ok_;
  }

 private:
  void separate() {
    if (!first_) chunk_ += '\t';
    first_ = false;
  }
  void flush() {
    if (chunk_.empty() || !ok_) return;
    if (PQputCopyData(layer_.conn(), chunk_.data(), static_cast<int>(chunk_.size())) != 1) ok_ = false;
    chunk_.clear();
  }

  PgLayer& layer_;
  std::string_view label_;
  std::string chunk_;
  bool first_ = true;
  bool ok_ = true;
  bool finished_ = false;
};

std::unique_ptr<TableWriter> PgLayer::write_table(const RecordDesc& desc, std::string& error) {
  std::string names;
  for (const FieldDesc& f : desc.fields) names += fmt::format("{}{}", names.empty() ? "" : ", ", f.name);
  Result r(PQexec(conn_, fmt::format("COPY {} ({}) FROM STDIN", desc.label, names).c_str()));
  if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
    error = fmt::format("cannot write table {}: {}", desc.label, message(r.get()));
    return nullptr;
  }
  return std::make_unique<PgTableWriter>(*this, desc.label);
}

}  // namespace

std::string describe_server(const std::string& uri) { return describe(server_params(uri)); }

std::unique_ptr<DataLayer> open_pg_layer(const std::string& uri, std::string& error) {
  ServerParams params = server_params(uri);
  const std::string name = describe(params);
  // libpq's own text of an unreadable URI may quote it: only the reason is told.
  if (!params.readable) {
    error = fmt::format("cannot open database {}: {}", name, params.why_unreadable);
    return nullptr;
  }
  // Later parameters override earlier ones: the URI may set its own timeout, never the
  // encoding the layer converts from.
  const char* keys[] = {"connect_timeout", "dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {"10", uri.c_str(), "koru2", "UTF8", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    // libpq and the server describe a failed connection by host, port, database and user;
    // neither ever repeats the password.
    error = fmt::format("cannot open database {}: {}", name, one_line(conn ? PQerrorMessage(conn) : "out of memory"));
    PQfinish(conn);
    return nullptr;
  }
  // Literals as FNSQLFMT writes them (quotes doubled, backslashes plain), dates as ISO text,
  // reals with every digit.
  Result r(PQexec(conn, "SET standard_conforming_strings = on; SET DateStyle = 'ISO, YMD'; "
                        "SET extra_float_digits = 3"));
  // The savepoint around each statement of a run, parsed once.
  if (succeeded(r.get())) r.reset(PQprepare(conn, "koru2_savepoint", "SAVEPOINT koru2_s", 0, nullptr));
  if (succeeded(r.get())) r.reset(PQprepare(conn, "koru2_release", "RELEASE SAVEPOINT koru2_s", 0, nullptr));
  if (!succeeded(r.get())) {
    const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
    error = fmt::format("cannot set up the connection to {}: {}", name, one_line(primary ? primary : PQerrorMessage(conn)));
    PQfinish(conn);
    return nullptr;
  }
  return std::make_unique<PgLayer>(conn, std::move(params));
}

}  // namespace koru2
