#pragma once
/// @file
/// @brief The letters of a payroll database in one call: what `koru2 run` does, with the
/// library's own reference host (SQLite or PostgreSQL data, the settings store, the device
/// choice, printing to PDF, PostScript or a printer).
///
///     koru2::LetterOptions options;
///     options.db = "demo.db";
///     options.payroll_type = "Q";
///     const koru2::LetterResult result = koru2::run_letters(options);
///     std::cout << result.summary << '\n';
///
/// koru2/koru2_c.h is the same call for C and any foreign-function interface.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <koru2/api.h>
#include <koru2/windows.h>

namespace koru2 {

/// What the print preview answers for a run without windows.
enum class PreviewAnswer {
  Print,  ///< print the pages
  Close,  ///< close the preview: nothing is printed
  Ask     ///< ask on standard input, the question on standard output
};

/// Where a run stands, told to LetterOptions::progress.
struct LetterProgress {
  /// What the run is doing.
  enum class Stage {
    Letters,  ///< writing the letters: `done` employees read of `total`
    Export,   ///< exporting the pages ("MetaFile"): `done` pages of `total`
    Print     ///< printing the pages: `done` pages of `total`
  };
  Stage stage = Stage::Letters;  ///< the stage
  long long done = 0;            ///< employees or pages done
  long long total = 0;           ///< employees or pages in all (0 when not known)
  int percent = 0;               ///< the share of the stage done, 0-100
};

/// What one run is asked to do: the options of `koru2 run`, by the same names. Texts are UTF-8.
/// Every value is checked before the database is opened; a bad one ends the call with exit
/// status 2 and one line in LetterResult::failures.
struct LetterOptions {
  /// @name The data
  /// @{

  std::string db;  ///< an SQLite file or a postgresql:// URI (required)
  /// @}

  /// @name The host's values (GLO)
  /// @{

  std::string company;        ///< the company name [GLO:EMPRESA]
  std::string tax_id;         ///< the company's tax id [GLO:NIT]
  std::string payroll_type;   ///< [GLO:TIPO_NOM]
  std::string payroll_class;  ///< [GLO:CLASE_NOM]
  std::string year;           ///< the payroll period's year [GLO:ANO]
  std::string month;          ///< the payroll period's month [GLO:MES]
  std::string period;         ///< the payroll period [GLO:PRD]
  std::string mode;           ///< the selection mode; "1" selects by leave dates [GLO:STRING]
  std::string filter;         ///< an SQL condition on EMP [GLO:FILTRADO], at most 10039 characters
  std::string order;          ///< the employees' column list [GLO:ORDEN], at most 10039 characters
  std::vector<std::string> criteria;  ///< filter criteria NAME[=N] [GLO:QCL]
  std::string company_table;  ///< the coded table of each division's company data [GLO:TRCINDICECIA]
  std::string date;           ///< the run's date YYYY-MM-DD, from 1801-01-01; empty: today
  /// @}

  /// @name The device choice (DVC)
  /// @{

  std::string destination = "Disco";  ///< Disco, MetaFile or Impresora, any letter case [DVC:DESTINO]
  std::string output = "cartas.pdf";  ///< the print file, or the exported pages' prefix [DVC:TMPFILE]
  std::string driver = "PDF";         ///< PDF or PostScript, for Disco [DVC:GENPRINT]
  int copies = 1;                     ///< copies, 1-999 [DVC:NCOPIAS]
  std::string font;                   ///< a replacement font FACE,SIZE[,COLOR[,STYLE]]; empty: none
  bool landscape = false;             ///< print in landscape [DVC:LANDSCAPE]
  bool pdfa = false;                  ///< write the PDF as PDF/A-2b, for archiving
  /// One PDF a letter instead of one print file: the file names from this pattern with the
  /// fields {codigo}, {apellidos}, {nombres} and {n} (the letter's number), an index
  /// indice.csv beside them; Disco and PDF only. Empty: one print file.
  std::string split;
  std::string printer;                ///< the printer current before the run; empty: the system's default
  bool no_device = false;             ///< the device choice is cancelled: nothing is printed
  PreviewAnswer preview = PreviewAnswer::Print;  ///< the print preview's answer
  /// @}

  /// @name The run
  /// @{

  /// The stop dialog's answer when a statement is refused.
  StopAnswer on_sql_error = StopAnswer::EndApplication;
  std::string trace = "koru2-trace.txt";  ///< the trace file [RRU]
  std::string sql_log;        ///< appends every statement handed to a file here; empty: no log
  int statement_timeout = 600;  ///< seconds each user statement may run, 0-86400; 0: no bound
  /// The run made in as many parts at once, 1-256, each on a thread of its own (the letters,
  /// pages, export and trace are those of one run); 0: as many as the cores the process may use.
  int jobs = 0;
  /// @}

  /// @name Where the run reports
  /// @{

  /// Where the run writes the lines `koru2 run` writes on standard error (message boxes as
  /// "caption: text", failures and warnings as "koru2: ..."); null: nowhere (the result holds
  /// them). The caller owns it; it is written on the calling thread only.
  std::ostream* err = nullptr;
  /// Told on the calling thread as the run goes on; empty: nothing is told.
  std::function<void(const LetterProgress&)> progress;
  /// When it turns true (from any thread, the progress function's included), the run stops at
  /// its next step: its temporary files and an export it had begun are removed, and the call
  /// answers exit status 3. Null: no cancelling. The caller owns it.
  const std::atomic<bool>* cancel = nullptr;
  /// @}
};

/// What one run did.
struct LetterResult {
  /// The exit status `koru2 run` gives: 0 completed and every delivery step succeeded, 1 a
  /// failure (a failed delivery included), 2 a bad option, 3 cancelled or no employee qualified,
  /// 4 the user ended the application at the stop dialog, 128 + N ended by signal N.
  int exit_status = 1;
  bool ran = false;           ///< the letter module was called (the options were good, the database opened)
  int response = 0;           ///< the module's answer: 1 completed, 2 not (GLOBALRESPONSE)
  int letters = 0;            ///< letters printed
  int pages = 0;              ///< pages written
  int exported_pages = 0;     ///< pages exported ("MetaFile")
  bool printed = false;       ///< the pages went to the print file or the printer
  bool ended_by_user = false; ///< the user ended the application at a stop dialog
  bool cancelled = false;     ///< LetterOptions::cancel stopped the run
  int signal = 0;             ///< the signal that stopped the run (a program that handles them), else 0
  std::vector<std::string> files;     ///< the files the run wrote: exported pages, their index, the print file
  std::vector<std::string> failures;  ///< what failed, one line each (UTF-8)
  std::vector<std::string> warnings;  ///< letters printed without what they were meant to hold
  std::vector<std::string> messages;  ///< the message boxes shown, "caption: text" (UTF-8)
  std::vector<std::string> notices;   ///< lines for the user that are no failure: a job held by a paused queue
  /// The line `koru2 run` prints: "3 letters, 6 pages; printed to cartas.pdf (6 pages, 1 copy)".
  std::string summary;
  double seconds = 0;         ///< how long the run took
};

/// One run of the letters with the library's reference host, on the calling thread: the
/// options are checked, the database opened, KORU2 called, the pages delivered, and the result
/// says what came of it. Never throws; another thread may run another call at the same time.
KORU2_API LetterResult run_letters(const LetterOptions& options);

}  // namespace koru2
