/*
 * Fills a database with the schema's tables in one write transaction, and uses that to copy every
 * table from one database into another. A target is first opened and checked against its rule;
 * filling then repeats the check inside the transaction, creates the schema if it is absent, runs
 * the caller's writing function and commits. The copy is such a writing function: it reads each
 * source table within one read view and hands the values, field by field, to a bulk writer. A
 * failure on the way rolls the transaction back, and a file made for the target is deleted when
 * the target object goes without a commit.
 */
#include "apphost/database_copy.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "apphost/sql_data.h"
#include "platform/date/day_number.h"
#include "platform/files/stop_request.h"
#include "platform/text/ascii.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace {

namespace fs = std::filesystem;

// Rows between two looks at the listener and at a stop request.
constexpr std::int64_t kRowsBetweenLooks = 1024;

// The number must use up the whole trimmed text: "12" and "+12" pass, while "12a", "1.5", a lone
// "+" and a value beyond 64 bits fail. The plus is taken off first because from_chars does not
// accept one.
bool whole_number(std::string_view text) {
  text = trim_ascii_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Works as whole_number does, but also takes fractions and exponents such as "1e3"; a magnitude
// outside the range of double fails.
bool real_number(std::string_view text) {
  text = trim_ascii_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double d = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Whether the value of column `c` arrives in a field of `f`'s type as it is stored; a value
// the field would read as something else (a date column's text that is no date, a number
// column's text) does not.
bool arrives_whole(Query& rows, int c, const FieldDesc& f) {
  const ColumnType type = rows.column_type(c);
  if (type == ColumnType::Null) return true;
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      return true;
    case FieldType::Date:
      // column_date gives 0 both for no date and for unreadable text, so a 0 from text counts as
      // whole only when that text is blank.
      return type != ColumnType::Text || rows.column_date(c) != 0 || trim_ascii_space(rows.column_text(c)).empty();
    case FieldType::Real:
      return type != ColumnType::Text || real_number(rows.column_text(c));
    default:
      if (type == ColumnType::Real) {
        const double d = rows.column_double(c);
        // A real stored in an integer column passes only if the round trip through an integer
        // keeps it: 3.0 does, 2.5 comes back as 2 and is refused.
        return d == static_cast<double>(static_cast<std::int64_t>(d));
      }
      return type != ColumnType::Text || whole_number(rows.column_text(c));
  }
}

// A table's rows in `from`, or -1 when they cannot be counted.
std::int64_t rows_in(DataLayer& from, const RecordDesc& t) {
  auto q = from.prepare(fmt::format("SELECT count(*) FROM {}", t.label));
  if (!q->ok() || q->step() != Step::Row) return -1;
  return q->column_int(0);
}

}  // namespace

FillTarget::FillTarget(std::unique_ptr<DataLayer> layer, std::string db, TargetRule rule, bool created)
    : layer_(std::move(layer)), db_(std::move(db)), rule_(rule), created_(created) {}

FillTarget::~FillTarget() {
  // Covers a refusal by check() inside open() as well as a failed fill, since both end in this
  // destructor with kept_ still false.
  const bool remove = created_ && !kept_;
  layer_.reset();  // closed before its file goes
  if (remove) {
    std::error_code ec;
    fs::remove(db_, ec);
  }
}

std::unique_ptr<FillTarget> FillTarget::open(const std::string& db, TargetRule rule, std::string& error) {
  bool created = false;
  if (!is_server_uri(db)) {
    std::error_code ec;
    const fs::path file(db);
    const bool existed = fs::exists(file, ec);
    if (existed && !fs::is_regular_file(file, ec)) {
      error = _f("{} exists and is not a regular file; a database is filled only in a new file or an SQLite file",
                 db);
      return nullptr;
    }
    // An existing file of zero length passes, as it holds no database yet. If the size cannot be
    // read, file_size returns the largest value, so the file is refused.
    if (existed && rule == TargetRule::Fresh && fs::file_size(file, ec) > 0) {
      error = _f("{} already exists; the demo database must be a new file", db);
      return nullptr;
    }
    // Settled before the layer is opened, because opening creates the file and a new one could
    // then not be told from an old one.
    created = !existed;
  }
  auto layer = DataLayer::open(db, true, error);
  if (!layer) {
    // No FillTarget exists yet to clean up, so the new file is removed here.
    if (created) {
      std::error_code ec;
      fs::remove(db, ec);
    }
    return nullptr;
  }
  std::unique_ptr<FillTarget> target(new FillTarget(std::move(layer), db, rule, created));
  if (!target->check(error)) return nullptr;
  return target;
}

