// `koru2 run`: the host application for one letter run.
#include "cli/commands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "cli/signals.h"
#include "host/destination.h"
#include "letters/letters_p.h"
#if KORU2_WITH_GUI
#include "gui/gui_front.h"
#endif
#include "platform/profile/stage_timer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

// The run's time and the time of each stage, one line each on standard error:
//   koru2: profile: run 5.123456 s
//   koru2: profile: layout 1.234567 s 24.1% 9290
// (stage, seconds, share of the run, times entered); "other" is what no stage took.
void print_profile(std::chrono::nanoseconds run_time) {
  const profile::StageTotals t = profile::totals();
  const double run = std::chrono::duration<double>(run_time).count();
  auto share = [run](double s) { return run > 0 ? 100.0 * s / run : 0.0; };
  // The profile's lines are read by the benchmarks' scripts: they stay as they are.
  error_line(fmt::format("profile: run {:.6f} s", run));  // not a message
  double staged = 0;
  for (std::size_t i = 0; i < profile::kStages; ++i) {
    const double s = std::chrono::duration<double>(t.time[i]).count();
    staged += s;
    error_line(fmt::format("profile: {} {:.6f} s {:.1f}% {}",  // not a message
                           profile::stage_name(static_cast<profile::Stage>(i)), s,
                           share(s), t.entries[i]));
  }
  error_line(fmt::format("profile: other {:.6f} s {:.1f}%", run - staged, share(run - staged)));  // not a message
}

}  // namespace

void add_run_command(CLI::App& app, RunOptions& o) {
  CLI::App* run = app.add_subcommand("run", _("Print the vacation letters of a payroll selection (one call of KORU2)"));
  // Required, on the command line or in the configuration file (checked once both are read).
  run->add_option("--db", o.db, _("Database: an SQLite file or a postgresql:// URI (required)"));
  run->add_option("--company", o.company, _("Company name [GLO:EMPRESA]"));
  run->add_option("--tax-id", o.tax_id, _("Company tax id [GLO:NIT]"));
  run->add_option("--payroll-type", o.payroll_type, _("Payroll type [GLO:TIPO_NOM]"));
  run->add_option("--payroll-class", o.payroll_class, _("Payroll class [GLO:CLASE_NOM]"));
  run->add_option("--year", o.year, _("Year of the payroll period [GLO:ANO]"));
  run->add_option("--month", o.month, _("Month of the payroll period [GLO:MES]"));
  run->add_option("--period", o.period, _("Payroll period [GLO:PRD]"));
  run->add_option("--mode", o.mode, _("Selection mode; \"1\" selects vacation records by their leave dates [GLO:STRING]"));
  run->add_option("--filter", o.filter, _("SQL condition on EMP joined into the employee statement [GLO:FILTRADO]"));
  run->add_option("--order", o.order, _("Column list of the employee order [GLO:ORDEN]"));
  run->add_option("--criterion", o.criteria, _("Filter criterion NAME[=N] for the selection description [GLO:QCL]; repeatable"));
  run->add_option("--company-table", o.company_table, _("Coded table holding each division's company data [GLO:TRCINDICECIA]"));
  run->add_option("--date", o.date, _("The run's date, YYYY-MM-DD, a real day from 1801-01-01 on (default: today)"));
  const std::string disk(destination_word(Destination::Disk));
  // TRANSLATORS: the words of the destinations: to a print file, exporting the pages, to the printer
  run->add_option("--destination", o.destination, _f("Destination word, in any letter case: {} prints to a file, {} exports the pages as well, "
                  "{} prints on the printer [DVC:DESTINO]", disk, destination_word(Destination::Export),
                  destination_word(Destination::Printer)))
      ->default_val(disk);
  run->add_option("--output", o.output, _("Print-to-file name, or the prefix of the exported pages: Windows-1252 text of at most 60 "
                  "characters (a longer print-file path is reached through a short name), in a folder that "
                  "exists; never the database, the trace, the statement log or anything but a regular file "
                  "[DVC:TMPFILE]"))
      ->default_val("cartas.pdf");
  // TRANSLATORS: the word of the destination that prints to a file
  run->add_option("--driver", o.driver, _f("Printer device for {}: PDF or PostScript [DVC:GENPRINT]", disk))->default_val("PDF");
  run->add_option("--copies", o.copies, _("Number of copies [DVC:NCOPIAS]"))->default_val(1)->check(CLI::Range(1, 999));
  run->add_option("--font", o.font, _("Replacement font FACE,SIZE[,COLOR[,STYLE]]: a face of at most 20 characters; STYLE a weight up to "
                  "1000 plus 0x1000 italic, 0x2000 underline, 0x4000 strike-out [DVC:SLCFONT]"));
  run->add_flag("--landscape", o.landscape, _("Print in landscape [DVC:LANDSCAPE]"));
  run->add_flag("--pdfa", o.pdfa, _("Write the PDF as PDF/A-2b, for archiving"));
  // TRANSLATORS: the last field is the word of the destination that prints to a file
  run->add_option("--split", o.split, _f("One PDF a letter instead of the print file, named from PATTERN with {{codigo}}, "
                  "{{apellidos}}, {{nombres}} and {{n}} (the letter's number), e.g. 'cartas/{{codigo}}-{{apellidos}}.pdf', "
                  "with an index indice.csv in its folder; {} and PDF only", disk))->type_name("PATTERN");
  run->add_option("--printer", o.printer, _("The printer that is current before the run (default: the system's default)"));
  run->add_flag("--no-device", o.no_device, _("The device choice is cancelled [DVC:PROCESO blank]"));
  run->add_flag("--gui", o.gui,
                _("Windows instead of the console: the device dialog (the options fill its fields), the progress "
                "window, the message boxes and the print preview (then --preview and --on-sql-error are not used)"));
  run->add_option("--preview", o.preview, _("The print preview's answer: print, close or ask"))
      ->default_val("print")->check(CLI::IsMember({"print", "close", "ask"}).description(""));
  run->add_option("--on-sql-error", o.on_sql_error, _("The stop dialog's answer when a statement is refused: quit or continue"))
      ->default_val("quit")->check(CLI::IsMember({"quit", "continue"}).description(""));
  run->add_option("--trace", o.trace, _("The trace file [RRU]"))->default_val("koru2-trace.txt");
  run->add_option("--sql-log", o.sql_log, _("Append every statement handed to a file: label, a tab, the statement"));
  run->add_option("--statement-timeout", o.statement_timeout,
                  _("Seconds each user statement (the employee statement with --filter and --order) may run; "
                  "a statement stopped so is a refused statement; 0: no bound"))
      ->default_val(600)->check(CLI::Range(0, 24 * 3600));
  run->add_option("--jobs", o.jobs,
                  _("Make the run in N parts at once, each on a thread of its own; the letters, pages, export and "
                  "trace are those of one run (default: the cores the process may use)"))
      ->check(CLI::Range(1, letters::kMostJobs))->option_text("N");
  run->add_flag("--profile", o.profile,
                _("At the end, print on standard error how long the run took and the time of its stages: "
                "data layer, layout, metafile writing, page export, PDF rendering"));
  o.command = run;
}

