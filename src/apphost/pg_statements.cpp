/*
 * Runs SQL over libpq pipelines, so that several statements share one round trip, and sends likely
 * next statements and cursor batches before they are asked for. A PgQuery step first looks for an
 * answer that came ahead and otherwise goes through run() and send(). Results carry no name on the
 * wire, so ahead_ lists the keys in sending order and settle() matches answers to them by
 * position, filing them in kept_ or fetched_. send() settles first, since the connection yields
 * results strictly in order. Guarded work inside a read stands behind the savepoint koru2_s, and
 * since_savepoint_ notes the cursors declared after it, true while still read, because a rollback
 * closes them.
 */
#include <fmt/format.h>
#include <libpq-fe.h>

#include "apphost/pg_layer_p.h"
#include "apphost/sql_rewrite.h"

namespace koru2::pg {

// Turns `a = ? AND b = '?'` into `a = $1 AND b = '?'` with a count of 1: a question mark inside
// single or double quotes is text. A doubled quote needs no case of its own, as it closes the
// quoted part and opens it again at once.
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

// Answers stand at the positions of their pieces. A piece that was not queued, or got no result,
// keeps an empty answer, so the vector has the size of `pieces` even when pipeline mode cannot be
// entered.
std::vector<Answer> PgLayer::send(const std::vector<Piece>& pieces) {
  settle();
  std::vector<Answer> answers(pieces.size());
  if (!PQenterPipelineMode(conn_)) return answers;
  ++pipelines_;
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
      case Piece::Kind::Describe:
        queued = PQsendDescribePrepared(conn_, p.name.c_str());
        break;
      case Piece::Kind::RunPrepared: {
        std::vector<const char*> values;
        // A null pointer is how libpq takes an SQL NULL; an empty string stays an empty string.
        // The pointers borrow from the piece's values, which must live until the send call
        // returns.
        for (const auto& v : *p.values) values.push_back(v ? v->c_str() : nullptr);
        queued = PQsendQueryPrepared(conn_, p.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, 0);
        break;
      }
    }
    // Later pieces may depend on this one, so nothing after it is sent; `sent` tells the reading
    // loop how many answers to expect.
    if (!queued) break;
    ++sent;
  }
  const bool synced = PQpipelineSync(conn_) == 1;
  // Each piece's results end with a null; the sync point ends the pipeline.
  std::size_t at = 0;
  // For two pieces the connection yields result, null, result, null, sync: `at` goes from 0 to 2
  // on the nulls, and the sync result ends the loop.
  for (;;) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      // Without a sync point no sync result will come, so the count of nulls has to end the loop.
      // The next test bounds it likewise when the sync was queued but the connection broke.
      if (++at > sent && !synced) break;
      if (at > sent + 1 || PQstatus(conn_) == CONNECTION_BAD) break;
      continue;
    }
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    // The server ends a session with a FATAL error before it closes the connection.
    watch_answer(r);
    // The first result of a piece is its answer and passes to the Answer's ownership; further ones
    // are freed here.
    if (at < sent && !answers[at].result) {
      answers[at].result.reset(r);
    } else {
      PQclear(r);
    }
  }
  // libpq refuses to leave pipeline mode while results are unread, so they are drained between
  // tries. The limit of four keeps a broken connection from looping here forever.
  for (int i = 0; i < 4 && !PQexitPipelineMode(conn_); ++i) {
    while (PGresult* extra = PQgetResult(conn_)) {
      watch_answer(extra);
      PQclear(extra);
    }
  }
  check_in_step();
  return answers;
}

