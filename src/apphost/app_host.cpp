// The reference host over a data layer (SQLite or PostgreSQL), wired together: its files on the
// tables, the device choice, the services the run uses, a run's beginning and end and what it
// delivered, and the opening of the host on a database.
#include "apphost/app_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "apphost/output_checks.h"
#include "apphost/sql_host_p.h"
#include "platform/files/file_service.h"
#include "platform/files/stop_request.h"
#include "platform/front/notices.h"
#include "platform/front/printer.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "platform/voice/voice.h"

namespace koru2 {

SqlHost::SqlHost(const HostConfig& config, std::unique_ptr<DataLayer> db)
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

SqlHost::~SqlHost() {
  run_ends();
  if (bound_host() == this) bind_host(nullptr);
  forget_printer(*this);
}

HostFile& SqlHost::file(FileId id) {
  if (id == FileId::RRU) return trace_;
  return *files_by_id_[index_of(id)];
}

void SqlHost::O_GETDEV() {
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

Windows& SqlHost::windows() {
  Windows& own = listening_ ? *listening_ : config_.windows ? *config_.windows : windows_;
  return config_.part ? config_.part->windows(own) : own;
}

void SqlHost::run_begins() {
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

void SqlHost::run_ends() {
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

void SqlHost::report_failure(std::string_view what) {
  if (stop_asked()) {
    failures_.emplace_back(what);
    return;
  }
  fail(what);
}

void SqlHost::report_print_failure(std::string_view what) {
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

void SqlHost::load_period_control() {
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

void SqlHost::add_part_reads(long long settlement_rows, int company_rows) {
  delivery_.settlement_rows += settlement_rows;
  delivery_.company_rows += company_rows;
}

void SqlHost::settle_delivery() {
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

void SqlHost::clear_buffers() {
  emp.clear(); vac.clear(); mlq.clear(); cpt.clear(); dts.clear(); dtx.clear(); dnh.clear();
  tnm.clear(); hsl.clear(); vsy.clear(); cpr.clear(); rru.clear();
}

void SqlHost::fail(std::string_view what) {
  failures_.emplace_back(what);
  err_ << "koru2: " << what << '\n';  // not a message: the name
}

void SqlHost::end_read() {
  db_->end_read();
  for (auto& f : files_by_id_) {
    if (f) f->view_ended();
  }
  factors_.forget();
  vacations_.forget();
  vac_ahead_.rows.forget();
  hsl_ahead_.rows.forget();
}

void SqlHost::log_statement(std::string_view label, std::string_view sql) {
  if (config_.sql_log.empty()) return;
  std::string line = fmt::format("{}\t{}", label, escape_log_text(cp1252_to_utf8(sql)));
  if (config_.part && config_.part->keeps_line(false, line)) return;
  sql_log_.append(line);
}

AppHost::~AppHost() = default;

std::unique_ptr<AppHost> AppHost::open(const HostConfig& config, std::string& error) {
  auto db = DataLayer::open(config.db, false, error, config.busy_timeout);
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
