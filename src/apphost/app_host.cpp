// The reference host over a data layer (SQLite or PostgreSQL): files, routines, settings store,
// device choice, trace file and the console front, for one thread.
#include "apphost/app_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>

#include "apphost/console_front.h"
#include "apphost/listening_windows.h"
#include "apphost/data_layer.h"
#include "apphost/output_checks.h"
#include "apphost/line_file.h"
#include "apphost/printing.h"
#include "apphost/sql_data.h"
#include "apphost/sql_rewrite.h"
#include "content/content.h"
#include "platform/date/day_number.h"
#include "platform/files/file_service.h"
#include "platform/files/stop_request.h"
#include "platform/front/notices.h"
#include "platform/front/printer.h"
#include "platform/profile/stage_timer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

// Why a connection was lost: the database's own words on it when it gave them (the server's
// on ending the session), else what the statement that met it was told.
std::string lost_reason(const DataLayer& db, const Query& q) {
  std::string why = db.why_connection_lost();
  return why.empty() ? q.error_text() : why;
}

// A host file on a table. Within the run's view rows cannot change, so a fetch by key is
// answered from memory when it can be: from the whole of a reference table (`cached`), or from
// the group of rows the host read last for one value of the first key column (`group`).
class SqlFile : public HostFile {
 public:
  SqlFile(DataLayer& db, const RecordDesc& desc, void* buffer, std::function<void(std::string_view)> log,
          bool cached = false, const KeyGroup* group = nullptr)
      : db_(db), desc_(desc), buffer_(buffer), log_(std::move(log)), group_(group) {
    if (cached) cache_ = std::make_unique<KeyedTable>(desc);
  }