// Sets `failed` to the index of the first piece that failed, or -1. Outside a read, or with
// Guard::None, the pieces go as they are; otherwise a savepoint goes before them, so that a
// failure can be rolled back without losing the read's transaction. `declares` names a cursor the
// pieces open, noted as being read once all of them succeed.
std::vector<Answer> PgLayer::run(const std::vector<Piece>& pieces, int& failed, Guard guard,
                                 const std::string* declares) {
  failed = -1;
  if (!in_read_ || guard == Guard::None) {
    std::vector<Answer> answers = send(pieces);
    for (std::size_t i = 0; i < answers.size() && failed < 0; ++i) {
      if (!answers[i].ok()) failed = static_cast<int>(i);
    }
    // With no savepoint to return to, a failed transaction would refuse all further statements, so
    // the read starts over.
    if (failed >= 0 && in_read_ && PQtransactionStatus(conn_) == PQTRANS_INERROR) restart_view();
    return answers;
  }
  static const std::vector<std::optional<std::string>> none;
  for (int attempt = 0;; ++attempt) {
    // A savepoint before a cursor still read would close it with a rollback: set it anew.
    const bool renew = !savepoint_ || std::any_of(since_savepoint_.begin(), since_savepoint_.end(),
                                                  [](const auto& c) { return c.second; });
    std::vector<Piece> wrapped;
    // The order is release, savepoint, pending closes, pieces. With an old savepoint to renew and
    // one close, closes_at is 2 and first is 3: answer 2 belongs to the close and answer 3 to
    // piece 0.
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
    // The answers before closes_at succeeded, so the new savepoint stands even if a later piece
    // failed, and no cursor has been declared after it yet.
    if (bad >= closes_at && renew) {
      savepoint_ = true;
      since_savepoint_.clear();
    }
    // Closes that ran are done (a rollback does not undo them).
    const std::size_t closed = std::min(bad, first) - std::min(bad, closes_at);
    // With closes_at 2, first 5 and the failure at 4, `closed` is 4 - 2 = 2: the first two closes
    // ran and leave the list. If the savepoint itself failed, both minimums are equal and nothing
    // is dropped.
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
    // The temporary Result frees the answer at once. The savepoint itself survives a rollback to
    // it, so savepoint_ stays true and a second attempt does not set it again.
    Result(PQexec(conn_, "ROLLBACK TO SAVEPOINT koru2_s"));
    // The rollback closed the cursors declared after the savepoint; none of them was still read.
    for (const auto& [cursor, reading] : since_savepoint_) std::erase(closes_, cursor);
    since_savepoint_.clear();
    if (close_failed) {  // a close named a cursor already gone: the statement goes again
      // Dropping the name keeps the second attempt from failing on the same cursor. There is one
      // such retry; a close that fails again is reported below as a failure of piece 0.
      std::erase(closes_, failed_close);
      if (attempt == 0) continue;
    }
    // Still in error means that the rollback did not work, which leaves a restart as the way back
    // to a usable transaction.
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

// Guesses the next parameter sets from the rows the newest readers already hold. With values {7}
// and a column reading 7, 8, 9 from the current row on, the guesses are {8} and {9}. The first
// column that fits is used and the search ends once it gives a guess; `from` then points to its
// reader. It gives at most `most` sets, and none if no column fits.
std::vector<PgLayer::Values> PgLayer::run_ahead(const Values& values, int most, const PgRows** from) const {
  std::vector<Values> out;
  for (auto q = readers_.rbegin(); q != readers_.rend() && out.empty(); ++q) {
    const int at_hand = std::min(most, (*q)->rows_at_hand());
    if (at_hand < 1) continue;
    for (int col = 0; col < (*q)->column_count(); ++col) {
      // A column whose value in the current row is one of the values and changes in the next.
      const std::string_view now = (*q)->text_in_row(0, col);
      // An empty text cannot be told apart as a key, and a column equal in the next row would only
      // repeat the present statement.
      if (now.empty() || (*q)->text_in_row(1, col) == now) continue;
      if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v && *v == now; })) continue;
      for (int ahead = 1; ahead <= at_hand; ++ahead) {
        const std::string_view next = (*q)->text_in_row(ahead, col);
        // Parameters go to libpq as zero-terminated text, so a value with a zero byte would arrive
        // cut short.
        if (next.find('\0') != std::string_view::npos) break;
        Values v = values;
        // All parameters equal to the current value move together; nulls and other values stay.
        for (auto& x : v) {
          if (x && *x == now) x = std::string(next);
        }
        out.push_back(std::move(v));
      }
      *from = *q;
      break;
    }
  }
  return out;
}

