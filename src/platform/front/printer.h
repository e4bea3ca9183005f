#pragma once
// The current printer, one for each host binding (the host's later printing on its thread
// uses it too), and the service that sends page pictures to it.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace koru2 {

struct PrinterSettings {
  std::string device;        // device name, Windows-1252
  int copies = 1;
  bool print_to_file = false;
  std::string file_name;     // print-to-file name
};

// Current printer settings; every access is guarded for threads.
class CurrentPrinter {
 public:
  PrinterSettings get() const;
  void set(const PrinterSettings& s);
  std::string device() const;
  void set_device(std::string_view name);
  void set_copies(int copies);
  void set_print_to_file(bool on);
  void set_file_name(std::string_view name);

 private:
  mutable std::mutex mutex_;
  PrinterSettings settings_;
};

// The current printer of the calling thread: the one bound with bind_printer (the bound
// host's), else the thread's own.
CurrentPrinter& current_printer();
// Binds a printer to the calling thread (null: the thread's own again).
void bind_printer(CurrentPrinter* printer);

// What a print job knows about itself beyond its pages, for the formats that keep it (PDF):
// the document's title, subject and author, its creation date, and one bookmark a letter.
struct PrintBookmark {
  int page = 0;       // index in the page list of the letter's first page
  std::string title;  // Windows-1252
};
struct PrintDocument {
  std::string title, subject, author;  // Windows-1252
  int year = 0, month = 0, day = 0;    // creation date; year 0 when none is known
  std::vector<PrintBookmark> bookmarks;
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Sends the page pictures to the printer described by `settings`. `driver` names the
  // printer device used for print to file ("PDF", "PostScript"). False with a one-line
  // `error` on failure.
  virtual bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
                     const PrintDocument& document, std::string& error) = 0;
  bool print(const std::vector<std::string>& pages, const PrinterSettings& settings,
             std::string& error) {
    return print(pages, settings, PrintDocument{}, error);
  }
};

}  // namespace koru2
