// A host file on a table: the letter's statements run on the data layer, its rows loaded into
// the record buffer, fetches by key answered from memory where the run's view allows.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "apphost/host_files_p.h"
#include "apphost/sql_rewrite.h"
#include "platform/files/stop_request.h"
#include "platform/profile/stage_timer.h"

namespace koru2 {

std::string lost_reason(const DataLayer& db, const Query& q) {
  std::string why = db.why_connection_lost();
  return why.empty() ? q.error_text() : why;
}

SqlFile::SqlFile(DataLayer& db, const RecordDesc& desc, void* buffer, std::function<void(std::string_view)> log,
                 bool cached, const KeyGroup* group)
    : db_(db), desc_(desc), buffer_(buffer), log_(std::move(log)), group_(group) {
  if (cached) cache_ = std::make_unique<KeyedTable>(desc);
}

int SqlFile::statement(std::string_view sql) {
  throw_if_stop_requested();
  if (between_) between_();
  const profile::StageScope timed(profile::Stage::Data);
  log_(sql);
  result_.reset();
  have_first_ = false;
  sql_.assign(sql);
  map_.clear();
  error_.clear();
  file_error_.clear();
  db_.begin_read();
  skip_ = 0;
  left_ = -1;
  // Rows with equal sort keys in one order on every database and plan: ties by the key.
  const std::string whole = with_whole_order(cp1252_to_utf8(sql), desc_);
  auto q = db_.prepare(whole, StatementKind::User);
  if (!q->ok()) {
    if (db_.connection_lost()) read_failed(*q);
    return refused(*q);
  }
  // The first row is read now: a statement stopped before it (by the statement timeout or
  // an interrupt) is refused like any statement the database does not take.
  first_ = q->step();
  if (first_ == Step::Error && q->stopped()) return refused(*q);
  have_first_ = true;
  result_ = std::move(q);
  if (rows_of_) {
    const PartRole::Rows part = rows_of_([this, &whole] { return count_rows(whole); });
    skip_ = part.first;
    left_ = part.count;
  }
  return 0;
}

int SqlFile::next() {
  throw_if_stop_requested();
  if (between_) between_();
  const profile::StageScope timed(profile::Stage::Data);
  if (!result_) return kEndOfRows;
  if (left_ == 0) {  // the part's rows are read
    result_.reset();
    return kEndOfRows;
  }
  Step step = have_first_ ? first_ : result_->step();
  have_first_ = false;
  for (; step == Step::Row && skip_ > 0; --skip_) step = result_->step();  // an earlier part's rows
  if (step == Step::Row) {
    load_row(*result_, desc_, buffer_, map_);
    ++rows_;
    if (left_ > 0) --left_;
    return 0;
  }
  if (step == Step::Error && result_->stopped() && on_stop_) {
    // Stopped after its first rows (the statement timeout): refused as at its hand-over, so
    // the stop dialog follows; going on, the statement has no more rows.
    std::string message = fmt::format("{} ({}: {})", result_->error_text(), desc_.label, result_->error_code());
    if (desc_.label == std::string_view("EMP")) message += " " + sql_;
    result_.reset();
    return on_stop_(message) ? kEndApplication : kEndOfRows;
  }
  if (step == Step::Error) read_failed(*result_);
  result_.reset();
  return kEndOfRows;
}

int SqlFile::fetch() {
  throw_if_stop_requested();
  if (between_) between_();
  const int r = fetch_row();
  if (r == 0 && count_if_ && count_if_()) ++counted_;
  return r;
}

int SqlFile::fetch_row() {
  const profile::StageScope timed(profile::Stage::Data);
  if (desc_.key.empty()) return kRecordNotFound;
  db_.begin_read();
  const KeyedTable::Answer remembered = cache_  ? cache_->find(db_, buffer_, buffer_)
                                        : group_ ? group_->find(buffer_, buffer_)
                                                 : KeyedTable::Answer::Unavailable;
  if (remembered == KeyedTable::Answer::Found) return 0;
  if (remembered == KeyedTable::Answer::NotFound) return kRecordNotFound;
  if (!key_stmt_) {
    std::string where;
    for (auto k : desc_.key) where += fmt::format("{}{} = ?", where.empty() ? "" : " AND ", k);
    key_stmt_ = db_.prepare(fmt::format("SELECT * FROM {} WHERE {} LIMIT 1", desc_.label, where));
  }
  if (!key_stmt_->ok()) read_failed(*key_stmt_);
  Query& q = *key_stmt_;
  int i = 1;
  for (auto k : desc_.key) bind_field(q, i++, *find_field(desc_, k), buffer_);
  const Step step = q.step();
  if (step == Step::Error) read_failed(q);
  const bool found = step == Step::Row;
  if (found) load_row(q, desc_, buffer_, key_map_);
  q.reset();
  return found ? 0 : kRecordNotFound;
}

std::int64_t SqlFile::count() {
  const profile::StageScope timed(profile::Stage::Data);
  db_.begin_read();
  auto q = db_.prepare(fmt::format("SELECT count(*) FROM {}", desc_.label));
  if (!q->ok()) read_failed(*q);
  const Step step = q->step();
  if (step == Step::Error) read_failed(*q);
  return step == Step::Row ? q->column_int(0) : 0;
}

std::vector<std::string> SqlFile::ahead(std::string_view column, int n) const {
  std::vector<std::string> out;
  if (!result_ || have_first_) return out;
  const FieldDesc* f = find_field(desc_, column);
  int col = -1;
  for (int i = 0; i < result_->column_count() && col < 0; ++i) {
    if (find_field(desc_, result_->column_name(i)) == f) col = i;
  }
  const int at_hand = col < 0 ? 0 : std::min(n, result_->rows_at_hand());
  for (int i = 1; i <= at_hand; ++i) out.emplace_back(result_->text_at_hand(i, col));
  return out;
}

void SqlFile::view_ended() {
  result_.reset();
  have_first_ = false;
  if (cache_) cache_->forget();
}

void SqlFile::reset() {
  view_ended();
  key_stmt_.reset();
  map_.clear();
  key_map_.clear();
}

long long SqlFile::count_rows(const std::string& sql) {
  auto q = db_.prepare("SELECT count(*) FROM (" + sql + "\n) AS koru2_rows", StatementKind::User);
  if (!q->ok() || q->step() != Step::Row) return -1;
  return q->column_int(0);
}

int SqlFile::refused(const Query& q) {
  if (rows_of_) rows_of_([] { return -1LL; });  // a refused statement is not split
  error_ = q.error_text();
  file_error_ = fmt::format("({}: {})", desc_.label, q.error_code());
  return kStatementRefused;
}

void SqlFile::read_failed(const Query& q) const {
  throw std::runtime_error(db_.connection_lost()
                               ? _f("database {}: connection lost: cannot read {}: {}", db_.name(), desc_.label,
                                    lost_reason(db_, q))
                               : _f("database {}: cannot read {}: {}", db_.name(), desc_.label, q.error_text()));
}

}  // namespace koru2