// Hands out the answer for these values if it was sent ahead, or null, upon which the caller runs
// the statement itself. An answer is moved out, so it serves once.
Result PgLayer::kept(const std::string& name, const Values& values) {
  if (kept_.empty() && ahead_.empty()) return nullptr;
  const std::string key = kept_key(name, values);
  // The answer may still be on the connection: read up to it. This comes before the view check
  // because settling can restart the view.
  if (ahead_keys_.contains(key)) settle(&key);
  if (kept_view_ != view_ || !in_read_) {
    kept_.clear();
    kept_order_.clear();
    return nullptr;
  }
  const auto it = kept_.find(key);
  if (it == kept_.end()) return nullptr;
  Result rows = std::move(it->second);
  kept_.erase(it);
  return rows;
}

// Returns how many statements were sent, 0 when it is not worthwhile or not possible now. A
// failure among them is undone by a rollback to the savepoint, hence the need for one.
int PgLayer::send_ahead(const std::string& name, const Values& values, int most) {
  // A rollback to the savepoint must close no cursor still read.
  if (!in_read_ || !savepoint_ || session_over_ ||
      std::any_of(since_savepoint_.begin(), since_savepoint_.end(), [](const auto& c) { return c.second; })) {
    return 0;
  }
  if (kept_view_ != view_) {
    kept_.clear();
    kept_order_.clear();
  }
  kept_view_ = view_;
  // While more than half of those sent last time are still ahead of the row being read, none go.
  if (const auto m = marks_.find(name); m != marks_.end()) {
    // With `most` 20 and a mark reaching to row 30, nothing goes at row 15 (15 left, more than
    // 10), while at row 20 (10 left) the next lot may. The reader is looked up in readers_ before
    // it is dereferenced, since the mark may outlive it.
    const Mark& k = m->second;
    if (std::find(readers_.begin(), readers_.end(), k.reader) != readers_.end() && k.reader->batch() == k.batch &&
        k.to - k.reader->row() > most / 2) {
      return 0;
    }
  }
  const PgRows* from = nullptr;
  const std::vector<Values> likely = run_ahead(values, most, &from);
  if (from) marks_.insert_or_assign(name, Mark{from, from->batch(), from->row() + static_cast<int>(likely.size())});
  std::vector<std::pair<std::string, const Values*>> fresh;
  // `fresh` leaves out what is kept or under way and points into `likely`. With `most` 20 and 20
  // likely, 9 fresh ones wait and 10 go; 5 likely go if all 5 are fresh.
  for (const Values& v : likely) {
    std::string key = kept_key(name, v);
    if (!kept_.contains(key) && !ahead_keys_.contains(key)) fresh.emplace_back(std::move(key), &v);
  }
  // Enough for a pipeline, or all that are likely.
  if (fresh.empty() || (fresh.size() < likely.size() && fresh.size() * 2 < static_cast<std::size_t>(most))) return 0;
  return send_pipeline_ahead(name, fresh);
}

// Ends the statements just queued with a sync point, which settle() counts down. If none is
// outstanding, there is nothing to wait for, and settle() drops the queued keys and leaves
// pipeline mode.
void PgLayer::sync_ahead() {
  if (PQpipelineSync(conn_) == 1) {
    ++ahead_syncs_;
    ++pipelines_;
  } else {
    session_over_ = session_over_ || PQstatus(conn_) != CONNECTION_OK;
  }
  if (ahead_syncs_ == 0) settle();
}

int PgLayer::send_pipeline_ahead(const std::string& name, std::vector<std::pair<std::string, const Values*>>& fresh) {
  // Pipeline mode is entered for the first pipeline; later ones join it while it is open.
  if (ahead_syncs_ == 0 && !PQenterPipelineMode(conn_)) return 0;
  int sent = 0;
  for (auto& [key, v] : fresh) {
    std::vector<const char*> params;
    for (const auto& x : *v) params.push_back(x ? x->c_str() : nullptr);
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), params.data(), nullptr, nullptr, 0)) {
      break;
    }
    // The key is copied here before the next line moves it away. Both are recorded after the send
    // succeeded, so that positions in ahead_ match the answers.
    ahead_keys_.emplace(key, 0);
    ahead_.push_back(std::move(key));
    ++sent;
  }
  sync_ahead();
  return sent;
}

