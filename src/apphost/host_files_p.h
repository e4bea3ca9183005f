#pragma once
// The reference host's files: a host file on a table of the data layer, the trace file, and the
// clock that tells the run its date and time.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/line_file.h"
#include "apphost/sql_data.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {

// Why a connection was lost: the database's own words on it when it gave them (the server's
// on ending the session), else what the statement that met it was told.
std::string lost_reason(const DataLayer& db, const Query& q);

// A host file on a table. Within the run's view rows cannot change, so a fetch by key is
// answered from memory when it can be: from the whole of a reference table (`cached`), or from
// the group of rows the host read last for one value of the first key column (`group`).
class SqlFile : public HostFile {
 public:
  SqlFile(DataLayer& db, const RecordDesc& desc, void* buffer, std::function<void(std::string_view)> log,
          bool cached = false, const KeyGroup* group = nullptr);

  // HostFile.
  int statement(std::string_view sql) override;
  int next() override;
  int fetch() override;
  void clear() override { clear_record(desc_, buffer_); }
  std::int64_t count() override;
  int append() override { return kStatementRefused; }
  // The letter's texts are Windows-1252; the layer's own words, or the database's, UTF-8.
  std::string error_text() const override { return utf8_to_cp1252(error_); }
  std::string file_error_text() const override { return file_error_; }

  // The part of a run made of parts reads some of the rows of the file's statements only.
  void read_part(std::function<PartRole::Rows(const std::function<long long()>&)> rows) { rows_of_ = std::move(rows); }
  // Called at each call into the file (statement, next, fetch).
  void between_calls(std::function<void()> between) { between_ = std::move(between); }
  // Where a statement stopped after its first rows goes: the host's stop dialog, which answers
  // whether the user ends the application.
  void on_stop(std::function<bool(const std::string&)> stop) { on_stop_ = std::move(stop); }

  // Rows read through next(), and fetches found for which the counting test holds, since reset.
  long long rows() const { return rows_; }
  int counted() const { return counted_; }
  void count_found_if(std::function<bool()> test) { count_if_ = std::move(test); }
  void reset_counts() { rows_ = 0; counted_ = 0; }

  // The text of `column` in the rows of the current statement already at hand after the row
  // in the buffer, at most `n` of them (a server's batch; none on SQLite).
  std::vector<std::string> ahead(std::string_view column, int n) const;

  // The run's view has ended: what was read from it is forgotten.
  void view_ended();
  // Ends what a run left: the statement's result and the prepared key statement.
  void reset();

 private:
  int fetch_row();
  // The rows of a statement's result, in the run's view; -1 when they cannot be counted.
  long long count_rows(const std::string& sql);

  int refused(const Query& q);

  // A read the database refuses in the middle of a run (a lock held too long, a damaged file)
  // is not the end of the rows: the run ends with the database's own words.
  // A lost connection ends it the same way, whatever statement met it.
  [[noreturn]] void read_failed(const Query& q) const;

  DataLayer& db_;
  const RecordDesc& desc_;
  void* buffer_;
  std::function<void(std::string_view)> log_;
  std::unique_ptr<Query> result_;
  std::string sql_;  // the statement of result_, Windows-1252
  std::function<bool(const std::string&)> on_stop_;
  Step first_ = Step::Done;  // the first step of result_, taken when the statement was handed
  bool have_first_ = false;
  std::unique_ptr<Query> key_stmt_;
  std::unique_ptr<KeyedTable> cache_;
  const KeyGroup* group_;
  std::vector<const FieldDesc*> map_, key_map_;
  std::string error_, file_error_;
  std::function<bool()> count_if_;
  std::function<PartRole::Rows(const std::function<long long()>&)> rows_of_;
  std::function<void()> between_;
  long long skip_ = 0;  // rows of the result that an earlier part reads
  long long left_ = -1;  // rows of the result this part still reads; -1: all
  long long rows_ = 0;
  int counted_ = 0;
};

// The trace file: one record a line, UTF-8, trailing blanks dropped, a line feed after each.
class TraceFile : public HostFile {
 public:
  TraceFile(RruRecord& rru, std::string path, std::ostream& err, PartRole* part);
  int statement(std::string_view) override { return kStatementRefused; }
  std::string error_text() const override { return utf8_to_cp1252(_("the trace file takes no statements")); }
  std::string file_error_text() const override { return "(RRU)"; }
  int next() override { return kEndOfRows; }
  int fetch() override { return kRecordNotFound; }
  void clear() override { rru_.clear(); }
  std::int64_t count() override { return 0; }
  int append() override;
  void close() { out_.close(); }
  void write(std::string_view line) { out_.append(line); }

 private:
  RruRecord& rru_;
  LineFile out_;
  PartRole* part_;
};

class RealClock : public Clock {
 public:
  explicit RealClock(std::optional<Date> today) : today_(today) {}
  Date today() override;
  Time time_of_day() override;

 private:
  static std::tm local_now();
  static Time time_of_day_value(int h, int m, int s);
  std::optional<Date> today_;
};

}  // namespace koru2
