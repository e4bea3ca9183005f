// `koru2 run`: the host application for one letter run.
#include "cli/commands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <iostream>

#include "apphost/app_host.h"
#include "apphost/data_layer.h"
#include "apphost/output_checks.h"
#include "cli/signals.h"
#include "platform/files/stop_request.h"
#if KORU2_WITH_GUI
#include "gui/gui_front.h"
#endif
#include "platform/date/day_number.h"
#include "platform/profile/stage_timer.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"
#include "run/koru2.h"

namespace koru2::cli {

namespace {

// FACE,SIZE[,COLOR[,STYLE]]
bool parse_font(const std::string& text, DeviceChoice& d, std::string& error) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty()) {
    error = _f("--font {}: expected FACE,SIZE[,COLOR[,STYLE]]", text);
    return false;
  }
  int values[3] = {0, 0, 0};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    int base = 10;
    std::string_view digits = p;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
      base = 16;
      digits.remove_prefix(2);
    }
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), values[i - 1], base);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
      error = _f("--font {}: '{}' is not a number", text, p);
      return false;
    }
  }
  d.replace_font = true;
  d.typeface = parts[0];
  d.font_size = values[0];
  d.font_color = values[1];
  d.font_style = values[2];
  return true;
}

bool parse_criterion(const std::string& text, QclEntry& entry, std::string& error) {
  const auto eq = text.find('=');
  entry.NAME = utf8_to_cp1252(text.substr(0, eq));
  entry.LONG = 1;
  if (eq != std::string::npos) {
    const std::string n = text.substr(eq + 1);
    const auto r = std::from_chars(n.data(), n.data() + n.size(), entry.LONG);
    if (r.ec != std::errc() || r.ptr != n.data() + n.size()) {
      error = _f("--criterion {}: '{}' is not a whole number", text, n);
      return false;
    }
  }
  return true;
}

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

std::string letters_text(long long n) { return _n("{} letter", "{} letters", static_cast<unsigned long>(n), n); }
std::string pages_text(long long n) { return _n("{} page", "{} pages", static_cast<unsigned long>(n), n); }
std::string copies_text(long long n) { return _n("{} copy", "{} copies", static_cast<unsigned long>(n), n); }

// One line on standard output: what the run produced and where it went, naming only what
// exists: the page files the export wrote, the index when it was written, the print file or
// the printer's job; on a terminal, how long the run took (captured output stays the same from
// run to run).
void print_summary(const AppHost& host, const std::string& short_name, const std::string& print_file, bool no_device, std::chrono::steady_clock::duration took) {
  const Host::RunSummary& r = host.last_run;
  if (host.application_ended()) {
    std::cout << "koru2: " << _("ended at the stop dialog; nothing was printed") << '\n';  // not a message: the name
    return;
  }
  if (host.GLOBALRESPONSE != 1) {
    // A run that failed on its way (a database lost mid-run) qualified nobody only in appearance.
    const char* why = !host.failures().empty() ? _("no letters (the run failed)")
                      : host.dvc.PROCESO.blank() ? (no_device ? _("no letters (no output device chosen)") : _("no letters (cancelled)"))
                                                 : _("no letters (no employee qualified)");
    std::cout << "koru2: " << why << '\n';  // not a message: the name
    return;
  }
  const DeliveryReport& d = host.delivery();
  std::string where;
  if (d.exporting) {
    const auto& written = d.exported.written;
    if (written.empty()) {
      where += "; ";
      where += _("no pages exported");
    } else {
      // TRANSLATORS: the count of pages, the first page file's name.
      where += "; " + _n("{} page exported to {}", "{} pages exported to {}", written.size(), written.size(),
                         cp1252_to_utf8(written.front()));
      if (written.size() > 1) where += " ...";
      if (d.exported.index_written)
        where += " " + _f("with the index {}", cp1252_to_utf8(host.dvc.TMPFILE.trimmed()) + ".wsy");
    }
  }
  if (d.printed && d.print.to_file) {
    // A print file reached through a short name is named as the user named it.
    // TRANSLATORS: the print file, then "54 pages", "1 copy".
    where += "; " + _f("printed to {} ({}, {})",
                       !short_name.empty() && d.print.name == short_name ? print_file : d.print.name,
                       pages_text(static_cast<long long>(d.print.pages) * d.print.copies), copies_text(d.print.copies));
  } else if (d.printed) {
    where += "; " + _f("sent to printer {} as job {}", d.print.name, d.print.job);
  } else {
    where += "; ";
    where += d.print_failed ? _("printing failed") : _("not printed");
  }
  if (::isatty(STDOUT_FILENO) == 1)
    where += fmt::format("; {:.1f} s", std::chrono::duration<double>(took).count());
  std::cout << fmt::format("koru2: {}, {}{}\n", letters_text(r.letters), pages_text(r.pages), where);
}

