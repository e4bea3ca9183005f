#include <fmt/format.h>
#include <libpq-fe.h>

#include "apphost/pg_layer_p.h"
#include "platform/voice/voice.h"

namespace koru2::pg {

namespace {

constexpr int kBatchRows = 1000;
constexpr int kRunAhead = 32;  // statements of a shape sent ahead of one, at most

// A user statement: the query of a cursor of the run's view, read in batches; or, when its
// shape (the text with its plain string literals as parameters) has run before as a cursor
// with the same columns and few rows, the shape's prepared statement run with the values.
//
// Why the prepared form reads what the text would: a shape is prepared only after its text
// was accepted as the query of a cursor (so it is one reading query), its first word begins
// a query, the server takes one statement per prepared statement, and it must describe the
// same result columns (names, types, modifiers) the text gave. The shape differs from the
// text only in literals that stood for values of an expression; the server gives an unknown
// parameter the type it would give the literal there, or refuses to prepare it (then the
// shape stays on cursors). A failure of the prepared form is rolled back to the savepoint
// and the text runs as a cursor, which answers in its own words; should the text read where
// the prepared form failed, the shape stays on cursors.
class PgUserQuery final : public PgRows {
 public:
  PgUserQuery(PgLayer& layer, std::string_view sql) : layer_(layer), sql_(sql) {
    layer_.reading(this, true);
    shaped_ = user_shape(sql_, shape_);
    for (std::string& v : shape_.values) values_.emplace_back(std::move(v));
    start();
  }
  ~PgUserQuery() override {
    layer_.reading(this, false);
    close();
  }

  bool ok() const override { return accepted_; }

  // A user statement takes no parameters: its values are literals.
  void bind_text(int, std::string_view) override {}
  void bind_int(int, std::int64_t) override {}
  void bind_double(int, double) override {}
  void bind_date(int, std::int32_t) override {}

  Step step() override {
    if (!started_) start();
    if (!accepted_ || failed_) return Step::Error;
    if (next_row()) return row_read();
    if (done_) return Step::Done;
    Result batch = fetched_ahead_ ? layer_.fetched(cursor_) : nullptr;
    fetched_ahead_ = false;
    bool ok = succeeded(batch.get());
    if (!batch) {
      int failed = -1;
      std::vector<Answer> answers = layer_.run({fetch()}, failed);
      batch = std::move(answers[0].result);
      ok = failed < 0;
    }
    if (!ok) {
      fail_with(batch.get());
      close();
      return Step::Error;
    }
    take_batch(std::move(batch));
    return next_row() ? row_read() : Step::Done;
  }

  void reset() override {
    close();
    take(nullptr);
    done_ = failed_ = started_ = fetched_ahead_ = false;
  }

 private:
  void start() {
    started_ = true;
    prepared_failed_ = false;
    PgLayer::Shape* shape = shaped_ ? layer_.shape(shape_.text) : nullptr;
    if (shape && shape->kind == PgLayer::Shape::Kind::Seen && !prepare(*shape)) return;
    if (shape && shape->kind == PgLayer::Shape::Kind::Prepared && run_prepared(*shape)) return;
    declare();
    if (shaped_ && !shape && accepted_ && !failed_ && done_) layer_.shape_seen(shape_.text, rows_.get());
    // The prepared form failed where the text reads: the shape stays on cursors.
    if (shape && prepared_failed_ && accepted_ && !failed_) shape->kind = PgLayer::Shape::Kind::Cursor;
  }