// True means the answer is kept, under way or now sent; false means that step() will have to run
// the statement itself.
bool PgLayer::send_one_ahead(const std::string& name, const Values& values) {
  if (!in_read_ || !savepoint_ || session_over_ ||
      std::any_of(since_savepoint_.begin(), since_savepoint_.end(), [](const auto& c) { return c.second; })) {
    return false;
  }
  if (kept_view_ != view_) {
    kept_.clear();
    kept_order_.clear();
  }
  kept_view_ = view_;
  std::string key = kept_key(name, values);
  if (kept_.contains(key) || ahead_keys_.contains(key)) return true;
  std::vector<std::pair<std::string, const Values*>> one{{std::move(key), &values}};
  return send_pipeline_ahead(name, one) == 1;
}

// Reads the answers of what was sent ahead, all of them or up to the key `until`. With A, B, C
// under way and `until` B, it returns after two nulls: A and B leave the lists, C stays, and the
// connection remains in pipeline mode. A failure before that point makes it read to the end, since
// the transaction then has to be rolled back.
void PgLayer::settle(const std::string* until) {
  if (ahead_.empty() && ahead_syncs_ == 0) return;
  // Each statement's answer ends with a null; each pipeline with its sync point.
  std::size_t at = 0;
  bool failed = false;
  int nulls = 0;
  while (ahead_syncs_ > 0) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      // The bound on nulls ends the loop if sync points never come.
      if (PQstatus(conn_) == CONNECTION_BAD || ++nulls > static_cast<int>(ahead_.size()) + 2) break;
      ++at;
      // The answer asked for is in and nothing failed: the later ones are read when needed.
      if (until && !failed && at <= ahead_.size() && ahead_[at - 1] == *until) {
        for (std::size_t i = 0; i < at; ++i) ahead_keys_.erase(ahead_[i]);
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<long>(at));
        return;
      }
      continue;
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      --ahead_syncs_;
      continue;
    }
    watch_answer(r);
    if (at < ahead_.size() && !ahead_[at].empty() && ahead_[at][0] == kFetchKey) {
      // A cursor's next batch: its reader's, unless the FETCH did not run (a failure before it).
      const bool ran = !failed;  // a failed transaction refuses all until the rollback
      // `ran` was taken before this line, so the error of a FETCH that itself failed first still
      // reaches its reader, while those refused after it are freed.
      if (!succeeded(r)) failed = true;
      const auto f = fetched_.find(ahead_[at].substr(1));
      if (ran && f != fetched_.end() && !f->second) {
        f->second.reset(r);
      } else {
        PQclear(r);
      }
      continue;
    }
    if (!succeeded(r)) failed = true;
    // An answer of kBatchRowsAhead rows or more is not kept; kept() then finds nothing and the
    // statement runs in the usual way.
    if (at < ahead_.size() && succeeded(r) && PQntuples(r) < kBatchRowsAhead) {
      // The oldest kept are those the run went past (an employee without a letter).
      while (kept_.size() >= kMostKept && !kept_order_.empty()) {
        // The front key may belong to an answer already handed out; erasing it does nothing and
        // the loop goes on to the next.
        kept_.erase(kept_order_.front());
        kept_order_.pop_front();
      }
      kept_[ahead_[at]].reset(r);
      kept_order_.push_back(ahead_[at]);
      // kept() does not touch the order list, so used keys gather in it until this sweep.
      if (kept_order_.size() > 2 * kMostKept) std::erase_if(kept_order_, [&](const std::string& k) { return !kept_.contains(k); });
    } else {
      PQclear(r);
    }
  }
  ahead_syncs_ = 0;
  for (int i = 0; i < 4 && !PQexitPipelineMode(conn_); ++i) {
    while (PGresult* extra = PQgetResult(conn_)) {
      watch_answer(extra);
      PQclear(extra);
    }
  }
  check_in_step();
  ahead_.clear();
  ahead_keys_.clear();
  if (!failed || !in_read_) return;
  // A failure among them: back to the savepoint, which closes only cursors no longer read.
  Result(PQexec(conn_, "ROLLBACK TO SAVEPOINT koru2_s"));
  for (const auto& [cursor, reading] : since_savepoint_) std::erase(closes_, cursor);
  since_savepoint_.clear();
  if (PQtransactionStatus(conn_) == PQTRANS_INERROR) restart_view();
}

