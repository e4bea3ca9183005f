#pragma once
// The reference host over a data layer, shared by its wiring (app_host.cpp: the files, the
// device choice, a run's beginning and end and what it delivered) and its routines
// (host_routines.cpp: the letter's reads beyond its files, and the settings store); its files
// are in host_files_p.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apphost/app_host.h"
#include "apphost/console_front.h"
#include "apphost/data_layer.h"
#include "apphost/host_files_p.h"
#include "apphost/line_file.h"
#include "apphost/listening_windows.h"
#include "apphost/printing.h"
#include "apphost/sql_data.h"

namespace koru2 {

// The host AppHost::open makes. Its members are defined in app_host.cpp (the wiring) and
// host_routines.cpp (the routines and the settings store).
class SqlHost final : public AppHost {
 public:
  SqlHost(const HostConfig& config, std::unique_ptr<DataLayer> db);
  ~SqlHost() override;

  // The files and services the run uses, the device choice, a run's beginning and end.
  HostFile& file(FileId id) override;
  FileService& file_service() override { return *files_; }
  Windows& windows() override;
  PreviewFactory& previews() override { return config_.previews ? *config_.previews : previews_; }
  PrintService& print_service() override { return *printing_; }
  Clock& clock() override { return clock_; }
  void O_GETDEV() override;
  void run_begins() override;
  void run_ends() override;
  void end_application() override { ended_ = true; }
  // A run stopped by a signal ends as a failure; the program says so in its own line.
  void report_failure(std::string_view what) override;
  void remove_stopped_export() override { files_->remove_written(); }
  // One line a failure: a print of one PDF a letter says each letter that failed on a line.
  void report_print_failure(std::string_view what) override;

  // The routines.
  std::string LEERVSV(std::string_view key, Byte, std::string_view caption, std::string_view type_word,
                      std::string_view default_value) override;
  std::string FNSQLFMT(std::string_view value) override;
  Byte O_TRAEDST_DTX(std::string_view origin, std::string_view code, std::string_view table) override;
  void O_VACACI(Queue<GloqvacEntry>& queue) override;
  Real O_FACTOR(std::string_view salary_type) override;
  Byte O_CNSHSL() override;

  // AppHost.
  void load_period_control() override;
  bool application_ended() const override { return ended_; }
  const std::vector<std::string>& failures() const override { return failures_; }
  const std::vector<std::string>& messages() const override { return messages_; }
  const DeliveryReport& delivery() const override { return delivery_; }
  const DeviceChoice& device_choice() const override { return config_.device; }
  void store_letter_settings() override;
  bool share_view(std::string& token, std::string& error) override { return db_->share_view(token, error); }
  bool join_view(const std::string& token, std::string& error) override { return db_->join_view(token, error); }
  void add_part_reads(long long settlement_rows, int company_rows) override;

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
  void settle_delivery();

  struct PendingSetting {
    std::string key, value, caption, type_word;
  };

  void clear_buffers();

  void fail(std::string_view what);

  // A routine's statement, prepared once; inside the run's view unless `in_view` is false.
  Query* routine_stmt(Routine routine, const std::string& sql, bool in_view = true);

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
                                    const std::function<std::string(const std::string&)>& sql_for);

  // The employees' codes of a read-ahead statement, the last repeated to fill its list, then
  // the date where there is one.
  static void bind_keys(Query& s, const std::vector<std::string>& keys, std::int32_t date);

  // A routine's read that met a lost connection ends the run, as a file's read does.
  void check_connection(const Query& q) const;

  // Ends the run's view and what was read from it.
  void end_read();

  void write_pending_settings();

  void log_statement(std::string_view label, std::string_view sql);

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

}  // namespace koru2