// Letters that were printed without what the run was meant to put on them.
// One line each, without the "koru2: warning: " that standard error gives them.
std::vector<std::string> half_empty_warnings(const AppHost& host) {
  std::vector<std::string> lines;
  if (host.GLOBALRESPONSE != 1 || host.application_ended() || host.last_run.letters == 0) return lines;
  const DeliveryReport& d = host.delivery();
  const GloValues& g = host.glo;
  if (d.settlement_rows == 0) {
    // TRANSLATORS: payroll type, class, year, month, period, then "53 letters".
    lines.push_back(_f(
        "no settlement movements of payroll type '{}', class '{}', year '{}', month '{}', period '{}' "
        "for any of the {}: the letters have no concept lines, totals, receipt text or signatures",
        cp1252_to_utf8(g.TIPO_NOM.trimmed()), cp1252_to_utf8(g.CLASE_NOM.trimmed()), cp1252_to_utf8(g.ANO.trimmed()),
        cp1252_to_utf8(g.MES.trimmed()), cp1252_to_utf8(g.PRD.trimmed()),
        letters_text(host.last_run.letters)));
  }
  if (!g.TRCINDICECIA.blank() && d.company_rows == 0) {
    lines.push_back(_f(
        "the company table '{}' has no company data for the division of any letter: the letters "
        "show no division's company name, tax id or logo",
        cp1252_to_utf8(g.TRCINDICECIA.trimmed())));
  }
  return lines;
}

// --date: a real day of the calendar, which starts on 1801-01-01.
bool parse_run_date(const std::string& text, Date& day, std::string& error) {
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  bool shape = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && digit(i);
  if (!shape) {
    error = _f("--date {}: expected a date YYYY-MM-DD", text);
    return false;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    std::from_chars(text.data() + at, text.data() + at + n, v);
    return v;
  };
  const int y = number(0, 4), m = number(5, 2);
  day = parse_iso_date(text);
  if (m < 1 || m > 12 || day == 0) {
    error = _f("--date {}: no such day", text);
    return false;
  }
  if (y < 1801) {
    error = _f("--date {}: the calendar starts on 1801-01-01", text);
    return false;
  }
  return true;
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
  run->add_option("--destination", o.destination, _("Destination word, in any letter case: Disco prints to a file, MetaFile exports the pages as well, "
                  "Impresora prints on the printer [DVC:DESTINO]"))
      ->default_val("Disco");
  run->add_option("--output", o.output, _("Print-to-file name, or the prefix of the exported pages: Windows-1252 text of at most 60 "
                  "characters (a longer print-file path is reached through a short name), in a folder that "
                  "exists; never the database, the trace, the statement log or anything but a regular file "
                  "[DVC:TMPFILE]"))
      ->default_val("cartas.pdf");
  run->add_option("--driver", o.driver, _("Printer device for Disco: PDF or PostScript [DVC:GENPRINT]"))->default_val("PDF");
  run->add_option("--copies", o.copies, _("Number of copies [DVC:NCOPIAS]"))->default_val(1)->check(CLI::Range(1, 999));
  run->add_option("--font", o.font, _("Replacement font FACE,SIZE[,COLOR[,STYLE]]: a face of at most 20 characters; STYLE a weight up to "
                  "1000 plus 0x1000 italic, 0x2000 underline, 0x4000 strike-out [DVC:SLCFONT]"));
  run->add_flag("--landscape", o.landscape, _("Print in landscape [DVC:LANDSCAPE]"));
  run->add_option("--printer", o.printer, _("The printer that is current before the run (default: the system's default)"));
  run->add_flag("--no-device", o.no_device, _("The device choice is cancelled [DVC:PROCESO blank]"));
  run->add_flag("--gui", o.gui,
                _("Windows instead of the console: the device dialog (the options fill its fields), the progress "
                "window, the message boxes and the print preview (then --preview and --on-sql-error are not used)"));
  run->add_option("--preview", o.preview, _("The print preview's answer: print, close or ask"))
      ->default_val("print")->check(CLI::IsMember({"print", "close", "ask"}));
  run->add_option("--on-sql-error", o.on_sql_error, _("The stop dialog's answer when a statement is refused: quit or continue"))
      ->default_val("quit")->check(CLI::IsMember({"quit", "continue"}));
  run->add_option("--trace", o.trace, _("The trace file [RRU]"))->default_val("koru2-trace.txt");
  run->add_option("--sql-log", o.sql_log, _("Append every statement handed to a file: label, a tab, the statement"));
  run->add_option("--statement-timeout", o.statement_timeout,
                  _("Seconds each user statement (the employee statement with --filter and --order) may run; "
                  "a statement stopped so is a refused statement; 0: no bound"))
      ->default_val(600)->check(CLI::Range(0, 24 * 3600));
  run->add_flag("--profile", o.profile,
                _("At the end, print on standard error how long the run took and the time of its stages: "
                "data layer, layout, metafile writing, page export, PDF rendering"));
  o.command = run;
}

