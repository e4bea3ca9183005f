#pragma once
/// @file
/// @brief Printing: the printer a run prints on, what the printed document says about itself,
/// and the host's service that prints page pictures.

#include <string>
#include <vector>

namespace koru2 {

/// A printer and how it prints. Texts are Windows-1252.
struct PrinterSettings {
  std::string device;         ///< the printer's name ("PDF", "PostScript" when printing to a file)
  int copies = 1;             ///< copies of every page
  bool print_to_file = false; ///< print into `file_name` instead of on a printer
  std::string file_name;      ///< the print-to-file name
};

/// A bookmark of the printed document: where a letter begins.
struct PrintBookmark {
  int page = 0;       ///< index in the page list of the letter's first page
  std::string title;  ///< "APELLIDOS NOMBRES - EMPLEADO", Windows-1252
  std::string code;      ///< the employee's code (EMPLEADO), Windows-1252
  std::string surnames;  ///< the employee's surnames (APELLIDOS), Windows-1252
  std::string names;     ///< the employee's given names (NOMBRES), Windows-1252
};

/// What a print job knows about itself beyond its pages, for the formats that keep it (PDF).
struct PrintDocument {
  std::string title;    ///< "Cartas de vacaciones", Windows-1252
  std::string subject;  ///< the payroll period, Windows-1252
  std::string author;   ///< the company, Windows-1252
  int year = 0;         ///< creation date; 0 when none is known
  int month = 0;        ///< creation month, 1-12
  int day = 0;          ///< creation day, 1-31
  std::vector<PrintBookmark> bookmarks;  ///< one a letter, in page order
  std::string language = "es-CO";        ///< the letters' language, a BCP 47 tag (PDF /Lang)
  bool archival = false;                 ///< a PDF is written as PDF/A-2b, for archiving
};

/// The print service of a host (Host::print_service()): it renders the run's page pictures
/// (placeable Windows metafiles) to a printer or a print file. Called on the run's thread.
class PrintService {
 public:
  virtual ~PrintService() = default;
  /// Sends the page pictures to the printer `settings` describes; `settings.device` names the
  /// format of a print to file ("PDF", "PostScript"). The page files exist until the run ends.
  /// False with a one-line `error` on failure.
  virtual bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
                     const PrintDocument& document, std::string& error) = 0;
  /// The same with an empty document description.
  bool print(const std::vector<std::string>& pages, const PrinterSettings& settings, std::string& error) {
    return print(pages, settings, PrintDocument{}, error);
  }
};

}  // namespace koru2
