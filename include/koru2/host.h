#pragma once
/// @file
/// @brief The host application as the letter module sees it: its record buffers, files,
/// global values and routines, and the platform services it provides to a run.
///
/// A host implements koru2::Host, binds it on a thread (koru2::bind in koru2/koru2.h) and calls
/// KORU2 there. Every call the letter makes into the host comes on that thread, during KORU2.
/// docs/host-protocol.md lists, file by file and routine by routine, what the letter hands the
/// host and what it expects back.

#include <cstdint>
#include <string>
#include <string_view>

#include <koru2/api.h>
#include <koru2/files.h>
#include <koru2/globals.h>
#include <koru2/preview.h>
#include <koru2/printing.h>
#include <koru2/records.h>
#include <koru2/windows.h>

namespace koru2 {

/// The host's data files, in the order the library numbers them.
enum class FileId {
  EMP,  ///< employees (EmpRecord): the employee statement, read row by row
  VAC,  ///< vacation history (VacRecord): a statement per employee, and fetch by key
  MLQ,  ///< settlement movements (MlqRecord): a statement per letter
  CPT,  ///< concepts (CptRecord): fetch by key
  DTS,  ///< coded tables (DtsRecord): fetch by key
  DTX,  ///< coded tables per origin (DtxRecord): fetch by key
  DNH,  ///< non-working days (DnhRecord): fetch by key
  TNM,  ///< payroll types (TnmRecord): fetch by key
  HSL,  ///< salary history (HslRecord): the host's O_CNSHSL reads it
  VSY,  ///< system parameters (VsyRecord): one statement, one row
  CPR,  ///< period control (CprRecord): the host loads it before the run
  RRU   ///< the trace file (RruRecord): append only
};

/// What a host file's calls answer: 0 when done, otherwise the reason.
inline constexpr int kEndOfRows = 33;         ///< next(): no row is left (or no statement was given)
inline constexpr int kRecordNotFound = 35;    ///< fetch(): no record has the key
inline constexpr int kStatementRefused = 90;  ///< statement(), append(): the file does not take it
/// next(): the host asked the user at a stop dialog of its own (a statement stopped after its
/// first rows) and the user chose to end the application. The run ends at once, as after the
/// letter's own stop dialog, and the host's end_application() is called.
inline constexpr int kEndApplication = 99;

/// A host data file and its access object (Host::file()). The record buffer it reads into and
/// writes from belongs to the host (Host::emp, ...). Called on the run's thread only.
class HostFile {
 public:
  virtual ~HostFile() = default;
  /// Hands an SQL text (Windows-1252, a single read-only statement) to the file; the rows of
  /// its result are then read with next(). 0 when accepted; otherwise error_text() and
  /// file_error_text() describe the refusal, which the letter shows at its stop dialog.
  virtual int statement(std::string_view sql) = 0;
  /// The data layer's text of the last refusal (Windows-1252).
  virtual std::string error_text() const = 0;
  /// The file's own words about the last refusal (Windows-1252).
  virtual std::string file_error_text() const = 0;
  /// Fills the buffer with the next row of the statement's result and answers 0; answers
  /// kEndOfRows when no row is left, or kEndApplication (see there).
  virtual int next() = 0;
  /// Fetch by the file's key: the caller has cleared the buffer and set the key fields. 0 when
  /// found (buffer filled); otherwise kRecordNotFound, the buffer left as the caller set it.
  virtual int fetch() = 0;
  /// Clears the file's record buffer.
  virtual void clear() = 0;
  /// The number of rows of the file (the employee file: of the last statement's result).
  virtual std::int64_t count() = 0;
  /// Writes the buffer as a new last record (the trace file). 0 on success.
  virtual int append() = 0;
};

/// The clock of the run (Host::clock()): today's date and the time of day.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Today, as a day number (koru2::Date).
  virtual Date today() = 0;
  /// Now, as a time of day (koru2::Time).
  virtual Time time_of_day() = 0;
};

class Host;

/// Lets the library forget what it keeps for `host` (its current printer), so that its
/// address may be used afresh. ~Host() calls it; a host need not.
KORU2_API void forget_printer(const Host& host);
/// The current printer of `host`: what its runs print on (the reference host starts with the
/// system's default printer; any other host with an empty device). What a run leaves there
/// stays for the host's later printing and never reaches another host's runs. Any thread.
KORU2_API PrinterSettings printer_settings(const Host& host);
/// Sets the current printer of `host`, for its next run. Any thread.
KORU2_API void set_printer_settings(const Host& host, const PrinterSettings& settings);

/// The host application of a run. Its buffers and values are read and written by the letter
/// and by the host's own files and routines during KORU2, all on the run's thread; between
/// runs they are the host's. The host owns everything the references it answers name, and
/// keeps it alive while it is bound.
class Host {
 public:
  /// Forgets the host's current printer.
  virtual ~Host() { forget_printer(*this); }