// Runs twice, on opening and again in the write transaction, since another connection may have
// added rows in between. A database without the schema satisfies either rule.
bool FillTarget::check(std::string& error) {
  if (!layer_->has_schema()) return true;
  if (rule_ == TargetRule::Fresh) {
    error = _f("{} already holds the koru2 schema; the demo needs a database without it", layer_->name());
    return false;
  }
  if (!check_columns(*layer_, error)) return false;
  std::string filled;
  for (const RecordDesc* t : schema_tables()) {
    const std::int64_t n = rows_in(*layer_, *t);
    if (n < 0) {
      error = _f("database {}: the rows of table {} cannot be counted", layer_->name(), t->label);
      return false;
    }
    // The loop goes on after the first filled table so that the message can list them all.
    if (n == 0) continue;
    if (!filled.empty()) filled += ", ";
    // TRANSLATORS: a table of the database and how many rows it holds, as in "EMP (25 rows)".
    filled += _n("{} ({} row)", "{} ({} rows)", static_cast<unsigned long>(n), t->label, n);
  }
  if (filled.empty()) return true;
  // TRANSLATORS: {0} is the database; {1} lists its tables that hold rows, as "EMP (25 rows), VAC (40 rows)".
  error = _f("{0} already holds rows in {1}; only tables without rows are filled, so nothing was written",
             layer_->name(), filled);
  return false;
}

bool FillTarget::fill(const std::function<bool(DataLayer&, std::string&)>& write, std::string& error) {
  const bool server = is_server_uri(db_);
  std::string failure;
  if (!layer_->begin_write(failure)) {
    error = _f("cannot write into {}: {}", layer_->name(), failure);
    return false;
  }
  // Inside the transaction the checks hold until it ends: on a server the tables are locked
  // against other writers first (SQLite's transaction fails should another writer come between).
  if (server && layer_->has_schema()) {
    std::string tables;
    for (const RecordDesc* t : schema_tables()) tables += fmt::format("{}{}", tables.empty() ? "" : ", ", t->label);
    // This mode blocks other writers but lets readers go on, and lasts until the transaction ends.
    // Without the schema there are no tables to lock.
    auto lock = layer_->prepare(fmt::format("LOCK TABLE {} IN SHARE ROW EXCLUSIVE MODE", tables));
    if (!lock->ok() || lock->step() == Step::Error) {
      error = _f("cannot write into {}: {}", layer_->name(), lock->error_text());
      layer_->rollback_write();
      return false;
    }
  }
  if (!check(error)) {
    layer_->rollback_write();
    return false;
  }
  // The order matters: each step runs only if the one before succeeded, so `failure` holds the
  // text of the step that failed. A refused commit is handled like a refused write.
  const bool written = (layer_->has_schema() || layer_->create_schema(failure)) && write(*layer_, failure) &&
                       layer_->commit_write(failure);
  if (!written) {
    layer_->rollback_write();
    error = _f("cannot write into {}: {}; nothing was written", layer_->name(), failure);
    return false;
  }
  kept_ = true;
  // The result is ignored: the rows are already committed, so missing statistics do not make the
  // fill a failure.
  if (server) layer_->prepare("ANALYZE")->step();  // the planner's statistics for the new rows
  return true;
}

