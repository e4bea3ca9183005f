#pragma once
// The reference host's data layer: one database connection behind a narrow interface, so that
// every file, routine and the settings store work the same on the embedded SQLite file and on
// a PostgreSQL server. The host speaks SQL through it with `?` placeholders; each layer keeps
// its own dialect (placeholders, stored dates, the refusal of anything but one reading
// statement per text).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/fields.h"

namespace koru2 {

enum class Step { Row, Done, Error };
enum class ColumnType { Null, Integer, Real, Text };

// Who wrote a statement. A user statement (a text handed to a host file) runs only as exactly
// one reading statement inside the run's view; the host's own statements are trusted.
enum class StatementKind { Own, User };

// How a layer whose every value arrives as text reads a value of a column type (not Null) and
// text as an integer, a real and a date: what its column_int, column_double and column_date give.
struct TextValues {
  std::int64_t (*integer)(ColumnType type, std::string_view text);
  double (*real)(std::string_view text);
  std::int32_t (*date)(ColumnType type, std::string_view text);
};

// One prepared statement and its current result. Parameters count from 1, columns from 0;
// text is UTF-8 both ways.
class Query {
 public:
  virtual ~Query() = default;

  // False when the database refused the statement; error_text() and error_code() say why and
  // step() answers Error.
  virtual bool ok() const = 0;

  virtual void bind_text(int index, std::string_view utf8) = 0;
  virtual void bind_int(int index, std::int64_t value) = 0;
  virtual void bind_double(int index, double value) = 0;
  // A day number in the layer's stored form of a date (0: no date).
  virtual void bind_date(int index, std::int32_t day) = 0;

  virtual Step step() = 0;
  virtual int column_count() const = 0;
  virtual std::string_view column_name(int col) const = 0;
  virtual ColumnType column_type(int col) const = 0;
  // The value as text; a fixed-width column arrives without its blank padding.
  virtual std::string_view column_text(int col) = 0;
  virtual std::int64_t column_int(int col) = 0;
  virtual double column_double(int col) = 0;
  // A stored date as a day number; no date (or unreadable text) reads as 0.
  virtual std::int32_t column_date(int col) = 0;

  // Ends the current result; the statement can be bound and stepped again.
  virtual void reset() = 0;

  // Rows of the result already at hand past the current one (a server's batch, and its next
  // batch once that has arrived), for reading ahead; and the text of column `col` of the row
  // `ahead` rows on (1: the next one).
  virtual int rows_at_hand() const { return 0; }
  virtual std::string_view text_at_hand(int /*ahead*/, int /*col*/) const { return {}; }

  // The database's own text of the last refusal or failure, and its short code for the
  // file-error text ("SQL logic error", "SQLSTATE 42P01").
  virtual std::string error_text() const = 0;
  virtual std::string error_code() const = 0;

  // Whether the last failure was a stop: the statement ran past the statement timeout, or
  // interrupt_statements() stopped it.
  virtual bool stopped() const { return false; }

  // The layer's reading of values from their text, when every value is read so (a server's);
  // null when values are read otherwise.
  virtual const TextValues* text_values() const { return nullptr; }

  // A hint: the statement will be run next with the values bound now. A server may run it
  // already and keep its rows for that run (within the run's view); nothing else changes.
  virtual void run_ahead() {}
};

// Rows written into one table in bulk, values in the order of the table's fields.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void text(std::string_view utf8) = 0;
  virtual void integer(std::int64_t value) = 0;
  virtual void real(double value) = 0;
  virtual void date(std::int32_t day) = 0;
  virtual void end_row() = 0;
  // Sends what is left; false with one line in `error` when any row was refused.
  virtual bool finish(std::string& error) = 0;
};

// How long a statement on an SQLite file waits for another connection's lock before it fails
// as locked, in milliseconds. A server's waits are bounded by the statement timeout instead.
inline constexpr int kDefaultBusyTimeout = 5000;

