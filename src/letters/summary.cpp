// What a run tells its caller afterwards: the one line of what it produced and where it went,
// the letters printed without their substance, and the files it wrote.
#include <fmt/format.h>

#include "letters/letters_p.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::letters {

namespace {

std::string letters_text(long long n) { return _n("{} letter", "{} letters", static_cast<unsigned long>(n), n); }
std::string pages_text(long long n) { return _n("{} page", "{} pages", static_cast<unsigned long>(n), n); }
std::string copies_text(long long n) { return _n("{} copy", "{} copies", static_cast<unsigned long>(n), n); }

// The print file as the caller named it, when the run reached it through a short name (the
// command line's, or one a front made).
std::string print_file_name(const DeliveryReport& d, const Prepared& p) {
  if (!p.print_file_label.empty()) return p.print_file_label;
  if (p.config.lasting_name) return p.config.lasting_name(d.print.name);
  const std::string& short_name = p.config.device.output;
  return short_name != p.print_file && d.print.name == short_name ? p.print_file : d.print.name;
}

}  // namespace

// Names only what exists: the page files the export wrote, the index when it was written, the
// print file or the printer's job.
std::string summary(const AppHost& host, const Prepared& p, bool no_device) {
  const Host::RunSummary& r = host.last_run;
  if (host.application_ended()) return _("ended at the stop dialog; nothing was printed");
  if (host.GLOBALRESPONSE != 1) {
    // A run that failed on its way (a database lost mid-run) qualified nobody only in appearance.
    if (!host.failures().empty()) return _("no letters (the run failed)");
    if (host.dvc.PROCESO.blank()) return no_device ? _("no letters (no output device chosen)") : _("no letters (cancelled)");
    return _("no letters (no employee qualified)");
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
      if (d.exported.index_written) {
        where += ' ';
        where += _f("with the index {}", cp1252_to_utf8(d.exported.index));
      }
    }
  }
  if (d.printed && d.print.to_file && !d.print.index.empty()) {
    // TRANSLATORS: "23 PDFs", the index file, then "54 pages", "1 copy".
    where += "; " + _f("printed to {} with the index {} ({}, {})",
                       _n("{} PDF", "{} PDFs", d.print.files.size(), d.print.files.size()), d.print.index,
                       pages_text(static_cast<long long>(d.print.pages) * d.print.copies), copies_text(d.print.copies));
  } else if (d.printed && d.print.to_file) {
    // TRANSLATORS: the print file, then "54 pages", "1 copy".
    where += "; " + _f("printed to {} ({}, {})", print_file_name(d, p),
                       pages_text(static_cast<long long>(d.print.pages) * d.print.copies), copies_text(d.print.copies));
  } else if (d.printed) {
    where += "; " + _f("sent to printer {} as job {}", d.print.name, d.print.job);
  } else {
    where += "; ";
    where += d.print_failed ? _("printing failed") : _("not printed");
  }
  return fmt::format("{}, {}{}", letters_text(r.letters), pages_text(r.pages), where);
}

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
        cp1252_to_utf8(g.MES.trimmed()), cp1252_to_utf8(g.PRD.trimmed()), letters_text(host.last_run.letters)));
  }
  if (!g.TRCINDICECIA.blank() && d.company_rows == 0) {
    lines.push_back(_f(
        "the company table '{}' has no company data for the division of any letter: the letters "
        "show no division's company name, tax id or logo",
        cp1252_to_utf8(g.TRCINDICECIA.trimmed())));
  }
  return lines;
}

std::vector<std::string> files_written(const AppHost& host, const Prepared& p) {
  std::vector<std::string> files;
  const DeliveryReport& d = host.delivery();
  if (d.exporting) {
    for (const std::string& page : d.exported.written) files.push_back(cp1252_to_utf8(page));
    if (d.exported.index_written) files.push_back(cp1252_to_utf8(d.exported.index));
  }
  if (d.printed && d.print.to_file && !d.print.index.empty()) {
    files.insert(files.end(), d.print.files.begin(), d.print.files.end());
    files.push_back(d.print.index);
  } else if (d.printed && d.print.to_file) {
    files.push_back(print_file_name(d, p));
  }
  return files;
}

}  // namespace koru2::letters
