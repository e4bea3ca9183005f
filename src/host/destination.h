#pragma once
// Where a run's letters go (DVC:DESTINO): the destinations as a type, read from their words and
// written back, and what each one's output field (DVC:TMPFILE) names. A new destination is a
// value here, its row in destination.cpp (its word, which the device dialog and the command
// line list, and what its output field names) and the function that delivers its pages
// (run/devices.cpp, deliver).

#include <optional>
#include <string_view>
#include <vector>

namespace koru2 {

enum class Destination {
  Disk,      // the printer output goes to the print file
  Export,    // the pages are exported as picture files as well, with an index
  Printer,   // the printer
};

// What the output field names for a destination.
enum class OutputName {
  PrintFile,   // the file that receives the printer output
  PagePrefix,  // the path and name prefix of the exported pages and of their index
  Nothing,     // the field is not used
};

// How a destination word is read.
enum class WordReading {
  Given,   // a word a user gave (option, dialog, settings): any letter case, blanks around
  Letter,  // DVC:DESTINO as the letter reads it: trailing blanks dropped, the disk's word
           // letter for letter, the others in any letter case
};

// The destination a word names; none for a word that names no destination.
std::optional<Destination> parse_destination(std::string_view word, WordReading reading = WordReading::Given);

// The word of a destination in the device dialog's spelling: the value DVC:DESTINO takes.
std::string_view destination_word(Destination destination);
// Every destination's word, in the dialog's order (views of constant text).
std::vector<std::string_view> destination_words();

OutputName output_name(Destination destination);

}  // namespace koru2