  /// @name Record buffers, shared with the host's files and routines
  /// @{

  EmpRecord emp;  ///< EMP
  VacRecord vac;  ///< VAC
  MlqRecord mlq;  ///< MLQ
  CptRecord cpt;  ///< CPT
  DtsRecord dts;  ///< DTS
  DtxRecord dtx;  ///< DTX
  DnhRecord dnh;  ///< DNH
  TnmRecord tnm;  ///< TNM
  HslRecord hsl;  ///< HSL: filled by O_CNSHSL
  VsyRecord vsy;  ///< VSY
  CprRecord cpr;  ///< CPR: loaded by the host before the run
  RruRecord rru;  ///< RRU: the trace line the letter appends
  /// @}

  /// @name Global values
  /// @{

  GloValues glo;             ///< the user's current work; set by the host before KORU2
  DvcValues dvc;             ///< the output device; set by O_GETDEV
  Byte GLOBALREQUEST = 0;    ///< the request byte; the run sets it to 0
  Byte GLOBALRESPONSE = 0;   ///< the run's answer: 1 completed, 2 cancelled or nobody qualified
  /// @}

  /// What the last run produced, for the host's own summary; the run sets it before KORU2
  /// returns.
  struct RunSummary {
    int letters = 0;       ///< letters printed (header bands)
    int pages = 0;         ///< page pictures written
    int exported = 0;      ///< pages exported for the destination "MetaFile"
    bool printed = false;  ///< the print service printed the pages
  } last_run;              ///< the last run's summary

  /// The access object of a data file; it lives as long as the host.
  virtual HostFile& file(FileId id) = 0;

  /// @name Routines
  /// @{

  /// The device dialog: fills dvc (PROCESO, DESTINO, GENPRINT, TMPFILE, NCOPIAS, the font
  /// values, LANDSCAPE). PROCESO left blank: the choice was cancelled, the run answers 2.
  virtual void O_GETDEV() = 0;
  /// Answers the value of the setting `key` (Windows-1252); a setting met for the first time
  /// is stored with `default_value`, `caption` and `type_word` ("Texto", "Numerica") and the
  /// default is answered. `switch_byte` is the letter's switch for the call.
  virtual std::string LEERVSV(std::string_view key, Byte switch_byte, std::string_view caption,
                              std::string_view type_word, std::string_view default_value) = 0;
  /// Writes `value` as a standard SQL string literal, quotes doubled.
  virtual std::string FNSQLFMT(std::string_view value) = 0;
  /// Looks up the coded-table description of `code` in `table`: answers 1 when DTS has it (in
  /// the dts buffer), else looks up DTX (origin, table, code) into the dtx buffer and answers 2.
  virtual Byte O_TRAEDST_DTX(std::string_view origin, std::string_view code,
                             std::string_view table) = 0;
  /// Fills `queue` with the vacation records of the employee in the emp buffer whose ESTADO is
  /// "1", in key order (entries cleared, then RECORD set).
  virtual void O_VACACI(Queue<GloqvacEntry>& queue) = 0;
  /// The salary factor of a salary type; 1 when there is none.
  virtual Real O_FACTOR(std::string_view salary_type) = 0;
  /// Loads into hsl the employee's salary record with the latest FECHA not after the run's
  /// date and answers 0, or answers 1 when there is none.
  virtual Byte O_CNSHSL() = 0;
  /// @}

  /// @name Platform services of the run
  /// Each lives as long as the host and serves the run's thread.
  /// @{

  virtual FileService& file_service() = 0;      ///< the letter's files (exported pages, index)
  virtual Windows& windows() = 0;               ///< message boxes, stop dialog, progress window
  virtual PreviewFactory& previews() = 0;       ///< the print preview
  virtual PrintService& print_service() = 0;    ///< printing the pages
  virtual Clock& clock() = 0;                   ///< today and the time of day
  /// @}

  /// Called by KORU2 when a run begins: the host may open a read transaction, prepare its
  /// statements.
  virtual void run_begins() {}
  /// Called by KORU2 when a run has ended, after its resources are released.
  virtual void run_ends() {}

  /// The user chose, at a stop dialog, to end the application. Called after the run has
  /// released everything, just before KORU2 returns; the host then ends as it sees fit.
  virtual void end_application() = 0;
  /// The run met a failure it could not turn into a response (out of memory, a broken data
  /// layer); GLOBALRESPONSE is 2 and `what` is one line (UTF-8).
  virtual void report_failure(std::string_view what) = 0;
  /// Printing the pages failed (no such printer, no print service, a full disk); the run still
  /// completes. One line naming the cause.
  virtual void report_print_failure(std::string_view what) = 0;
};

}  // namespace koru2