  int statement(std::string_view sql) override {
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

  // The part of a run made of parts reads some of the rows of the file's statements only.
  void read_part(std::function<PartRole::Rows(const std::function<long long()>&)> rows) { rows_of_ = std::move(rows); }
  // Called at each call into the file (statement, next, fetch).
  void between_calls(std::function<void()> between) { between_ = std::move(between); }
  // The letter's texts are Windows-1252; the layer's own words, or the database's, UTF-8.
  std::string error_text() const override { return utf8_to_cp1252(error_); }
  std::string file_error_text() const override { return file_error_; }

  int next() override {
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

  // Where a statement stopped after its first rows goes: the host's stop dialog, which answers
  // whether the user ends the application.
  void on_stop(std::function<bool(const std::string&)> stop) { on_stop_ = std::move(stop); }

  int fetch() override {
    throw_if_stop_requested();
    if (between_) between_();
    const int r = fetch_row();
    if (r == 0 && count_if_ && count_if_()) ++counted_;
    return r;
  }

  // Rows read through next(), and fetches found for which the counting test holds, since reset.
  long long rows() const { return rows_; }
  int counted() const { return counted_; }
  void count_found_if(std::function<bool()> test) { count_if_ = std::move(test); }
  void reset_counts() { rows_ = 0; counted_ = 0; }

 private:
  int fetch_row() {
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

 public:
  void clear() override { clear_record(desc_, buffer_); }

  std::int64_t count() override {
    const profile::StageScope timed(profile::Stage::Data);
    db_.begin_read();
    auto q = db_.prepare(fmt::format("SELECT count(*) FROM {}", desc_.label));
    if (!q->ok()) read_failed(*q);
    const Step step = q->step();
    if (step == Step::Error) read_failed(*q);
    return step == Step::Row ? q->column_int(0) : 0;
  }

  int append() override { return kStatementRefused; }

  // The text of `column` in the rows of the current statement already at hand after the row
  // in the buffer, at most `n` of them (a server's batch; none on SQLite).
  std::vector<std::string> ahead(std::string_view column, int n) const {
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

  // The run's view has ended: what was read from it is forgotten.
  void view_ended() {
    result_.reset();
    have_first_ = false;
    if (cache_) cache_->forget();
  }
  // Ends what a run left: the statement's result and the prepared key statement.
  void reset() {
    view_ended();
    key_stmt_.reset();
    map_.clear();
    key_map_.clear();
  }

 private:
  // The rows of a statement's result, in the run's view; -1 when they cannot be counted.
  long long count_rows(const std::string& sql) {
    auto q = db_.prepare("SELECT count(*) FROM (" + sql + "\n) AS koru2_rows", StatementKind::User);
    if (!q->ok() || q->step() != Step::Row) return -1;
    return q->column_int(0);
  }

  int refused(const Query& q) {
    if (rows_of_) rows_of_([] { return -1LL; });  // a refused statement is not split
    error_ = q.error_text();
    file_error_ = fmt::format("({}: {})", desc_.label, q.error_code());
    return kStatementRefused;
  }

  // A read the database refuses in the middle of a run (a lock held too long, a damaged file)
  // is not the end of the rows: the run ends with the database's own words.
  // A lost connection ends it the same way, whatever statement met it.
  [[noreturn]] void read_failed(const Query& q) const {
    throw std::runtime_error(db_.connection_lost()
                                 ? _f("database {}: connection lost: cannot read {}: {}", db_.name(), desc_.label,
                                      lost_reason(db_, q))
                                 : _f("database {}: cannot read {}: {}", db_.name(), desc_.label, q.error_text()));
  }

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
  TraceFile(RruRecord& rru, std::string path, std::ostream& err, PartRole* part)
      : rru_(rru), out_(_("trace file"), std::move(path), err), part_(part) {}
  int statement(std::string_view) override { return kStatementRefused; }
  std::string error_text() const override { return utf8_to_cp1252(_("the trace file takes no statements")); }
  std::string file_error_text() const override { return "(RRU)"; }
  int next() override { return kEndOfRows; }
  int fetch() override { return kRecordNotFound; }
  void clear() override { rru_.clear(); }
  std::int64_t count() override { return 0; }
  int append() override {
    std::string line = cp1252_to_utf8(rru_.LINEA.trimmed());
    if (part_ && part_->keeps_line(true, line)) return 0;
    return out_.append(line);
  }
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
  Date today() override {
    if (today_) return *today_;
    const std::tm t = local_now();
    return day_number(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  }
  Time time_of_day() override {
    const std::tm t = local_now();
    return time_of_day_value(t.tm_hour, t.tm_min, t.tm_sec);
  }

 private:
  static std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
  }
  static Time time_of_day_value(int h, int m, int s) { return koru2::time_of_day(h, m, s); }
  std::optional<Date> today_;
};

class SqlHost final : public AppHost {
 public:
  SqlHost(const HostConfig& config, std::unique_ptr<DataLayer> db)
      : config_(config),
        db_(std::move(db)),
        err_(config.err ? *config.err : std::cerr),
        out_(config.out ? *config.out : std::cout),
        in_(config.in ? *config.in : std::cin),
        files_(std::make_unique<DeliveryFileService>(make_posix_file_service(&err_, config.export_wait))),
        windows_(err_, config.on_sql_error, messages_, config.progress_bar),
        previews_(config.preview, in_, out_),
        printing_(make_print_service()),
        clock_(config.today),
        trace_(rru, config.trace_file, err_, config.part),
        sql_log_(_("statement log"), config.sql_log, err_) {
    auto log = [this](std::string_view label) {
      return [this, label](std::string_view sql) { log_statement(label, sql); };
    };
    // The host's files on tables, in the order of FileId. EMP, VAC and MLQ go to the stop
    // dialog when a statement is stopped after its first rows; the reference tables are read
    // whole and answered from memory.
    enum class Reads { Rows, StopDialog, Whole };
    struct TableFile {
      FileId id;
      const RecordDesc& desc;
      void* buffer;
      Reads reads;
      const KeyGroup* group = nullptr;
    };
    const TableFile table_files[] = {
        {FileId::EMP, record_desc<EmpRecord>(), &emp, Reads::StopDialog},
        {FileId::VAC, record_desc<VacRecord>(), &vac, Reads::StopDialog, &vacations_},
        {FileId::MLQ, record_desc<MlqRecord>(), &mlq, Reads::StopDialog},
        {FileId::CPT, record_desc<CptRecord>(), &cpt, Reads::Whole},
        {FileId::DTS, record_desc<DtsRecord>(), &dts, Reads::Whole},
        {FileId::DTX, record_desc<DtxRecord>(), &dtx, Reads::Whole},
        {FileId::DNH, record_desc<DnhRecord>(), &dnh, Reads::Whole},
        {FileId::TNM, record_desc<TnmRecord>(), &tnm, Reads::Whole},
        {FileId::HSL, record_desc<HslRecord>(), &hsl, Reads::Rows},
        {FileId::VSY, record_desc<VsyRecord>(), &vsy, Reads::Rows},
        {FileId::CPR, record_desc<CprRecord>(), &cpr, Reads::Rows},
    };
    static_assert(std::size(table_files) == kTableFiles);
    for (std::size_t i = 0; i < kTableFiles; ++i) {
      const TableFile& t = table_files[i];
      if (index_of(t.id) != i) throw std::logic_error("the host's file table is not in the order of FileId");
      auto& file = files_by_id_[i];
      file = std::make_unique<SqlFile>(*db_, t.desc, t.buffer, log(t.desc.label), t.reads == Reads::Whole, t.group);
      if (t.reads == Reads::StopDialog) {
        file->on_stop([this](const std::string& message) {
          return windows().stop_dialog(message) == StopAnswer::EndApplication;
        });
      }
    }
    if (PartRole* part = config.part) {
      sql_file(FileId::EMP).read_part([part](const std::function<long long()>& count) { return part->employee_rows(count); });
      for (auto& f : files_by_id_) f->between_calls([part] { part->between_calls(); });
    }
    // The company data of a division is a DTS record of the company table.
    sql_file(FileId::DTS).count_found_if([this] {
      return !glo.TRCINDICECIA.blank() && dts.TABLA.trimmed() == glo.TRCINDICECIA.trimmed();
    });
    if (config.progress)
      listening_ = std::make_unique<ListeningWindows>(config.windows ? *config.windows : windows_, config.progress);
    clear_buffers();
    PrinterSettings printer;
    printer.device = utf8_to_cp1252(config.printer.empty() ? default_printer_name() : config.printer);
    printer_of(*this).set(printer);
  }

  ~SqlHost() override {
    run_ends();
    if (bound_host() == this) bind_host(nullptr);
    forget_printer(*this);
  }

  HostFile& file(FileId id) override {
    if (id == FileId::RRU) return trace_;
    return *files_by_id_[index_of(id)];
  }

  void O_GETDEV() override {
    DeviceChoice& d = config_.device;
    if (d.chosen && config_.device_dialog) {
      d.chosen = config_.device_dialog(d);
      // The dialog's choice is checked as the command line's is: a choice that cannot be
      // delivered (a missing folder, a name the field cannot hold, the database) is said in a
      // box and the dialog comes again, until the user gives one that can or cancels.
      const std::vector<KeptFile> keep = run_files(config_.db, config_.trace_file, config_.sql_log);
      std::string refused;
      // Said in the dialog's terms: its fields' labels, not the command line's options.
      while (d.chosen && !check_device_choice(d, keep, refused, false, dialog_fields())) {
        windows().message_box(utf8_to_cp1252(refused), "", Icon::Error);
        d.chosen = config_.device_dialog(d);
      }
    }
    dvc.PROCESO = d.chosen ? std::string_view("Impresion") : std::string_view();
    if (!d.chosen) return;
    dvc.DESTINO = utf8_to_cp1252(d.destination);
    dvc.GENPRINT = utf8_to_cp1252(d.driver);
    dvc.TMPFILE = utf8_to_cp1252(d.output);
    dvc.NCOPIAS = static_cast<Short>(d.copies);
    dvc.SLCFONT = d.replace_font ? 1 : 0;
    dvc.TYPEFACE = utf8_to_cp1252(d.typeface);
    dvc.FONTSIZE = d.font_size;
    dvc.FONTCOLOR = d.font_color;
    dvc.FONTSTYLE = d.font_style;
    dvc.LANDSCAPE = d.landscape ? 1 : 0;
    printing_->set_archival(d.archival);
    printing_->set_split(d.split);
    const std::string prefix = cp1252_to_utf8(dvc.TMPFILE.trimmed());
    files_->begin(dvc.TMPFILE.trimmed(),
                  config_.lasting_name ? utf8_to_cp1252(config_.lasting_name(prefix)) : std::string());
    // A later part of a run made of parts hands its pages to the first, which exports them.
    delivery_.exporting = parse_destination(dvc.DESTINO.view(), WordReading::Letter) == Destination::Export &&
                          (!config_.part || config_.part->first());
  }

  std::string LEERVSV(std::string_view key, Byte, std::string_view caption, std::string_view type_word,
                      std::string_view default_value) override {
    const profile::StageScope timed(profile::Stage::Data);
    Query* s = routine_stmt(Routine::Setting, "SELECT VALOR FROM VSV WHERE CLAVE = ?", false);
    if (s) {
      bind_text(*s, 1, key);
      const Step step = s->step();
      if (step == Step::Error) {
        throw std::runtime_error(_f("database {}: cannot read the setting {}: {}", db_->name(),
                                             cp1252_to_utf8(key), s->error_text()));
      }
      const bool found = step == Step::Row;
      std::string value = found ? utf8_to_cp1252(s->column_text(0)) : std::string();
      s->reset();
      if (found) return value;
    }
    // A setting met for the first time is stored with its default, caption and type word.
    // Inside a run's read transaction the write waits until the run has ended.
    pending_settings_.push_back({std::string(key), std::string(default_value), std::string(caption),
                                 std::string(type_word)});
    if (!db_->in_read()) write_pending_settings();
    return std::string(default_value);
  }

  std::string FNSQLFMT(std::string_view value) override {
    auto quoted = [](std::string_view v) {
      std::string out = "'";
      for (char c : v) {
        out += c;
        if (c == '\'') out += '\'';
      }
      out += '\'';
      return out;
    };
    if (value.find('\0') == std::string_view::npos) return quoted(value);
    // A value with a zero byte must select its own rows, never those of the text before the
    // zero: on SQLite its pieces joined by char(0) read back as exactly the value; a server's
    // text cannot hold a zero byte, so there it is NULL, which equals nothing.
    if (is_server_uri(config_.db)) return "NULL";
    std::string out = "(";
    for (std::size_t start = 0;;) {
      const std::size_t nul = value.find('\0', start);
      out += quoted(value.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
      if (nul == std::string_view::npos) break;
      out += " || char(0) || ";
      start = nul + 1;
    }
    return out + ")";
  }

  Byte O_TRAEDST_DTX(std::string_view origin, std::string_view code, std::string_view table) override {
    dts.clear();
    dts.TABLA = table;
    dts.CODIGO = code;
    if (file(FileId::DTS).fetch() == 0) return 1;
    dtx.clear();
    dtx.ORIGEN = origin;
    dtx.TABLA = table;
    dtx.CODIGO = code;
    if (file(FileId::DTX).fetch() != 0) dtx.clear();
    return 2;
  }

  void O_VACACI(Queue<GloqvacEntry>& queue) override {
    const profile::StageScope timed(profile::Stage::Data);
    queue.free();
    // All of the employee's records are read: the open ones fill the queue, and the balance's
    // fetches by key that follow are answered from the rest.
    const std::string employee = cp1252_to_utf8(emp.EMPLEADO.trimmed());
    std::unique_ptr<Query> stored = read_ahead(vac_ahead_, employee, [&](const std::string& in_list) {
      return fmt::format("SELECT * FROM VAC WHERE EMPLEADO IN ({}) ORDER BY EMPLEADO, ANO, CNS", in_list);
    });
    Query* s = stored ? stored.get() : routine_stmt(Routine::Vacations, "SELECT * FROM VAC WHERE EMPLEADO = ? ORDER BY ANO, CNS");
    if (!s) return;
    s->bind_text(1, employee);
    if (!vacations_.load(*s, employee, "ESTADO", "1")) check_connection(*s);
    s->reset();
    for (const void* row : vacations_.chosen()) {
      queue.buffer.clear();
      std::memcpy(static_cast<void*>(&queue.buffer.RECORD), row, sizeof(VacRecord));
      queue.add();
    }
  }

  Real O_FACTOR(std::string_view salary_type) override {
    const profile::StageScope timed(profile::Stage::Data);
    db_->begin_read();
    FacRecord probe;
    probe.clear();
    probe.TIPO_SAL = rtrim(salary_type);
    FacRecord row;
    switch (factors_.find(*db_, &probe, &row)) {
      case KeyedTable::Answer::Found: return row.FACTOR;
      case KeyedTable::Answer::NotFound: return 1;
      case KeyedTable::Answer::Unavailable: break;
    }
    Query* s = routine_stmt(Routine::Factor, "SELECT FACTOR FROM FAC WHERE TIPO_SAL = ?");
    if (!s) return 1;
    bind_text(*s, 1, rtrim(salary_type));
    const Step step = s->step();
    if (step == Step::Error) check_connection(*s);
    const Real factor = step == Step::Row ? s->column_double(0) : 1.0;
    s->reset();
    return factor;
  }

  Byte O_CNSHSL() override {
    const profile::StageScope timed(profile::Stage::Data);
    // Read ahead: every record up to the date, the latest first; the first is the one.
    if (hsl_ahead_.date != glo.FECHA) hsl_ahead_.rows.forget();
    hsl_ahead_.date = glo.FECHA;
    std::unique_ptr<Query> stored =
        read_ahead(hsl_ahead_, cp1252_to_utf8(emp.EMPLEADO.trimmed()), [&](const std::string& in_list) {
          return fmt::format("SELECT * FROM HSL WHERE EMPLEADO IN ({}) AND {} AND FECHA <= ? ORDER BY EMPLEADO, FECHA DESC",
                             in_list, db_->date_is_set("FECHA"));
        });
    Query* s = stored ? stored.get()
                      : routine_stmt(Routine::SalaryHistory, fmt::format("SELECT * FROM HSL WHERE EMPLEADO = ? AND {} AND FECHA <= ? "
                                                    "ORDER BY FECHA DESC LIMIT 1", db_->date_is_set("FECHA")));
    if (!s) return 1;
    bind_text(*s, 1, emp.EMPLEADO.trimmed());
    s->bind_date(2, glo.FECHA);
    const Step step = s->step();
    if (step == Step::Error) check_connection(*s);
    const bool found = step == Step::Row;
    if (found) load_row(*s, record_desc<HslRecord>(), &hsl, hsl_map_);
    s->reset();
    return found ? 0 : 1;
  }

  FileService& file_service() override { return *files_; }
  Windows& windows() override {
    Windows& own = listening_ ? *listening_ : config_.windows ? *config_.windows : windows_;
    return config_.part ? config_.part->windows(own) : own;
  }
  PreviewFactory& previews() override { return config_.previews ? *config_.previews : previews_; }
  PrintService& print_service() override { return *printing_; }
  Clock& clock() override { return clock_; }

  void run_begins() override {
    // The platform's remarks during the run (a logo that cannot be shown) go to standard error.
    if (PartRole* part = config_.part) {
      set_notice_sink([part](std::string_view line) { part->notice(line); });
    } else {
      set_notice_sink([this](std::string_view line) { err_ << "koru2: " << line << '\n'; });  // not a message
    }
    ended_ = false;
    failures_.clear();
    delivery_ = {};
    settled_ = false;
    files_->begin("");
    for (auto& f : files_by_id_) f->reset_counts();
  }

  void run_ends() override {
    set_notice_sink({});
    settle_delivery();
    for (auto& f : files_by_id_) {
      if (f) f->reset();
    }
    for (auto& s : routine_stmts_) s.reset();
    end_read();
    write_pending_settings();
    if (config_.part) {
      config_.part->run_ending([this](bool trace, std::string_view line) {
        if (trace) {
          trace_.write(line);
        } else {
          sql_log_.append(line);
        }
      });
    }
    trace_.close();
    sql_log_.close();
  }

  void end_application() override { ended_ = true; }
  // A run stopped by a signal ends as a failure; the program says so in its own line.
  void report_failure(std::string_view what) override {
    if (stop_asked()) {
      failures_.emplace_back(what);
      return;
    }
    fail(what);
  }
  void remove_stopped_export() override { files_->remove_written(); }
  // One line a failure: a print of one PDF a letter says each letter that failed on a line.
  void report_print_failure(std::string_view what) override {
    delivery_.print_failed = true;
    for (std::size_t at = 0; at <= what.size();) {
      const std::size_t end = std::min(what.find('\n', at), what.size());
      const std::string_view line = what.substr(at, end - at);
      at = end + 1;
      if (line.empty() && !what.empty()) continue;
      delivery_.failures.emplace_back(line);
      if (stop_asked()) {  // a print stopped by a signal or the caller: the program says so itself
        failures_.emplace_back(line);
        continue;
      }
      fail(line);
    }
  }

  void load_period_control() override {
    cpr.clear();
    cpr.TIPO_NOM = glo.TIPO_NOM.view();
    cpr.CLASE_NOM = glo.CLASE_NOM.view();
    cpr.ANO = glo.ANO.view();
    cpr.MES = glo.MES.view();
    cpr.PERIODO = glo.PRD.view();
    if (file(FileId::CPR).fetch() != 0) cpr.clear();
    static_cast<SqlFile&>(file(FileId::CPR)).reset();
    end_read();
  }
  bool application_ended() const override { return ended_; }
  const std::vector<std::string>& failures() const override { return failures_; }
  const std::vector<std::string>& messages() const override { return messages_; }
  const DeliveryReport& delivery() const override { return delivery_; }
  const DeviceChoice& device_choice() const override { return config_.device; }

  void store_letter_settings() override {
    quiet_settings_ = true;
    for (const LetterSetting& s : letter_settings()) LEERVSV(s.key, s.switch_byte, s.caption, s.type_word, s.default_value);
    write_pending_settings();
    quiet_settings_ = false;
  }

  bool share_view(std::string& token, std::string& error) override { return db_->share_view(token, error); }
  bool join_view(const std::string& token, std::string& error) override { return db_->join_view(token, error); }
  void add_part_reads(long long settlement_rows, int company_rows) override {
    delivery_.settlement_rows += settlement_rows;
    delivery_.company_rows += company_rows;
  }

 private:
  // The files on tables are every file but the trace file, which is the last of FileId.
  static constexpr std::size_t kTableFiles = static_cast<std::size_t>(FileId::RRU);
  static constexpr std::size_t index_of(FileId id) { return static_cast<std::size_t>(id); }
  SqlFile& sql_file(FileId id) { return *files_by_id_[index_of(id)]; }

  // The routines' statements, each prepared once for the run.
  enum class Routine : std::size_t {
    Vacations,           // O_VACACI: an employee's vacation records
    Factor,              // O_FACTOR: the factor of a salary type
    SalaryHistory,       // O_CNSHSL: an employee's salary records up to the date
    Setting,             // LEERVSV: a stored setting
    VacationsAhead,      // O_VACACI, read ahead for the employees after
    SalaryHistoryAhead,  // O_CNSHSL, read ahead for the employees after
    Count
  };

  // After a run: what the export and the print really wrote, and the export's failures, which
  // the module does not report, on standard error. Once per run (run_ends is also the
  // destructor's).
  void settle_delivery() {
    if (settled_) return;
    settled_ = true;
    delivery_.settlement_rows = sql_file(FileId::MLQ).rows();
    delivery_.company_rows = sql_file(FileId::DTS).counted();
    delivery_.printed = last_run.printed;
    if (last_run.printed) delivery_.print = printing_->receipt();
    if (!delivery_.exporting || GLOBALRESPONSE != 1) return;
    delivery_.exported = files_->result();
    const ExportResult& e = delivery_.exported;
    std::vector<std::string> lines;
    if (const int missing = last_run.pages - e.attempted; missing > 0 && !e.locked_out) {
      lines.push_back(_n("export: {} of {} page not exported: their page pictures could not be written",
                         "export: {} of {} pages not exported: their page pictures could not be written",
                         static_cast<unsigned long>(last_run.pages), missing, last_run.pages));
    }
    // A full disk fails every copy alike: the first one names the cause, a count the rest.
    const std::size_t copy_failures = e.copy_failures.size();
    for (std::size_t i = 0; i < e.failures.size(); ++i) {
      const bool is_copy = std::find(e.copy_failures.begin(), e.copy_failures.end(), i) != e.copy_failures.end();
      if (is_copy && i != e.copy_failures.front()) continue;
      lines.push_back(e.failures[i]);
      if (is_copy && copy_failures > 1) {
        lines.push_back(_n("export: {} more page file could not be written", "export: {} more page files could not be written",
                           copy_failures - 1, copy_failures - 1));
      }
    }
    if (!e.written.empty() && !e.index_written && e.failures.size() == static_cast<std::size_t>(copy_failures)) {
      lines.push_back(_f("export: the index file {} was not written", cp1252_to_utf8(e.index)));
    }
    for (const std::string& line : lines) {
      delivery_.failures.push_back(line);
      fail(line);
    }
  }

  struct PendingSetting {
    std::string key, value, caption, type_word;
  };

  void clear_buffers() {
    emp.clear(); vac.clear(); mlq.clear(); cpt.clear(); dts.clear(); dtx.clear(); dnh.clear();
    tnm.clear(); hsl.clear(); vsy.clear(); cpr.clear(); rru.clear();
  }

  void fail(std::string_view what) {
    failures_.emplace_back(what);
    err_ << "koru2: " << what << '\n';  // not a message: the name
  }

  // A routine's statement, prepared once; inside the run's view unless `in_view` is false.
  Query* routine_stmt(Routine routine, const std::string& sql, bool in_view = true) {
    std::unique_ptr<Query>& stmt = routine_stmts_[static_cast<std::size_t>(routine)];
    if (!stmt) {
      stmt = db_->prepare(sql);
      if (!stmt->ok()) {
        check_connection(*stmt);
        fail(_f("data layer: {}", stmt->error_text()));
      }
    }
    if (in_view) db_->begin_read();
    return stmt->ok() ? stmt.get() : nullptr;
  }

  // Rows of a routine's per-employee statement read ahead, and the statement that reads them.
  struct ReadAhead {
    Routine statement;
    StoredRows rows;
    std::int32_t date = 0;  // the date bound after the employees, where there is one
  };
  static constexpr int kReadAhead = 100;  // employees a statement reads ahead for

  // Where each statement costs a round trip, the rows of a routine's per-employee statement
  // come from rows read ahead: on a miss, one statement reads them for `employee` and the
  // employees after it that the employee statement has already delivered, with `kReadAhead`
  // placeholders in the list `sql_for` is given (then the date, when `a.date` is set). Null
  // when the routine's own statement must answer (SQLite, or a key not read ahead).
  std::unique_ptr<Query> read_ahead(ReadAhead& a, const std::string& employee,
                                    const std::function<std::string(const std::string&)>& sql_for) {
    if (!db_->statements_cost_round_trips() || employee.find('\0') != std::string::npos) return nullptr;
    db_->begin_read();
    if (!a.rows.holds(employee)) {
      std::vector<std::string> keys{employee};
      for (std::string& next : sql_file(FileId::EMP).ahead("EMPLEADO", kReadAhead - 1)) {
        const std::string_view key = rtrim(next);
        if (!key.empty() && key.find('\0') == std::string_view::npos &&
            std::find(keys.begin(), keys.end(), key) == keys.end()) {
          keys.emplace_back(key);
        }
      }
      std::string in_list;
      for (int i = 0; i < kReadAhead; ++i) in_list += i ? ", ?" : "?";
      Query* s = routine_stmt(a.statement, sql_for(in_list));
      if (!s) return nullptr;
      bind_keys(*s, keys, a.date);
      const bool read = a.rows.read(*s, "EMPLEADO", keys);
      s->reset();
      if (!read) {
        check_connection(*s);
        return nullptr;
      }
      // The statement of the next employees, as the miss after these will ask it (its first
      // employee the one after the last read here, with those at hand after it), may run now.
      std::vector<std::string> later;
      const std::vector<std::string> at_hand = sql_file(FileId::EMP).ahead("EMPLEADO", 2 * kReadAhead - 1);
      for (std::size_t i = static_cast<std::size_t>(kReadAhead - 1); i < at_hand.size(); ++i) {
        const std::string_view key = rtrim(at_hand[i]);
        if (key.empty() || key.find('\0') != std::string_view::npos) continue;
        if (std::find(later.begin(), later.end(), key) == later.end()) later.emplace_back(key);
      }
      if (later.size() > 1 && keys.size() == static_cast<std::size_t>(kReadAhead)) {
        bind_keys(*s, later, a.date);
        s->run_ahead();
        s->reset();
      }
    }
    return a.rows.rows_of(employee);
  }

  // The employees' codes of a read-ahead statement, the last repeated to fill its list, then
  // the date where there is one.
  static void bind_keys(Query& s, const std::vector<std::string>& keys, std::int32_t date) {
    for (int i = 0; i < kReadAhead; ++i) {
      s.bind_text(i + 1, keys[std::min<std::size_t>(static_cast<std::size_t>(i), keys.size() - 1)]);
    }
    if (date) s.bind_date(kReadAhead + 1, date);
  }

  // A routine's read that met a lost connection ends the run, as a file's read does.
  void check_connection(const Query& q) const {
    if (db_->connection_lost()) {
      throw std::runtime_error(_f("database {}: connection lost: {}", db_->name(), lost_reason(*db_, q)));
    }
  }

  // Ends the run's view and what was read from it.
  void end_read() {
    db_->end_read();
    for (auto& f : files_by_id_) {
      if (f) f->view_ended();
    }
    factors_.forget();
    vacations_.forget();
    vac_ahead_.rows.forget();
    hsl_ahead_.rows.forget();
  }

  void write_pending_settings() {
    if (pending_settings_.empty()) return;
    // Without a connection the run has already said so; the settings are stored by a later run.
    if (db_->connection_lost()) {
      pending_settings_.clear();
      return;
    }
    auto s = db_->prepare("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (?, ?, ?, ?) "
                          "ON CONFLICT (CLAVE) DO NOTHING");
    if (!s->ok()) {
      if (!quiet_settings_) fail(_f("cannot store settings: {}", s->error_text()));
      pending_settings_.clear();
      return;
    }
    // Each value as the settings record holds it: cut to its field.
    const RecordDesc& vsv = record_desc<VsvRecord>();
    auto cut = [&](std::string_view field, const std::string& value) {
      return std::string_view(value).substr(0, text_capacity(*find_field(vsv, field)));
    };
    // A database that refuses one write refuses the others alike: one line names them all.
    for (std::size_t i = 0; i < pending_settings_.size(); ++i) {
      const PendingSetting& p = pending_settings_[i];
      bind_text(*s, 1, cut("CLAVE", p.key));
      bind_text(*s, 2, cut("VALOR", p.value));
      bind_text(*s, 3, cut("DESCRIPCION", p.caption));
      bind_text(*s, 4, cut("TIPO", p.type_word));
      const bool stored = s->step() != Step::Error;
      s->reset();
      if (!stored && quiet_settings_) break;
      if (!stored) {
        std::string keys;
        for (std::size_t j = i; j < pending_settings_.size(); ++j) {
          keys += fmt::format("{}{}", keys.empty() ? "" : ", ", cp1252_to_utf8(pending_settings_[j].key));
        }
        fail(_n("cannot store the setting {}: {}", "cannot store the settings {}: {}", pending_settings_.size() - i, keys,
                s->error_text()));
        break;
      }
    }
    pending_settings_.clear();
  }

  void log_statement(std::string_view label, std::string_view sql) {
    if (config_.sql_log.empty()) return;
    std::string line = fmt::format("{}\t{}", label, escape_log_text(cp1252_to_utf8(sql)));
    if (config_.part && config_.part->keeps_line(false, line)) return;
    sql_log_.append(line);
  }

  HostConfig config_;
  std::unique_ptr<DataLayer> db_;
  std::ostream& err_;
  std::ostream& out_;
  std::istream& in_;
  std::vector<std::string> messages_;
  std::vector<std::string> failures_;
  std::unique_ptr<DeliveryFileService> files_;
  ConsoleWindows windows_;
  ConsolePreviews previews_;
  // The front's windows, telling the caller how the run goes on (when it asked to be told).
  std::unique_ptr<ListeningWindows> listening_;
  std::unique_ptr<HostPrintService> printing_;
  DeliveryReport delivery_;
  bool settled_ = true;
  RealClock clock_;
  TraceFile trace_;
  LineFile sql_log_;
  std::array<std::unique_ptr<SqlFile>, kTableFiles> files_by_id_;
  std::array<std::unique_ptr<Query>, static_cast<std::size_t>(Routine::Count)> routine_stmts_;
  ReadAhead vac_ahead_{Routine::VacationsAhead, {}, 0};
  ReadAhead hsl_ahead_{Routine::SalaryHistoryAhead, {}, 0};
  KeyedTable factors_{record_desc<FacRecord>()};
  KeyGroup vacations_{record_desc<VacRecord>()};  // the employee's records O_VACACI read last
  std::vector<const FieldDesc*> hsl_map_;
  std::vector<PendingSetting> pending_settings_;
  bool quiet_settings_ = false;  // a store that fails is said by the run, not here
  bool ended_ = false;
};

}  // namespace

AppHost::~AppHost() = default;

std::unique_ptr<AppHost> AppHost::open(const HostConfig& config, std::string& error) {
  auto db = DataLayer::open(config.db, false, error);
  if (!db) return nullptr;
  if (!db->has_schema()) {
    error = is_server_uri(config.db)
                ? _f("database {} has no koru2 schema (create it with koru2 init on the same --db)", db->name())
                : _f("database {} has no koru2 schema (create it with: koru2 init --db {})", config.db, config.db);
    return nullptr;
  }
  if (!check_columns(*db, error)) return nullptr;
  db->set_statement_timeout(config.statement_timeout);
  return std::make_unique<SqlHost>(config, std::move(db));
}

bool create_schema(const std::string& db, std::string& error) {
  auto layer = DataLayer::open(db, true, error);
  if (!layer) return false;
  if (is_server_uri(db) && layer->has_schema()) {
    error = _f("{} already holds the koru2 schema", layer->name());
    return false;
  }
  if (!layer->create_schema(error)) {
    error = _f("cannot create the schema in {}: {}", layer->name(), error);
    return false;
  }
  return true;
}

}  // namespace koru2
