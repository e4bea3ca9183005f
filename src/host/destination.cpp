// The destinations' words and what their output field names: the only place that spells them.
#include "host/destination.h"

#include <koru2/text.h>

#include "platform/text/ascii.h"

namespace koru2 {

namespace {

struct DestinationRow {
  Destination destination;
  std::string_view word;  // the dialog's spelling
  OutputName output;
  bool letter_case_counts;  // when the letter reads DVC:DESTINO
};

// In the dialog's order.
constexpr DestinationRow kDestinations[] = {
    {Destination::Disk, "Disco", OutputName::PrintFile, true},
    {Destination::Export, "MetaFile", OutputName::PagePrefix, false},
    {Destination::Printer, "Impresora", OutputName::Nothing, false},
};

const DestinationRow& row_of(Destination destination) {
  for (const DestinationRow& row : kDestinations) {
    if (row.destination == destination) return row;
  }
  return kDestinations[0];  // every value has its row
}

}  // namespace

std::optional<Destination> parse_destination(std::string_view word, WordReading reading) {
  const bool letter = reading == WordReading::Letter;
  const std::string_view w = letter ? rtrim(word) : trim_ascii_space(word);
  for (const DestinationRow& row : kDestinations) {
    if (letter && row.letter_case_counts ? w == row.word : same_ascii_letters(w, row.word)) return row.destination;
  }
  return std::nullopt;
}

std::string_view destination_word(Destination destination) { return row_of(destination).word; }

std::vector<std::string_view> destination_words() {
  std::vector<std::string_view> words;
  for (const DestinationRow& row : kDestinations) words.push_back(row.word);
  return words;
}

OutputName output_name(Destination destination) { return row_of(destination).output; }

}  // namespace koru2