int run_command(const RunOptions& o) {
  const SignalWatch signals;  // first made, last gone: it covers the whole run and its ending
#if KORU2_WITH_GUI
  struct EndWindows {  // made before the front, gone after it
    bool on = false;
    ~EndWindows() {
      if (on) gui::end_windowed_front();
    }
  } end_windows;
  std::unique_ptr<gui::GuiFront> front;
  if (o.gui) {
    end_windows.on = true;
    std::string why;
    front = gui::GuiFront::open(why);
    if (!front) {
      error_line(why);
      return kExitFailed;
    }
  }
#else
  // The program without the windowed front hands --gui runs to koru2-gui before this.
  struct NoFront {
    void attach(HostConfig&) {}
    const DeviceChoice* chosen() const { return nullptr; }
    void message_box(std::string_view, std::string_view, Icon) {}
  };
  std::unique_ptr<NoFront> front;
#endif
  // A clerk who starts a windowed run from a launcher sees no terminal: an error that ends the
  // run is shown in a box as well.
  auto fail = [&front](ExitStatus status, const std::string& message) {
    error_line(message);
    if (front) front->message_box(utf8_to_cp1252(message), "", Icon::Error);
    return status;
  };
  HostConfig config;
  config.db = o.db;
  DeviceChoice& d = config.device;
  d.chosen = !o.no_device;
  d.destination = o.destination;
  d.output = o.output;
  d.driver = o.driver;
  d.copies = o.copies;
  d.landscape = o.landscape;
  std::string error;
  if (!o.font.empty() && !parse_font(o.font, d, error)) return fail(kExitUsage, error);
  if (!o.date.empty()) {
    Date day = 0;
    if (!parse_run_date(o.date, day, error)) return fail(kExitUsage, error);
    config.today = day;
  }
  // The output is checked before the database is opened: a refused target leaves everything
  // as it was.
  // A print file named longer than the field is reached through a short name (not in the
  // windowed front, whose dialog shows the name).
  const bool long_print_file = !o.gui;
  if (!check_device_choice(d, {{_("the database"), is_server_uri(o.db) ? std::string() : o.db},
                               {_("the trace file"), o.trace},
                               {_("the statement log"), o.sql_log}},
                           error, long_print_file))
    return fail(kExitUsage, error);
  OutputAlias alias;
  const std::string print_file = d.output;
  if (d.chosen && d.destination == "Disco" && utf8_to_cp1252(d.output).size() > kOutputFieldWidth &&
      !alias.make(print_file, d.output, error))
    return fail(kExitUsage, error);
  config.printer = o.printer;
  config.preview = o.preview == "close" ? PreviewAnswer::Close
                   : o.preview == "ask" ? PreviewAnswer::Ask
                                        : PreviewAnswer::Print;
  config.on_sql_error = o.on_sql_error == "continue" ? StopAnswer::Continue : StopAnswer::EndApplication;
  config.trace_file = o.trace;
  config.sql_log = o.sql_log;
  config.statement_timeout = o.statement_timeout;
  if (front) front->attach(config);

  std::vector<QclEntry> criteria;
  for (const std::string& c : o.criteria) {
    QclEntry e;
    if (!parse_criterion(c, e, error)) return fail(kExitUsage, error);
    criteria.push_back(e);
  }

  // The host's fields keep 10039 characters: a longer filter or order would be cut silently
  // into another condition.
  for (const auto& [option, text] : {std::pair<const char*, const std::string*>{"--filter", &o.filter}, {"--order", &o.order}}) {
    const std::size_t length = rtrim(utf8_to_cp1252(*text)).size();
    if (length > decltype(GloValues::FILTRADO)::capacity) {
      return usage_error(_f("{} is {} characters long, {} more than the {} it may have", option, length,
                                     length - decltype(GloValues::FILTRADO)::capacity, decltype(GloValues::FILTRADO)::capacity));
    }
  }

  auto host = AppHost::open(config, error);
  if (!host) return fail(kExitFailed, error);
  GloValues& glo = host->glo;
  glo.EMPRESA = utf8_to_cp1252(o.company);
  glo.NIT = utf8_to_cp1252(o.tax_id);
  glo.TIPO_NOM = utf8_to_cp1252(o.payroll_type);
  glo.CLASE_NOM = utf8_to_cp1252(o.payroll_class);
  glo.ANO = utf8_to_cp1252(o.year);
  glo.MES = utf8_to_cp1252(o.month);
  glo.PRD = utf8_to_cp1252(o.period);
  glo.STRING = utf8_to_cp1252(o.mode);
  glo.FILTRADO = utf8_to_cp1252(o.filter);
  glo.ORDEN = utf8_to_cp1252(o.order);
  glo.TRCINDICECIA = utf8_to_cp1252(o.company_table);
  glo.QCL.entries = criteria;
  host->load_period_control();

  profile::enable(o.profile);
  const auto started = std::chrono::steady_clock::now();
  bind_host(host.get());
  run_koru2();
  const auto took = std::chrono::steady_clock::now() - started;
  bind_host(nullptr);
  if (o.profile) {
    print_profile(took);
    profile::enable(false);
  }

  if (const int signal = stop_requested(); signal != 0) {
    // A run cut short by a signal or a Cancel: its page folder and its print's temporary file
    // went on its way out; an export it had begun goes too, as a part of an export passes for
    // a whole one.
    const bool cut = host->GLOBALRESPONSE != 1 || !host->failures().empty();
    if (cut) host->remove_stopped_export();
    if (signal == kStopByUser) {
      std::cout << "koru2: " << _("no letters (cancelled)") << '\n';  // not a message: the name
      error_line(cut ? _("cancelled at the progress window; the run's temporary files and its unfinished export were removed")
                     : _("cancelled at the progress window"));
      return kExitCancelled;
    }
    error_line(cut ? _f("ended by {}; the run's temporary files and its unfinished export were removed", signal_name(signal))
                   : _f("ended by {}", signal_name(signal)));
    return exit_status_for_signal(signal);
  }
  print_summary(*host, d.output == print_file ? std::string() : d.output, print_file, o.no_device, took);
  const std::vector<std::string> warnings = half_empty_warnings(*host);
  for (const std::string& w : warnings) error_line(_f("warning: {}", w));
  // A job the printer's paused queue holds: the clerk learns it will not print yet.
  const std::string& waiting = host->delivery().print.waiting;
  if (!waiting.empty()) error_line(waiting);
  if (front && !waiting.empty()) front->message_box(utf8_to_cp1252(waiting), "", Icon::Information);
  if (front && (!host->failures().empty() || !warnings.empty())) {
    // What went wrong after the windows have closed (a print refused after the preview, pages
    // not exported), and letters printed without their substance, are shown before the
    // program ends, not only on standard error.
    std::string text;
    if (!host->failures().empty()) {
      text = std::string(_("The run ended with failures:")) + "\n";
      for (const std::string& f : host->failures()) text += "\n" + f;
    }
    if (!warnings.empty()) {
      text += std::string(text.empty() ? "" : "\n\n") + _("Warnings:") + "\n";
      for (const std::string& w : warnings) text += "\n" + w;
    }
    front->message_box(utf8_to_cp1252(text), "", host->failures().empty() ? Icon::Information : Icon::Error);
  }
  if (host->application_ended()) return kExitEndedByUser;
  if (!host->failures().empty()) return kExitFailed;  // a print, a print job or an export failed, among others
  return host->GLOBALRESPONSE == 1 ? kExitCompleted : kExitCancelled;
}

}  // namespace koru2::cli
