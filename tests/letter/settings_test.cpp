// The letter's settings on a host's settings store: defaults stored on first use, values cut to
// their destinations, the trace switch's low eight bits, the selection mode and the system row.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "letter_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Setting = std::vector<std::string>;

// Nothing is set before the run opens, so the values checked here come from the letter's own
// defaults. The letter's copy is cut to its field, while the store receives the uncut default, as
// the salary title shows.
TEST(LetterSettings, DefaultsAreStoredOnFirstUseAndHeldCut) {
  LetterRun f;
  koru2::Run& run = f.open();
  read_letter_settings(run);

  const LocState& loc = f.loc();
  EXPECT_EQ(loc.IGNORAR_TNM.view(), "S");
  // This field comes back padded with blanks to its width of 50: 37 characters of text and 13
  // blanks. The city and the salary title come back without padding.
  EXPECT_EQ(loc.FIRMAVOBO.view(), "VoBo Director Relaciones Industriales             ");
  EXPECT_EQ(loc.CIUDAD.view(), "Medell\xEDn,");
  // The í is one byte in code page 1252, so the city is 9 bytes long; in UTF-8 it would be 10.
  EXPECT_EQ(loc.CIUDAD.size(), 9u);
  EXPECT_EQ(loc.TSALARIO.view(), "Salario Mensual");  // "Salario Mensual :" cut to 15
  EXPECT_EQ(loc.CPTVAC.view(), "");
  EXPECT_EQ(loc.DEBUG, 0);
  EXPECT_EQ(run.state.koru2.TEXTORC.trimmed(), "Recibi Conforme");

  // Each setting the letter met is stored with its default, caption and type word.
  const std::vector<Setting> expected = {
      {"KORU2:CIUDAD", "Medell\xC3\xADn,", "Ciudad de Origen", "Alfanumerica"},
      {"KORU2:CpotVac", "", "Concepto de Vacaciones", "Alfanumerica"},
      {"KORU2:Idioma", "es-CO", "Idioma de las cartas", "Alfanumerica"},
      {"KORU2:IgnorarTNM", "S", "Ignorar Filtro Tipo de Nomina", "Alfanumerica"},
      {"KORU2:TSALARIO", "Salario Mensual :", "Titulo del Salario", "Alfanumerica"},
      {"KORU2:TextoRC", "Recibi Conforme", "Texto Recibi conforme", "Alfanumerica"},
      {"KORU2:firmaVoBo", "VoBo Director Relaciones Industriales", "Cargo en la firma Formato Vac", "Alfanumerica"},
      {"KORU:Debug", "0", "Visualizar", "Numerica"},
  };
  // The store holds code page 1252 text and the expected list is UTF-8, so every part is converted
  // before the comparison.
  std::vector<Setting> stored;
  for (const auto& [key, s] : f.app().settings) {
    stored.push_back({cp1252_to_utf8(key), cp1252_to_utf8(s.value), cp1252_to_utf8(s.caption),
                      cp1252_to_utf8(s.type_word)});
  }
  // The vectors must match in order and length, so a setting added to the letter fails here until
  // it is listed. Keys are in byte order: upper case before lower case, and "KORU2:" before
  // "KORU:" because '2' sorts below ':'.
  EXPECT_EQ(stored, expected);
}