  // Prepares the shape and compares its columns; false when the statement was stopped meanwhile
  // (it is refused, as a stopped statement is).
  bool prepare(PgLayer::Shape& shape) {
    const std::string name = layer_.shape_name();
    int failed = -1;
    std::vector<Answer> answers = layer_.run({Piece::prepare(name, shape_.text, 0), Piece::describe(name)}, failed);
    if (failed >= 0) {
      const PGresult* r = answers[static_cast<std::size_t>(failed)].result.get();
      if (stopped_by(r)) {
        refuse(r);
        return false;
      }
      shape.kind = PgLayer::Shape::Kind::Cursor;
      return true;
    }
    const PGresult* d = answers[1].result.get();
    bool same = PQnfields(d) == static_cast<int>(shape.columns.size()) && PQnfields(d) > 0 &&
                PQnparams(d) == static_cast<int>(values_.size());
    for (int c = 0; same && c < PQnfields(d); ++c) {
      const PgLayer::Shape::Column& col = shape.columns[static_cast<std::size_t>(c)];
      same = col.name == PQfname(d, c) && col.type == PQftype(d, c) && col.mod == PQfmod(d, c);
    }
    shape.kind = same ? PgLayer::Shape::Kind::Prepared : PgLayer::Shape::Kind::Cursor;
    shape.name = name;
    shape.ahead = shape_.text.find('(') == std::string::npos;
    return true;
  }

  // True when the prepared form answered: its rows, or a stop (refused).
  bool run_prepared(PgLayer::Shape& shape) {
    Result rows = layer_.kept(shape.name, values_);
    if (rows) {
      ++shape.ahead_used;
    } else {
      int failed = -1;
      std::vector<Answer> answers = layer_.run({Piece::prepared(shape.name, values_)}, failed);
      if (failed >= 0) {
        const PGresult* r = answers[0].result.get();
        if (stopped_by(r) || layer_.connection_lost()) {
          refuse(r);
          return true;
        }
        prepared_failed_ = true;
        return false;
      }
      rows = std::move(answers[0].result);
    }
    answered(shape, std::move(rows));
    // Statements likely to follow are sent ahead, while enough of them are used.
    if (shape.kind == PgLayer::Shape::Kind::Prepared && shape.ahead &&
        (shape.ahead_run < 4 * kRunAhead || shape.ahead_used * 2 >= shape.ahead_run)) {
      shape.ahead_run += layer_.send_ahead(shape.name, values_, kRunAhead);
    }
    return true;
  }

  void answered(PgLayer::Shape& shape, Result rows) {
    accepted_ = true;
    open_ = false;
    done_ = true;
    take(std::move(rows));
    // A large result goes back to batches the next time.
    if (PQntuples(rows_.get()) >= kBatchRows) shape.kind = PgLayer::Shape::Kind::Cursor;
  }

  static bool stopped_by(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state && std::string_view(state) == "57014";
  }

  // Half way through a batch, the next one is fetched ahead: the server reads it while the
  // client works through the rest of this one.
  Step row_read() {
    if (open_ && !fetched_ahead_ && PQntuples(batch()) - row() - 1 < kBatchRows / 2) {
      fetched_ahead_ = layer_.fetch_ahead(cursor_, fetch().sql);
    }
    return Step::Row;
  }
  // The next batch, once fetched ahead and arrived: the statements of its first employees can
  // go ahead before this batch ends.
  const PGresult* following() const override { return fetched_ahead_ ? layer_.arrived(cursor_) : nullptr; }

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
      std::size_t at = 0;
      const std::string_view p = position;
      std::from_chars(p.data(), p.data() + p.size(), at);
      if (at == prefix + lead + 1) {
        error_ = _f("only reading statements are allowed: {}", error_);
      }
    }
  }

  PgLayer& layer_;
  std::string sql_;
  bool shaped_ = false;
  UserShape shape_;
  std::vector<std::optional<std::string>> values_;
  bool started_ = false;
  bool prepared_failed_ = false;  // the prepared form failed: the text runs as a cursor
  std::string cursor_;
  std::uint64_t view_ = 0;
  bool accepted_ = false;
  bool open_ = false;
  bool done_ = false;
  bool failed_ = false;
  bool fetched_ahead_ = false;  // the next batch's FETCH was sent ahead
};

}  // namespace

std::unique_ptr<Query> make_user_query(PgLayer& layer, std::string_view sql) {
  return std::make_unique<PgUserQuery>(layer, sql);
}

}  // namespace koru2::pg
