// The reference host on SQLite: files, routines, settings store, device choice, trace file and
// the console front, for one thread.
#include "apphost/app_host.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>

#include "apphost/console_front.h"
#include "apphost/printing.h"
#include "apphost/sql_data.h"
#include "platform/date/day_number.h"
#include "platform/files/file_service.h"
#include "platform/front/printer.h"
#include "platform/text/cp1252.h"

namespace koru2 {

namespace {

constexpr int kRecordNotFound = 35;
constexpr int kStatementRefused = 90;

// While a file's statement is prepared, only reading is allowed: no writes, no schema change,
// no pragma, no attaching another database.
int read_only_authorizer(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

bool only_blanks(const char* p) {
  for (; p && *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') return false;
  }
  return true;
}

class SqlFile : public HostFile {
 public:
  SqlFile(SqlDb& db, const RecordDesc& desc, void* buffer, std::function<void(std::string_view)> log)
      : db_(db), desc_(desc), buffer_(buffer), log_(std::move(log)) {}

  int statement(std::string_view sql) override {
    log_(sql);
    result_.reset();
    map_.clear();
    error_.clear();
    file_error_.clear();
    db_.begin_read();
    const std::string utf8 = cp1252_to_utf8(sql);
    sqlite3* h = db_.handle();
    sqlite3_set_authorizer(h, read_only_authorizer, nullptr);
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, utf8.c_str(), static_cast<int>(utf8.size()), &s, &tail);
    sqlite3_set_authorizer(h, nullptr, nullptr);
    if (rc != SQLITE_OK || s == nullptr) {
      sqlite3_finalize(s);
      return refuse(s == nullptr && rc == SQLITE_OK ? "empty statement" : sqlite3_errmsg(h),
                    rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    }
    if (!only_blanks(tail)) {
      sqlite3_finalize(s);
      return refuse("only one statement is allowed", SQLITE_MISUSE);
    }
    if (!sqlite3_stmt_readonly(s)) {
      sqlite3_finalize(s);
      return refuse("only reading statements are allowed", SQLITE_READONLY);
    }
    result_.reset(s);
    return 0;
  }
  std::string error_text() const override { return error_; }
  std::string file_error_text() const override { return file_error_; }

  int next() override {
    if (!result_) return 33;
    const int rc = sqlite3_step(result_.get());
    if (rc == SQLITE_ROW) {
      load_row(result_.get(), desc_, buffer_, map_);
      return 0;
    }
    if (rc != SQLITE_DONE) {
      error_ = sqlite3_errmsg(db_.handle());
      file_error_ = fmt::format("({}: {})", desc_.label, sqlite3_errstr(rc));
    }
    result_.reset();
    return 33;
  }

  int fetch() override {
    if (desc_.key.empty()) return kRecordNotFound;
    if (!key_stmt_) {
      std::string where;
      for (auto k : desc_.key) where += fmt::format("{}{} = ?", where.empty() ? "" : " AND ", k);
      std::string error;
      key_stmt_ = prepare(db_.handle(), fmt::format("SELECT * FROM {} WHERE {} LIMIT 1", desc_.label, where), error);
      if (!key_stmt_) return kRecordNotFound;
    }
    db_.begin_read();
    sqlite3_stmt* s = key_stmt_.get();
    sqlite3_reset(s);
    int i = 1;
    for (auto k : desc_.key) bind_field(s, i++, *find_field(desc_, k), buffer_);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) load_row(s, desc_, buffer_, key_map_);
    sqlite3_reset(s);
    return rc == SQLITE_ROW ? 0 : kRecordNotFound;
  }

  void clear() override { clear_record(desc_, buffer_); }

  std::int64_t count() override {
    std::string error;
    db_.begin_read();
    Stmt s = prepare(db_.handle(), fmt::format("SELECT count(*) FROM {}", desc_.label), error);
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(s.get(), 0);
  }

  int append() override { return kStatementRefused; }

  // Ends what a run left: the statement's result and the prepared key statement.
  void reset() {
    result_.reset();
    key_stmt_.reset();
    map_.clear();
    key_map_.clear();
  }

 private:
  int refuse(std::string message, int code) {
    error_ = std::move(message);
    file_error_ = fmt::format("({}: {})", desc_.label, sqlite3_errstr(code));
    return kStatementRefused;
  }

  SqlDb& db_;
  const RecordDesc& desc_;
  void* buffer_;
  std::function<void(std::string_view)> log_;
  Stmt result_;
  Stmt key_stmt_;
  std::vector<const FieldDesc*> map_, key_map_;
  std::string error_, file_error_;
};

// The trace file: one record a line, UTF-8, trailing blanks dropped, a line feed after each.
class TraceFile : public HostFile {
 public:
  TraceFile(RruRecord& rru, std::string path) : rru_(rru), path_(std::move(path)) {}
  int statement(std::string_view) override { return kStatementRefused; }
  std::string error_text() const override { return "the trace file takes no statements"; }
  std::string file_error_text() const override { return "(RRU)"; }
  int next() override { return 33; }
  int fetch() override { return kRecordNotFound; }
  void clear() override { rru_.clear(); }
  std::int64_t count() override { return 0; }
  int append() override {
    if (path_.empty()) return kFileBadName;
    if (const int fault = file_fault(FileOp::Write, path_)) return fault;
    if (!out_.is_open()) {
      out_.open(path_, std::ios::binary | std::ios::app);
      if (!out_) return kFileAccessDenied;
    }
    out_ << cp1252_to_utf8(rru_.LINEA.trimmed()) << '\n';
    out_.flush();
    return out_ ? 0 : kFileWriteFault;
  }
  void close() { out_.close(); }