class DataLayer {
 public:
  // Opens the database named by a `--db` value: a `postgresql://` or `postgres://` URI is a
  // PostgreSQL server, anything else an SQLite file (created when `create` is set), whose
  // statements wait `busy_timeout` ms for another connection's lock. Null with one line in
  // `error` on failure; the line never holds a password.
  static std::unique_ptr<DataLayer> open(const std::string& db, bool create, std::string& error,
                                         int busy_timeout = kDefaultBusyTimeout);
  virtual ~DataLayer() = default;

  // The database for messages: the SQLite path, or host, port, database and user of a server.
  virtual std::string name() const = 0;

  virtual bool has_schema() = 0;
  // Creates every table and index, in one transaction of its own or inside the caller's.
  virtual bool create_schema(std::string& error) = 0;

  // The run's consistent view: one read transaction, begun on first use and held until
  // end_read(). Writes wait until it has ended.
  virtual void begin_read() = 0;
  virtual void end_read() = 0;
  virtual bool in_read() const = 0;
  // One view for several connections (a run made of parts on several threads): share_view()
  // begins this connection's view (before anything is read in it) and fixes it now, giving a
  // token; join_view() of another
  // connection begins its view as that same one, while the sharing connection's view lasts.
  // False with one line in `error`.
  virtual bool share_view(std::string& token, std::string& error) = 0;
  virtual bool join_view(const std::string& token, std::string& error) = 0;
  // Keeps every other connection from committing a write until rollback_write(), where views
  // begun on several connections see one state only when no write comes between their
  // beginnings (SQLite). False with one line in `error` when the hold cannot be had.
  virtual bool hold_writers(std::string& error) = 0;
  // The connection to the database is gone (a server stopped or a session ended): what
  // failed then is the database, not the statement.
  virtual bool connection_lost() const { return false; }
  // Why, when the database said (the server's words on ending the session); empty otherwise.
  virtual std::string why_connection_lost() const { return {}; }
  // Each statement costs a round trip to a server: rows worth having are better read for many
  // keys at once.
  virtual bool statements_cost_round_trips() const { return false; }

  // Prepares `sql` (UTF-8, `?` placeholders); never null: a refused statement gives a Query
  // whose ok() is false.
  virtual std::unique_ptr<Query> prepare(std::string_view sql, StatementKind kind = StatementKind::Own) = 0;

  // Bounds the running time of each user statement to `seconds` (0: no bound). A statement
  // stopped so fails with a text that says so, and its stopped() is true.
  virtual void set_statement_timeout(int seconds) = 0;

  // The condition that a stored date column holds a date.
  virtual std::string date_is_set(std::string_view column) const = 0;

  // A transaction for writing outside any run (schema, demo data, settings).
  virtual bool begin_write(std::string& error) = 0;
  virtual bool commit_write(std::string& error) = 0;
  virtual void rollback_write() = 0;
  // Bulk rows into one table, inside a write transaction.
  virtual std::unique_ptr<TableWriter> write_table(const RecordDesc& desc, std::string& error) = 0;
};

// Stops the statement that each open data layer of the process is running, from any thread or
// from a signal handler (it is async-signal-safe). On SQLite the running statement (or, when
// none runs, the next one to run) fails as stopped; a PostgreSQL server is asked to cancel the
// statement it runs. The layers stay open and usable.
void interrupt_statements() noexcept;

// Whether a `--db` value names a PostgreSQL server.
bool is_server_uri(std::string_view db);

// The `--db` value for messages and logs: an SQLite path as it is, a server URI as host, port,
// database and user only.
std::string describe_database(const std::string& db);

// The `--db` value to show where the value itself is shown (the options in effect): as it is,
// unless it is a server URI holding a password, which is then written out again from libpq's
// reading of it with "****" in the password's place. An unreadable URI (where the password
// cannot be told apart) is empty.
std::string database_with_password_masked(const std::string& db);

// Whether a `--db` value is a server URI that holds a password (one that cannot be read is
// taken to hold one), which no file of ours should hold in the clear.
bool database_holds_password(const std::string& db);

// Whether every column of the schema's tables is there and readable; false with one line in
// `error` naming the first table and column that is not.
bool check_columns(DataLayer& db, std::string& error);

}  // namespace koru2