namespace {

// The windowed front of a --gui run: made before the run, the windows ended after it.
struct WindowedFront {
#if KORU2_WITH_GUI
  bool on = false;
  std::unique_ptr<gui::GuiFront> front;
  ~WindowedFront() {
    front.reset();
    if (on) gui::end_windowed_front();
  }
#endif
};

using Box = std::function<void(const std::string&, Icon)>;

// Opens the windows of a --gui run and has the run use them. A clerk who starts a windowed
// run from a launcher sees no terminal: what goes wrong is shown in a box as well.
bool open_windows([[maybe_unused]] const RunOptions& o, [[maybe_unused]] WindowedFront& w,
                  [[maybe_unused]] RunSetup& setup, [[maybe_unused]] Box& box) {
#if KORU2_WITH_GUI
  if (!o.gui) return true;
  w.on = true;
  std::string why;
  w.front = gui::GuiFront::open(why);
  if (!w.front) {
    error_line(why);
    return false;
  }
  gui::GuiFront* front = w.front.get();
  setup.attach = [front](HostConfig& config) { front->attach(config); };
  front->given({o.command->count("--destination") > 0, o.command->count("--output") > 0,
                o.command->count("--driver") > 0, o.command->count("--copies") > 0,
                o.command->count("--printer") > 0, o.command->count("--split") > 0});
  box = [front](const std::string& text, Icon icon) { front->message_box(utf8_to_cp1252(text), "", icon); };
#endif
  return true;
}

LetterOptions letter_options(const RunOptions& o) {
  LetterOptions l;
  l.db = o.db;
  l.company = o.company;
  l.tax_id = o.tax_id;
  l.payroll_type = o.payroll_type;
  l.payroll_class = o.payroll_class;
  l.year = o.year;
  l.month = o.month;
  l.period = o.period;
  l.mode = o.mode;
  l.filter = o.filter;
  l.order = o.order;
  l.criteria = o.criteria;
  l.company_table = o.company_table;
  l.date = o.date;
  l.destination = o.destination;
  l.output = o.output;
  l.driver = o.driver;
  l.copies = o.copies;
  l.font = o.font;
  l.landscape = o.landscape;
  l.pdfa = o.pdfa;
  l.split = o.split;
  l.printer = o.printer;
  l.no_device = o.no_device;
  l.preview = o.preview == "close" ? PreviewAnswer::Close
              : o.preview == "ask" ? PreviewAnswer::Ask
                                   : PreviewAnswer::Print;
  l.on_sql_error = o.on_sql_error == "continue" ? StopAnswer::Continue : StopAnswer::EndApplication;
  l.trace = o.trace;
  l.sql_log = o.sql_log;
  l.statement_timeout = o.statement_timeout;
  l.jobs = o.jobs;
  l.err = &std::cerr;
  return l;
}

// A run stopped by a Cancel or a signal: the line that says so. Its page folder and its print's
// temporary file went on its way out, and an export it had begun too. (A stop while the
// database was being reached came before any of them.)
void report_stop(const LetterResult& r) {
  const bool cut = r.ran && (r.response != 1 || !r.failures.empty());
  if (r.cancelled) {
    std::cout << "koru2: " << r.summary << '\n';  // not a message: the name
    error_line(cut ? _("cancelled at the progress window; the run's temporary files and its unfinished export were removed")
                   : _("cancelled at the progress window"));
    return;
  }
  error_line(cut ? _f("ended by {}; the run's temporary files and its unfinished export were removed", signal_name(r.signal))
                 : _f("ended by {}", signal_name(r.signal)));
}

// What went wrong after the windows have closed (a print refused after the preview, pages
// not exported), and letters printed without their substance, are shown before the program
// ends, not only on standard error. A windowed run that printed to a file ends with one notice
// naming the file (the front remembers what the run wrote in any case); the warnings, when
// there are some, go into it.
void show_ending(const LetterResult& r, [[maybe_unused]] WindowedFront& w, const Box& box) {
  for (const std::string& n : r.notices) box(n, Icon::Information);
  std::function<bool(const std::string&)> printed_notice = [](const std::string&) { return false; };
#if KORU2_WITH_GUI
  if (w.front) printed_notice = [&](const std::string& more) { return w.front->after_run(r.files, r.printed, more); };
#endif
  std::string warnings;
  if (!r.warnings.empty()) {
    warnings = std::string(_("Warnings:")) + "\n";
    for (const std::string& x : r.warnings) warnings += "\n" + x;
  }
  if (!r.failures.empty()) {
    std::string text = std::string(_("The run ended with failures:")) + "\n";
    for (const std::string& f : r.failures) text += "\n" + f;
    if (!warnings.empty()) text += "\n\n" + warnings;
    box(text, Icon::Error);
    printed_notice({});
  } else if (!printed_notice(warnings) && !warnings.empty()) {
    box(warnings, Icon::Information);
  }
}

int report_outcome(const LetterResult& r, WindowedFront& w, const Box& box) {
  if (!r.ran && r.signal == 0 && !r.cancelled) {
    for (const std::string& f : r.failures) box(f, Icon::Error);
    return r.exit_status;
  }
  if (r.cancelled || r.signal != 0) {
    report_stop(r);
    return r.exit_status;
  }
  // On a terminal, how long the run took (captured output stays the same from run to run).
  std::cout << "koru2: " << r.summary  // not a message: the name
            << (::isatty(STDOUT_FILENO) == 1 ? fmt::format("; {:.1f} s", r.seconds) : std::string()) << '\n';
  show_ending(r, w, box);
  return r.exit_status;
}

}  // namespace

int run_command(const RunOptions& o) {
  const SignalWatch signals;  // first made, last gone: it covers the whole run and its ending
  RunSetup setup;
  Box box = [](const std::string&, Icon) {};
  WindowedFront windows;  // made before the front's users, gone after them
  if (!open_windows(o, windows, setup, box)) return kExitFailed;
  // The program without the windowed front hands --gui runs to koru2-gui before this.
  setup.long_print_file = !o.gui;
  setup.progress_bar = !o.quiet;
  setup.print_file_label = o.output_label;

  profile::enable(o.profile);
  const LetterResult r = run_letters(letter_options(o), setup);
  if (o.profile) {
    if (r.ran) print_profile(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(r.seconds)));
    profile::enable(false);
  }
  return report_outcome(r, windows, box);
}

}  // namespace koru2::cli