 private:
  RruRecord& rru_;
  std::string path_;
  std::ofstream out_;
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

class SqliteHost final : public AppHost {
 public:
  SqliteHost(const HostConfig& config, std::unique_ptr<SqlDb> db)
      : config_(config),
        db_(std::move(db)),
        err_(config.err ? *config.err : std::cerr),
        out_(config.out ? *config.out : std::cout),
        in_(config.in ? *config.in : std::cin),
        files_(make_posix_file_service()),
        windows_(err_, config.on_sql_error, messages_),
        previews_(config.preview, in_, out_),
        printing_(make_print_service()),
        clock_(config.today),
        trace_(rru, config.trace_file) {
    auto log = [this](std::string_view label) {
      return [this, label](std::string_view sql) { log_statement(label, sql); };
    };
    files_by_id_[0] = std::make_unique<SqlFile>(*db_, EmpRecord::desc(), &emp, log("EMP"));
    files_by_id_[1] = std::make_unique<SqlFile>(*db_, VacRecord::desc(), &vac, log("VAC"));
    files_by_id_[2] = std::make_unique<SqlFile>(*db_, MlqRecord::desc(), &mlq, log("MLQ"));
    files_by_id_[3] = std::make_unique<SqlFile>(*db_, CptRecord::desc(), &cpt, log("CPT"));
    files_by_id_[4] = std::make_unique<SqlFile>(*db_, DtsRecord::desc(), &dts, log("DTS"));
    files_by_id_[5] = std::make_unique<SqlFile>(*db_, DtxRecord::desc(), &dtx, log("DTX"));
    files_by_id_[6] = std::make_unique<SqlFile>(*db_, DnhRecord::desc(), &dnh, log("DNH"));
    files_by_id_[7] = std::make_unique<SqlFile>(*db_, TnmRecord::desc(), &tnm, log("TNM"));
    files_by_id_[8] = std::make_unique<SqlFile>(*db_, HslRecord::desc(), &hsl, log("HSL"));
    files_by_id_[9] = std::make_unique<SqlFile>(*db_, VsyRecord::desc(), &vsy, log("VSY"));
    files_by_id_[10] = std::make_unique<SqlFile>(*db_, CprRecord::desc(), &cpr, log("CPR"));
    clear_buffers();
    PrinterSettings printer;
    printer.device = utf8_to_cp1252(config.printer.empty() ? default_printer_name() : config.printer);
    current_printer().set(printer);
  }

  ~SqliteHost() override { run_ends(); }

