#include <fmt/format.h>
#include <libpq-fe.h>

#include "apphost/pg_layer_p.h"

namespace koru2::pg {

namespace {

constexpr int kBatchRows = 1000;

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

}  // namespace

std::unique_ptr<Query> make_cursor_query(PgLayer& layer, std::string_view sql) {
  return std::make_unique<PgCursorQuery>(layer, sql);
}

}  // namespace koru2::pg
