#pragma once
// The host application as the letter module sees it: its record buffers, files, global values
// and routines, and the platform services it provides on this thread. KORU2 finds its host
// through a per-thread binding that the host sets before the call.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/globals.h"
#include "host/records.h"

namespace koru2 {

class FileService;
class Windows;
class PreviewFactory;
class PrintService;

enum class FileId { EMP, VAC, MLQ, CPT, DTS, DTX, DNH, TNM, HSL, VSY, CPR, RRU };

// What a host file's calls answer: 0 when done, otherwise the reason.
inline constexpr int kEndOfRows = 33;         // next(): no row is left (or no statement was given)
inline constexpr int kRecordNotFound = 35;    // fetch(): no record has the key
inline constexpr int kStatementRefused = 90;  // statement(), append(): the file does not take it

// A host data file and its access object. The record buffer belongs to the host (Host::emp ...).
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Hands an SQL text to the file. 0 when accepted; otherwise error_text() and
  // file_error_text() describe the refusal.
  virtual int statement(std::string_view sql) = 0;
  virtual std::string error_text() const = 0;
  virtual std::string file_error_text() const = 0;
  // Fills the buffer with the next row of the statement's result and answers 0, or answers
  // non-zero when no row is left.
  virtual int next() = 0;
  // Fetch by the file's key: the caller has cleared the buffer and set the key fields. 0 when
  // found (buffer filled); otherwise the buffer is left as the caller set it.
  virtual int fetch() = 0;
  virtual void clear() = 0;
  virtual std::int64_t count() = 0;  // rows of the file
  // Writes the buffer as a new last record (the trace file). 0 on success.
  virtual int append() = 0;
};

// The clock of the run: today's date and the time of day.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() = 0;
  virtual Time time_of_day() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Record buffers, shared with the host's routines.
  EmpRecord emp;
  VacRecord vac;
  MlqRecord mlq;
  CptRecord cpt;
  DtsRecord dts;
  DtxRecord dtx;
  DnhRecord dnh;
  TnmRecord tnm;
  HslRecord hsl;
  VsyRecord vsy;
  CprRecord cpr;
  RruRecord rru;

  // Global values.
  GloValues glo;
  DvcValues dvc;
  Byte GLOBALREQUEST = 0;
  Byte GLOBALRESPONSE = 0;

  // What the last run produced, for the host's own summary.
  struct RunSummary {
    int letters = 0;   // header bands printed
    int pages = 0;     // page pictures written
    int exported = 0;  // pages exported for "MetaFile"
    bool printed = false;
  } last_run;

  virtual HostFile& file(FileId id) = 0;

  // Routines.
  virtual void O_GETDEV() = 0;
  virtual std::string LEERVSV(std::string_view key, Byte switch_byte, std::string_view caption,
                              std::string_view type_word, std::string_view default_value) = 0;
  virtual std::string FNSQLFMT(std::string_view value) = 0;
  virtual Byte O_TRAEDST_DTX(std::string_view origin, std::string_view code,
                             std::string_view table) = 0;
  virtual void O_VACACI(Queue<GloqvacEntry>& queue) = 0;
  virtual Real O_FACTOR(std::string_view salary_type) = 0;
  virtual Byte O_CNSHSL() = 0;

  // Platform services on this thread.
  virtual FileService& file_service() = 0;  // the module's text file ASC4
  virtual Windows& windows() = 0;
  virtual PreviewFactory& previews() = 0;
  virtual PrintService& print_service() = 0;
  virtual Clock& clock() = 0;

  // Called by KORU2 when a run begins and when it has ended (after its resources are released):
  // the host may keep prepared statements and a read transaction for the run.
  virtual void run_begins() {}
  virtual void run_ends() {}

  // The user chose, at a stop dialog, to end the application. Called after the run has
  // released everything, just before KORU2 returns.
  virtual void end_application() = 0;
  // The run met a failure it could not turn into a response (out of memory, a broken data
  // layer); the host receives 2 and this one line.
  virtual void report_failure(std::string_view what) = 0;
  // Printing the pages failed (no such printer, no print service, a full disk); the run still
  // completes. One line naming the cause.
  virtual void report_print_failure(std::string_view what) = 0;
};

// The host of the calling thread (null when none is bound). Binding a host also makes its
// printer the thread's current printer.
void bind_host(Host* host);
Host* bound_host();

class CurrentPrinter;
// The current printer of a host: what a run on it leaves stays for the host's later printing,
// and never reaches another host's runs. forget_printer, when the host goes, lets its address
// be used afresh.
CurrentPrinter& printer_of(const Host& host);
void forget_printer(const Host& host);

}  // namespace koru2
