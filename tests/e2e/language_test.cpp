// The program speaks the user's language: Spanish under a Spanish locale (es_ES, es_CO, ...)
// from the catalogue built beside it, English under the C locale, as gettext chooses it from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
#include "common/locales.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// The environment of a case: the language variables the tests' own environment sets cleared
// first, then the case's, then what the locales need.
std::vector<std::string> language_env(const std::vector<std::string>& variables) {
  std::vector<std::string> env = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* locale : {"es_ES.UTF-8", "es_CO.UTF-8"}) {
    const auto made = test::locale_env(locale);
    if (!made) ADD_FAILURE() << "the locale " << locale << " cannot be made (Debian locales, localedef)";
    else env.insert(env.end(), made->begin(), made->end());
  }
  env.insert(env.end(), variables.begin(), variables.end());
  return env;
}

struct LanguageCase {
  const char* name;
  std::vector<std::string> variables;
  bool spanish;
};

const LanguageCase kLanguageCases[] = {
    {"no language set", {}, false},
    {"LANG=C", {"LANG=C"}, false},
    {"LANG=es_ES.UTF-8", {"LANG=es_ES.UTF-8"}, true},
    {"LANG=es_CO.UTF-8", {"LANG=es_CO.UTF-8"}, true},
    {"LC_ALL over LANG", {"LANG=C", "LC_ALL=es_CO.UTF-8"}, true},
    {"LC_MESSAGES over LANG", {"LANG=es_ES.UTF-8", "LC_MESSAGES=C"}, false},
    {"LC_MESSAGES alone", {"LC_MESSAGES=es_ES.UTF-8"}, true},
    {"LANGUAGE under a UTF-8 C locale", {"LANG=C.UTF-8", "LANGUAGE=es"}, true},
    // gettext does not translate under the plain C locale, whatever LANGUAGE says.
    {"LANGUAGE under the C locale", {"LANG=C", "LANGUAGE=es"}, false},
};

TEST(Language, TheProgramSpeaksTheLanguageOfTheLocale) {
  Dir dir;
  for (const LanguageCase& c : kLanguageCases) {
    SCOPED_TRACE(c.name);
    const Result r = koru2({"rn"}, dir, language_env(c.variables));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.spanish ? "koru2: comando desconocido 'rn'; ¿quiso decir 'run'?\n"
                               : "koru2: unknown command 'rn'; did you mean 'run'?\n");
  }
}

// A whole run says its summary and its errors in Spanish, and writes the same letters.
TEST(Language, ARunSaysItsSummaryInTheUsersLanguageAndWritesTheSameLetters) {
  Dir dir;
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "4"}, dir).status, 0);
  const Result english = koru2({"run", "--output", "en.pdf"}, dir, language_env({"LANG=C"}));
  const Result spanish = koru2({"run", "--output", "es.pdf"}, dir, language_env({"LANG=es_CO.UTF-8"}));
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_EQ(spanish.status, 0) << spanish.err;
  const std::regex english_summary("koru2: ([0-9]+) letters, ([0-9]+) pages; printed to en.pdf \\(\\2 pages, 1 copy\\)\n");
  const std::regex spanish_summary("koru2: ([0-9]+) cartas, ([0-9]+) páginas; impresas en es.pdf \\(\\2 páginas, 1 copia\\)\n");
  EXPECT_TRUE(std::regex_match(english.out, english_summary)) << english.out;
  EXPECT_TRUE(std::regex_match(spanish.out, spanish_summary)) << spanish.out;
  EXPECT_EQ(read_file(dir.file("en.pdf")), read_file(dir.file("es.pdf")));

  const Result bad_date = koru2({"run", "--date", "2024-02-30"}, dir, language_env({"LANG=es_ES.UTF-8"}));
  EXPECT_EQ(bad_date.status, 2);
  EXPECT_EQ(bad_date.err, "koru2: --date 2024-02-30: ese día no existe\n");
  const Result help = koru2({"run", "--help"}, dir, language_env({"LANG=es_ES.UTF-8"}));
  EXPECT_TRUE(contains(help.out, "Uso: koru2 run [OPCIONES]")) << help.out;
  EXPECT_TRUE(contains(help.out, "Número de copias [DVC:NCOPIAS]")) << help.out;
}

}  // namespace
}  // namespace koru2::e2e