  HostFile& file(FileId id) override {
    if (id == FileId::RRU) return trace_;
    return *files_by_id_[static_cast<std::size_t>(id)];
  }

  void O_GETDEV() override {
    DeviceChoice& d = config_.device;
    if (d.chosen && config_.device_dialog) d.chosen = config_.device_dialog(d);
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
  }

  std::string LEERVSV(std::string_view key, Byte, std::string_view caption, std::string_view type_word,
                      std::string_view default_value) override {
    std::string error;
    Stmt s = prepare(db_->handle(), "SELECT VALOR FROM VSV WHERE CLAVE = ?", error);
    if (s) {
      bind_text(s.get(), 1, key);
      if (sqlite3_step(s.get()) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        return utf8_to_cp1252(t ? t : "");
      }
    }
    // A setting met for the first time is stored with its default, caption and type word.
    // Inside a run's read transaction the write waits until the run has ended.
    pending_settings_.push_back({std::string(key), std::string(default_value), std::string(caption),
                                 std::string(type_word)});
    if (!db_->in_read()) write_pending_settings();
    return std::string(default_value);
  }

  std::string FNSQLFMT(std::string_view value) override {
    const auto nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    std::string out = "'";
    for (char c : value) {
      out += c;
      if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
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
    queue.free();
    Stmt& s = routine_stmt(0, "SELECT * FROM VAC WHERE EMPLEADO = ? AND ESTADO = '1' ORDER BY ANO, CNS");
    if (!s) return;
    bind_text(s.get(), 1, emp.EMPLEADO.trimmed());
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      queue.buffer.clear();
      load_row(s.get(), VacRecord::desc(), &queue.buffer.RECORD, vac_map_);
      queue.add();
    }
    sqlite3_reset(s.get());
  }

  Real O_FACTOR(std::string_view salary_type) override {
    Stmt& s = routine_stmt(1, "SELECT FACTOR FROM FAC WHERE TIPO_SAL = ?");
    if (!s) return 1;
    bind_text(s.get(), 1, rtrim(salary_type));
    const Real factor = sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_double(s.get(), 0) : 1.0;
    sqlite3_reset(s.get());
    return factor;
  }