// Sends a cursor's next FETCH without waiting. One per cursor may be outstanding: the entry in
// fetched_ is null until the batch arrives.
bool PgLayer::fetch_ahead(const std::string& cursor, const std::string& fetch) {
  if (!in_read_ || !savepoint_ || session_over_ || fetched_.contains(cursor) ||
      std::any_of(since_savepoint_.begin(), since_savepoint_.end(), [](const auto& c) { return c.second; })) {
    return false;
  }
  if (ahead_syncs_ == 0 && !PQenterPipelineMode(conn_)) return false;
  const bool queued = PQsendQueryParams(conn_, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  if (queued) {
    // The leading kFetchKey lets settle() tell a batch from a statement's answer; the rest is the
    // cursor's name.
    ahead_.push_back(std::string(1, kFetchKey) + cursor);
    fetched_.emplace(cursor, nullptr);
  }
  sync_ahead();
  return queued && fetched_.contains(cursor);
}

// Waits for the batch if needed and passes its ownership on. Null means that no batch was sent
// ahead or that its FETCH did not run, so the caller has to fetch.
Result PgLayer::fetched(const std::string& cursor) {
  if (!fetched_.contains(cursor)) return nullptr;
  const std::string key = std::string(1, kFetchKey) + cursor;
  settle(&key);
  // Looked up anew, since settling may restart the view and change the map.
  const auto it = fetched_.find(cursor);
  if (it == fetched_.end()) return nullptr;
  Result batch = std::move(it->second);
  fetched_.erase(it);
  if (batch) ++batches_ahead_;
  return batch;
}

// Peeks without reading from the connection; the batch stays owned by fetched_, and one still
// under way or failed gives null.
const PGresult* PgLayer::arrived(const std::string& cursor) const {
  const auto it = fetched_.find(cursor);
  if (it == fetched_.end() || !it->second || PQresultStatus(it->second.get()) != PGRES_TUPLES_OK) return nullptr;
  return it->second.get();
}

// The SQL text is the key, so equal texts share one server statement. A failure is not remembered:
// `error` and `code` are set, and the next call tries again under the same number.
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

namespace {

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
  // Day 0 stands for no date and is bound as NULL.
  void bind_date(int index, std::int32_t day) override {
    if (day == 0) {
      set(index, std::nullopt);
    } else {
      set(index, format_iso_date(day));
    }
  }

  // The first call after construction or reset() gets the rows, from an answer sent ahead if the
  // values match; later calls just move on.
  Step step() override {
    if (!name_) return Step::Error;
    if (!ran_) {
      ran_ = true;
      if (Result rows = layer_.kept(*name_, values_)) {  // run ahead with these values
        take(std::move(rows));
        return next_row() ? Step::Row : Step::Done;
      }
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

  // The bound values stay, so the next step() runs the statement again with whatever was not
  // rebound.
  void reset() override {
    ran_ = false;
    take(nullptr);
  }

  // Uses the values bound now; step() finds the answer if they are still the same by then.
  void run_ahead() override {
    if (name_) layer_.send_one_ahead(*name_, values_);
  }

 private:
  void set(int index, std::optional<std::string> value) {
    // Indexes start at 1, so index 1 fills values_[0]; one out of range is ignored.
    if (index >= 1 && static_cast<std::size_t>(index) <= values_.size()) values_[static_cast<std::size_t>(index - 1)] = std::move(value);
  }

  PgLayer& layer_;
  const std::string* name_ = nullptr;
  std::vector<std::optional<std::string>> values_;
  bool ran_ = false;
};

}  // namespace

// A user's statement needs the read open before its query is made; one of our own is prepared at
// once, and ok() tells whether that worked.
std::unique_ptr<Query> PgLayer::prepare(std::string_view sql, StatementKind kind) {
  if (kind == StatementKind::User) {
    begin_read();
    // LIKE reads a char(n) value with its padding: the values as SQLite holds them.
    return make_user_query(*this, like_without_padding(sql));
  }
  return std::make_unique<PgQuery>(*this, sql);
}

}  // namespace koru2::pg
