#pragma once
// One PDF a letter: each letter's pages go to a file of their own, named from a pattern with
// the employee's code, surnames and names and the letter's number, in one folder, with an
// index of the files (indice.csv) for mail merges and portals.

#include <string>
#include <string_view>
#include <vector>

#include "apphost/printing.h"
#include "platform/front/printer.h"

namespace koru2 {

// The index's name, in the pattern's folder.
inline constexpr const char* kSplitIndexName = "indice.csv";

// A pattern taken apart: the folder (as given, "." when none) and the file name with its
// fields: {codigo}, {apellidos}, {nombres}, {n}.
struct SplitPattern {
  std::string folder;
  std::string name;
};

// False with one line when the pattern cannot name the files: empty, a field unknown or not
// closed, a field in the folder part, or no file name after the last '/'. UTF-8.
bool parse_split_pattern(std::string_view pattern, SplitPattern& parsed, std::string& error);

// A value from the employee's record made fit to be part of a file name on any file system:
// separators, control characters and the characters some systems refuse become '_', runs
// of blanks one blank, blanks at either end go; accents stay (UTF-8 from Windows-1252).
std::string file_name_part(std::string_view cp1252);

// The file names of the letters, in order: the pattern's fields filled in, each name made
// safe as a whole (no leading dot, no leading = + - @, no name a system reserves, at most 180 bytes keeping the
// extension), a name already given (letter case aside) or the index's own numbered "-2",
// "-3", ... before its extension. No name holds a '/'.
std::vector<std::string> split_file_names(const SplitPattern& pattern, const std::vector<PrintBookmark>& letters);

// Writes each letter's pages (`pages` from the letter's bookmark to the next one's) as its own
// PDF into the pattern's folder (made when missing), then the index. The letters are written
// into a hidden folder of the run's own there and moved to their names only when all are
// written: each file is whole or absent, and a stop leaves the folder as it was (earlier files
// and index included). A letter that cannot be written is said in `error` (one line each)
// while the others are written. A record's value that a spreadsheet would read as a formula
// is written to the index behind an apostrophe. `done` lists the files and the index, UTF-8.
bool print_split(const std::vector<std::string>& pages, const PrintDocument& document, const SplitPattern& pattern,
                 int copies, PrintReceipt& done, std::string& error);

}  // namespace koru2