bool copy_database(DataLayer& from, DataLayer& to, std::string& error, const CopyListener& listener,
                   CopyCount* count) {
  const std::span<const RecordDesc* const> tables = schema_tables();
  // Every table from one view of the source; the view is ended again when it was begun here.
  const bool own_view = !from.in_read();
  from.begin_read();
  struct EndView {
    DataLayer& db;
    bool own;
    ~EndView() {
      if (own) db.end_read();
    }
  } end_view{from, own_view};

  std::vector<std::int64_t> totals(tables.size(), 0);
  if (listener) {
    // The counts cost a query per table and serve only the listener; a failed count (-1) is shown
    // as 0.
    for (std::size_t i = 0; i < tables.size(); ++i) totals[i] = std::max<std::int64_t>(0, rows_in(from, *tables[i]));
  }
  CopyCount copied;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const RecordDesc* t = tables[i];
    // Read as a user statement: a server hands its rows over in batches instead of all at once.
    auto rows = from.prepare(fmt::format("SELECT * FROM {}", t->label), StatementKind::User);
    if (!rows->ok()) {
      error = _f("cannot read table {}: {}", t->label, rows->error_text());
      return false;
    }
    auto writer = to.write_table(*t, error);
    if (!writer) return false;
    CopyProgress progress{t->label, i + 1, tables.size(), 0, totals[i]};
    // The column of each field, in the order the writer takes them (-1: not in the source).
    std::vector<int> columns;
    Step step;
    while ((step = rows->step()) == Step::Row) {
      // Worked out once, on the first row, by field and not by position: if the source has columns
      // B, A and the fields are A, B, `columns` becomes 1, 0.
      if (columns.empty()) {
        for (const FieldDesc& f : t->fields) {
          int at = -1;
          for (int c = 0; c < rows->column_count() && at < 0; ++c) {
            if (find_field(*t, rows->column_name(c)) == &f) at = c;
          }
          columns.push_back(at);
        }
      }
      for (std::size_t k = 0; k < t->fields.size(); ++k) {
        const FieldDesc& f = t->fields[k];
        const int c = columns[k];
        if (c >= 0 && !arrives_whole(*rows, c, f)) {
          // TRANSLATORS: {0} table, {1} row number, {2} column, {3} the value as stored.
          error = f.type == FieldType::Date
                      ? _f("table {0}, row {1}, column {2}: \"{3}\" is not a date (YYYY-MM-DD)", t->label,
                           progress.rows_done + 1, f.name, rows->column_text(c))
                      : _f("table {0}, row {1}, column {2}: \"{3}\" is not a number", t->label,
                           progress.rows_done + 1, f.name, rows->column_text(c));
          return false;
        }
        // The writer has no call for null, so a null or an absent column goes over as empty text,
        // zero or day 0.
        const bool null = c < 0 || rows->column_type(c) == ColumnType::Null;
        switch (f.type) {
          case FieldType::Cstring:
          case FieldType::String:
            writer->text(null ? std::string_view() : rows->column_text(c));
            break;
          case FieldType::Date:
            writer->date(null ? 0 : rows->column_date(c));
            break;
          case FieldType::Real:
            writer->real(null ? 0.0 : rows->column_double(c));
            break;
          default:
            writer->integer(null ? 0 : rows->column_int(c));
            break;
        }
      }
      writer->end_row();
      // Looks come after rows 1024, 2048 and so on; a shorter table is reported only at its end.
      if (++progress.rows_done % kRowsBetweenLooks == 0) {
        if (stop_asked()) {
          error = _("the copy was stopped");
          return false;
        }
        if (listener) listener(progress);
      }
    }
    if (step == Step::Error) {
      // A stop can also surface as a failed step, when it interrupts the running statement, and is
      // then reported as a stop.
      error = stop_asked() ? std::string(_("the copy was stopped"))
                           : _f("cannot read table {}: {}", t->label, rows->error_text());
      return false;
    }
    if (!writer->finish(error)) return false;
    copied.rows += progress.rows_done;
    ++copied.tables;
    if (listener) {
      // Keeps the final report consistent when the count had failed: 25 rows copied against a
      // total of 0 are reported as 25 of 25.
      progress.rows = std::max(progress.rows, progress.rows_done);
      listener(progress);
    }
  }
  // Set only once every table is through; after a failure the caller's value is unchanged.
  if (count != nullptr) *count = copied;
  return true;
}

// The source is checked completely before the target is opened, so an unusable source does not
// leave a new target file behind.
bool copy_payroll_database(const std::string& from, const std::string& to, const CopyListener& listener,
                           CopyCount& count, std::string& error) {
  auto source = DataLayer::open(from, false, error);
  if (!source) return false;
  if (!source->has_schema()) {
    error = _f("database {} has no koru2 schema: there is nothing to copy", source->name());
    return false;
  }
  if (!check_columns(*source, error)) return false;
  // The copy reads tables as user statements, which the timeout bounds; 0 lets a long table run to
  // its end.
  source->set_statement_timeout(0);
  std::error_code ec;
  // Only two databases of the same kind can be the same one. Servers are compared by their
  // description, files by identity, so "a.db" and "./a.db" match; a target file that does not
  // exist yet compares as different.
  if (is_server_uri(from) == is_server_uri(to) &&
      (is_server_uri(to) ? describe_database(from) == describe_database(to) : fs::equivalent(from, to, ec))) {
    error = _f("{} is the database copied from: a copy needs another database", describe_database(to));
    return false;
  }
  auto target = FillTarget::open(to, TargetRule::EmptyTables, error);
  if (!target) return false;
  return target->fill([&](DataLayer& into, std::string& e) { return copy_database(*source, into, e, listener, &count); },
                      error);
}

}  // namespace koru2