// Each value is longer than its field, except the last, which is empty. The widths that follow are
// 1 for the filter switch, 15 for the city and the salary title, 20 for the vacation concept and
// 50 for the signature.
TEST(LetterSettings, StoredValuesAreCutToTheirDestinations) {
  LetterRun f;
  set_setting(f.data, "KORU2:IgnorarTNM", "Si");
  set_setting(f.data, "KORU2:CIUDAD", "Ciudad de Guatemala,");
  set_setting(f.data, "KORU2:TSALARIO", "Salario Promedio Mensual:");
  set_setting(f.data, "KORU2:CpotVac", "VACACIONES-DISFRUTADAS");
  set_setting(f.data, "KORU2:firmaVoBo", std::string(60, 'F'));
  // A key that is present with an empty value differs from a missing key: the default "Recibi
  // Conforme" must not take its place.
  set_setting(f.data, "KORU2:TextoRC", "");
  koru2::Run& run = f.open();
  read_letter_settings(run);

  const LocState& loc = f.loc();
  EXPECT_EQ(loc.IGNORAR_TNM.view(), "S");
  EXPECT_EQ(loc.CIUDAD.view(), "Ciudad de Guate");
  EXPECT_EQ(loc.TSALARIO.view(), "Salario Promedi");
  EXPECT_EQ(loc.CPTVAC.view(), "VACACIONES-DISFRUTAD");
  EXPECT_EQ(loc.FIRMAVOBO.view(), std::string(50, 'F'));
  EXPECT_TRUE(run.state.koru2.TEXTORC.blank());  // an empty answer is taken as it is
}

// 256 is 0x100, whose low byte is 0, so it leaves the trace off; 257 is 0x101 and gives 1. A
// leading blank is skipped, and text without a number counts as 0.
TEST(LetterSettings, TraceSwitchKeepsTheLowEightBits) {
  struct Case {
    const char* value;
    int debug;
  };
  const Case cases[] = {{"1", 1}, {"0", 0}, {"256", 0}, {"257", 1}, {" 3", 3}, {"", 0}, {"x", 0}};
  for (const Case& c : cases) {
    LetterRun f;
    set_setting(f.data, "KORU:Debug", c.value);
    read_letter_settings(f.open());
    EXPECT_EQ(f.loc().DEBUG, c.debug) << '"' << c.value << '"';
  }
}

TEST(LetterSettings, ModeIsTheFirstCharacterOfTheHostString) {
  struct Case {
    const char* string;
    const char* mode;
  };
  const Case cases[] = {{"", " "}, {"   ", " "}, {"1", "1"}, {"12", "1"}, {"2", "2"}};
  for (const Case& c : cases) {
    LetterRun f;
    koru2::Run& run = f.open();
    // The host's string has to be in place before the settings are read, since that step takes the
    // mode from it.
    run.host.glo.STRING = c.string;
    read_letter_settings(run);
    EXPECT_EQ(f.loc().MODO.view(), c.mode) << '"' << c.string << '"';
  }
}

// Two rows are given and the first one's "E" must stay; going on to the second would leave "C".
TEST(LetterSettings, SystemRowIsReadOnce) {
  LetterRun f;
  f.data.system = {{{"NOMBRE", "Primera"}, {"MANEJO_VAC", "E"}}, {{"NOMBRE", "Segunda"}, {"MANEJO_VAC", "C"}}};
  koru2::Run& run = f.open();
  read_letter_settings(run);
  EXPECT_EQ(run.SQL_VSY.view(), "SELECT * FROM VSY");
  EXPECT_EQ(run.host.vsy.MANEJO_VAC.view(), "E");
  EXPECT_TRUE(f.app().messages().empty());
}

TEST(LetterSettings, RefusedSystemStatementStopsWithoutTheStatement) {
  LetterDb f;
  BoundHost h(f.data, f.dir, [](ScriptedHost& host) {
    // The refusal and the answer to the stop dialog are scripted before the run exists. With
    // Continue, reading the settings returns to the test, which can then look at the message and
    // the blank system row.
    host.recorded_windows().stop_answer = StopAnswer::Continue;
    host.refuse(FileId::VSY, "SELECT * FROM VSY", "no such table: VSY", "(VSY)");
  });
  koru2::Run run(*h);
  read_letter_settings(run);  // the user goes on
  ASSERT_EQ(h->messages().size(), 1u);
  const std::string& message = h->messages()[0];
  EXPECT_THAT(message, HasSubstr("VSY"));
  EXPECT_THAT(message, Not(HasSubstr("SELECT")));
  EXPECT_TRUE(run.host.vsy.MANEJO_VAC.blank());
}

}  // namespace
}  // namespace koru2::test
