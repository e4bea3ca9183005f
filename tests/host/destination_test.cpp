// The destination words as the device choice reads them (any letter case, blanks around) and as
// the letter reads DVC:DESTINO (trailing blanks dropped, the print file's word letter for
// letter), and each destination's word and output field.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/destination.h"

namespace koru2 {
namespace {

struct WordCase {
  std::string_view word;
  std::optional<Destination> given, letter;
};

TEST(Destination, WordsAreReadAsTheChoiceAndTheLetterReadThem) {
  const WordCase cases[] = {
      {"Disco", Destination::Disk, Destination::Disk},
      {"Disco    ", Destination::Disk, Destination::Disk},
      {"DISCO", Destination::Disk, std::nullopt},
      {"disco", Destination::Disk, std::nullopt},
      {" Disco", Destination::Disk, std::nullopt},
      {"\tdisco\n", Destination::Disk, std::nullopt},
      {"MetaFile", Destination::Export, Destination::Export},
      {"METAFILE ", Destination::Export, Destination::Export},
      {"metafile", Destination::Export, Destination::Export},
      {"Impresora", Destination::Printer, Destination::Printer},
      {"IMPRESORA", Destination::Printer, Destination::Printer},
      {"", std::nullopt, std::nullopt},
      {"Pantalla", std::nullopt, std::nullopt},
      {"Disc", std::nullopt, std::nullopt},
      {"Disco x", std::nullopt, std::nullopt},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE("word \"" + std::string(c.word) + "\"");
    EXPECT_EQ(parse_destination(c.word), c.given);
    EXPECT_EQ(parse_destination(c.word, WordReading::Letter), c.letter);
  }
}

TEST(Destination, EachDestinationHasItsWordAndOutput) {
  struct Row {
    Destination destination;
    std::string_view word;
    OutputName output;
  };
  const Row rows[] = {
      {Destination::Disk, "Disco", OutputName::PrintFile},
      {Destination::Export, "MetaFile", OutputName::PagePrefix},
      {Destination::Printer, "Impresora", OutputName::Nothing},
  };
  std::vector<std::string_view> words;
  for (const Row& r : rows) {
    EXPECT_EQ(destination_word(r.destination), r.word);
    EXPECT_EQ(output_name(r.destination), r.output);
    EXPECT_EQ(parse_destination(r.word), r.destination);
    words.push_back(r.word);
  }
  EXPECT_EQ(destination_words(), words);  // the dialog's order
}

}  // namespace
}  // namespace koru2