  Byte O_CNSHSL() override {
    Stmt& s = routine_stmt(2, "SELECT * FROM HSL WHERE EMPLEADO = ? AND FECHA <> '' AND FECHA <= ? "
                              "ORDER BY FECHA DESC LIMIT 1");
    if (!s) return 1;
    bind_text(s.get(), 1, emp.EMPLEADO.trimmed());
    const std::string today = format_iso_date(glo.FECHA);
    sqlite3_bind_text(s.get(), 2, today.data(), static_cast<int>(today.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s.get()) == SQLITE_ROW;
    if (found) load_row(s.get(), HslRecord::desc(), &hsl, hsl_map_);
    sqlite3_reset(s.get());
    return found ? 0 : 1;
  }

  FileService& file_service() override { return *files_; }
  Windows& windows() override { return config_.windows ? *config_.windows : windows_; }
  PreviewFactory& previews() override { return config_.previews ? *config_.previews : previews_; }
  PrintService& print_service() override { return *printing_; }
  Clock& clock() override { return clock_; }

  void run_begins() override {
    ended_ = false;
    failures_.clear();
  }

  void run_ends() override {
    for (auto& f : files_by_id_) {
      if (f) f->reset();
    }
    for (auto& s : routine_stmts_) s.reset();
    db_->end_read();
    write_pending_settings();
    trace_.close();
  }

  void end_application() override { ended_ = true; }
  void report_failure(std::string_view what) override { fail(what); }
  void report_print_failure(std::string_view what) override { fail(what); }

  void load_period_control() override {
    cpr.clear();
    cpr.TIPO_NOM = glo.TIPO_NOM.view();
    cpr.CLASE_NOM = glo.CLASE_NOM.view();
    cpr.ANO = glo.ANO.view();
    cpr.MES = glo.MES.view();
    cpr.PERIODO = glo.PRD.view();
    if (file(FileId::CPR).fetch() != 0) cpr.clear();
    static_cast<SqlFile&>(file(FileId::CPR)).reset();
    db_->end_read();
  }
  bool application_ended() const override { return ended_; }
  const std::vector<std::string>& failures() const override { return failures_; }
  const std::vector<std::string>& messages() const override { return messages_; }

 private:
  struct PendingSetting {
    std::string key, value, caption, type_word;
  };

  void clear_buffers() {
    emp.clear(); vac.clear(); mlq.clear(); cpt.clear(); dts.clear(); dtx.clear(); dnh.clear();
    tnm.clear(); hsl.clear(); vsy.clear(); cpr.clear(); rru.clear();
  }

  void fail(std::string_view what) {
    failures_.emplace_back(what);
    err_ << "koru2: " << what << '\n';
  }

  Stmt& routine_stmt(std::size_t i, std::string_view sql) {
    if (!routine_stmts_[i]) {
      std::string error;
      routine_stmts_[i] = prepare(db_->handle(), sql, error);
      if (!routine_stmts_[i]) fail(fmt::format("data layer: {}", error));
    }
    db_->begin_read();
    return routine_stmts_[i];
  }

  void write_pending_settings() {
    if (pending_settings_.empty()) return;
    std::string error;
    Stmt s = prepare(db_->handle(),
                     "INSERT OR IGNORE INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (?, ?, ?, ?)", error);
    if (!s) {
      fail(fmt::format("cannot store settings: {}", error));
      pending_settings_.clear();
      return;
    }
    for (const PendingSetting& p : pending_settings_) {
      bind_text(s.get(), 1, p.key);
      bind_text(s.get(), 2, p.value);
      bind_text(s.get(), 3, p.caption);
      bind_text(s.get(), 4, p.type_word);
      if (sqlite3_step(s.get()) != SQLITE_DONE) {
        fail(fmt::format("cannot store setting {}: {}", cp1252_to_utf8(p.key), sqlite3_errmsg(db_->handle())));
      }
      sqlite3_reset(s.get());
    }
    pending_settings_.clear();
  }

  void log_statement(std::string_view label, std::string_view sql) {
    if (config_.sql_log.empty()) return;
    std::ofstream log(config_.sql_log, std::ios::binary | std::ios::app);
    log << label << '\t' << cp1252_to_utf8(sql) << '\n';
  }

  HostConfig config_;
  std::unique_ptr<SqlDb> db_;
  std::ostream& err_;
  std::ostream& out_;
  std::istream& in_;
  std::vector<std::string> messages_;
  std::vector<std::string> failures_;
  std::unique_ptr<FileService> files_;
  ConsoleWindows windows_;
  ConsolePreviews previews_;
  std::unique_ptr<PrintService> printing_;
  RealClock clock_;
  TraceFile trace_;
  std::array<std::unique_ptr<SqlFile>, 11> files_by_id_;
  std::array<Stmt, 3> routine_stmts_;
  std::vector<const FieldDesc*> vac_map_, hsl_map_;
  std::vector<PendingSetting> pending_settings_;
  bool ended_ = false;
};

}  // namespace

AppHost::~AppHost() = default;

std::unique_ptr<AppHost> AppHost::open(const HostConfig& config, std::string& error) {
  auto db = SqlDb::open(config.db, false, error);
  if (!db) return nullptr;
  if (!db->has_schema()) {
    error = fmt::format("database {} has no koru2 schema (create it with: koru2 init --db {})", config.db, config.db);
    return nullptr;
  }
  return std::make_unique<SqliteHost>(config, std::move(db));
}

bool create_schema(const std::string& path, std::string& error) {
  auto db = SqlDb::open(path, true, error);
  if (!db) return false;
  std::string sql = "BEGIN;\n";
  for (const RecordDesc* t : schema_tables()) {
    for (const std::string& s : create_statements(*t)) sql += s + ";\n";
  }
  sql += "COMMIT;";
  if (!db->exec(sql, error)) {
    std::string ignored;
    db->exec("ROLLBACK", ignored);
    error = fmt::format("cannot create the schema in {}: {}", path, error);
    return false;
  }
  return true;
}

}  // namespace koru2
