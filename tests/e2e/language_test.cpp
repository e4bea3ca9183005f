// The program speaks the user's language: Spanish under a Spanish locale (es_ES, es_CO, ...)
// from the catalogue built beside it, English under the C locale, as gettext chooses it from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
#include "common/locales.h"
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// The environment of a case: the language variables the tests' own environment sets cleared
// first, then the case's, then what the locales need.
std::vector<std::string> language_env(const std::vector<std::string>& variables) {
  // A bare name removes the variable in environment_with(). Left in place, an LC_ALL or LANGUAGE
  // from the shell that started the tests would outrank the LANG a case sets.
  std::vector<std::string> env = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // Both locales are prepared for the English cases as well, so the cases differ only in their own
  // variables.
  for (const char* locale : {"es_ES.UTF-8", "es_CO.UTF-8"}) {
    const auto made = test::locale_env(locale);
    // Records the failure and goes on, so the other locale is still tried and the calling test
    // still runs.
    if (!made) ADD_FAILURE() << "the locale " << locale << " cannot be made (Debian locales, localedef)";
    else env.insert(env.end(), made->begin(), made->end());
  }
  // Last on purpose: environment_with() applies changes in order and a later one replaces an
  // earlier one of the same name. From "LANG" and then "LANG=C" the child gets LANG=C, and a
  // case's value also wins over one set for the locales.
  env.insert(env.end(), variables.begin(), variables.end());
  return env;
}

// A set of variables and the language it must lead to; variables has the "NAME=VALUE" form that
// environment_with() takes.
struct LanguageCase {
  const char* name;
  std::vector<std::string> variables;
  bool spanish;
};

// LC_ALL outranks LC_MESSAGES, which outranks LANG. With LANG=es_ES.UTF-8 and LC_MESSAGES=C the
// message locale is C, hence English. LANGUAGE is consulted only once that locale is something
// other than plain C: C.UTF-8 counts as another, so LANGUAGE=es gives Spanish there.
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
    // A mistyped command ends the program without a database, so an empty folder is enough. It is
    // close enough to "run" to bring out the suggestion, which puts both halves of the sentence
    // under test.
    const Result r = koru2({"rn"}, dir, language_env(c.variables));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.spanish ? "koru2: comando desconocido 'rn'; ¿quiso decir 'run'?\n"
                               : "koru2: unknown command 'rn'; did you mean 'run'?\n");
  }
}

// A whole run says its summary and its errors in Spanish, and writes the same letters.
TEST(Language, ARunSaysItsSummaryInTheUsersLanguageAndWritesTheSameLetters) {
  Dir dir;
  // Runs in the tests' own environment, whatever its language, because only the status is read.
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "4"}, dir).status, 0);
  // Neither this run nor the next names a database: it comes from the koru2.toml that the demo
  // command wrote in the folder, so that file has to stay here.
  const Result english = koru2({"run", "--output", "en.pdf"}, dir, language_env({"LANG=C"}));
  const Result spanish = koru2({"run", "--output", "es.pdf"}, dir, language_env({"LANG=es_CO.UTF-8"}));
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_EQ(spanish.status, 0) << spanish.err;
  // \\2 repeats the second group, so the pages printed must equal the pages counted: "5 pages; ...
  // (5 pages, 1 copy)" matches and "(4 pages, 1 copy)" does not. The counts themselves are left
  // open.
  const std::regex english_summary("koru2: ([0-9]+) letters, ([0-9]+) pages; printed to en.pdf \\(\\2 pages, 1 copy\\)\n");
  const std::regex spanish_summary("koru2: ([0-9]+) cartas, ([0-9]+) páginas; impresas en es.pdf \\(\\2 páginas, 1 copia\\)\n");
  EXPECT_TRUE(std::regex_match(english.out, english_summary)) << english.out;
  EXPECT_TRUE(std::regex_match(spanish.out, spanish_summary)) << spanish.out;
  // Compared byte for byte, so a translated word in a letter would fail, and so would anything
  // else that differs between two runs, such as a time of writing.
  EXPECT_EQ(read_file(dir.file("en.pdf")), read_file(dir.file("es.pdf")));

  // Well formed but not in the calendar, since February 2024 has 29 days; this reaches the message
  // about the day, not one about the form of the date.
  const Result bad_date = koru2({"run", "--date", "2024-02-30"}, dir, language_env({"LANG=es_ES.UTF-8"}));
  EXPECT_EQ(bad_date.status, 2);
  EXPECT_EQ(bad_date.err, "koru2: --date 2024-02-30: ese día no existe\n");
  const Result help = koru2({"run", "--help"}, dir, language_env({"LANG=es_ES.UTF-8"}));
  EXPECT_THAT(help.out, HasSubstr("Uso: koru2 run [OPCIONES]"));
  EXPECT_THAT(help.out, HasSubstr("Número de copias [DVC:NCOPIAS]"));
}

// The main ways a run ends, each said in the language of the locale: English under LANG=C,
// Spanish under es_ES. Messages of SQLite stay as SQLite gives them, framed by the sentence;
// the letter's own box text is the same in both.
struct SaidCase {
  const char* name;
  std::vector<std::string> args;
  // Changes the case needs besides the language, in the form environment_with() takes; LANG is
  // added for each pass.
  std::vector<std::string> env;
  int status;
  const char* english;  // a whole line of standard output or standard error
  const char* spanish;
};

TEST(Language, EveryWayARunEndsIsSaidInTheUsersLanguage) {
  Dir dir;
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "3"}, dir).status, 0);
  // With that file in place, the bare "run" below would find a database and never say that --db is
  // required.
  std::filesystem::remove(dir.file("koru2.toml"));  // the demo's run options: none here
  std::filesystem::create_directory(dir.file("open"));
  // Set outright because create_directory() is subject to the umask, which usually takes away the
  // write permission for others that the temporary-folder case depends on.
  std::filesystem::permissions(dir.file("open"), std::filesystem::perms::all);  // no sticky bit
  write_file(dir.file("bad.wmf"), "not a picture at all");
  // A relative name works because run() starts the program in the folder. Messages that repeat the
  // name then hold no temporary path and can be written out as constants.
  const std::vector<std::string> run = std::vector<std::string>{"run", "--db", "demo.db"} + demo_period();
  // demo_period() already gives --year 2024, so one more --year makes the "2 times" of the
  // message. The filter 1=0 is valid SQL that no row meets, and serves two cases: one looks for
  // the summary, the other for the letter's notice. NO_SUCH makes the statement fail, and with no
  // --on-sql-error given the run ends with status 4. The case that names demo.db as the print file
  // must leave it intact, because the later ones still read it.
  const SaidCase cases[] = {
      {"no database named", {"run"}, {}, 2,
       "koru2: run: --db is required (on the command line, or as db in the configuration file)",
       "koru2: run: falta --db (en la línea de comandos, o como db en el archivo de configuración)"},
      {"a database that is not there", std::vector<std::string>{"run", "--db", "missing.db"} + demo_period(), {}, 1,
       "koru2: cannot open database missing.db: unable to open database file",
       "koru2: no se puede abrir la base de datos missing.db: unable to open database file"},
      {"an unknown option", {"run", "--db", "demo.db", "--bogus"}, {}, 2, "koru2: run: unknown option --bogus",
       "koru2: run: opción desconocida --bogus"},
      {"an option given twice", run + std::vector<std::string>{"--year", "24"}, {}, 2,
       "koru2: run: --year may be given once; it was given 2 times",
       "koru2: run: --year puede darse una sola vez; se dio 2 veces"},
      {"copies that are no number", run + std::vector<std::string>{"--copies", "dos"}, {}, 2,
       "koru2: run: --copies: the value must be a whole number from 1 to 999",
       "koru2: run: --copies: el valor debe ser un número entero de 1 a 999"},
      {"an unknown destination", run + std::vector<std::string>{"--destination", "Fax"}, {}, 2,
       "koru2: --destination Fax: expected Disco (print to a file), MetaFile (export the pages as well) or "
       "Impresora (the printer)",
       "koru2: --destination Fax: se esperaba Disco (imprimir en un archivo), MetaFile (además exportar las "
       "páginas) o Impresora (la impresora)"},
      {"a print file in a folder that is not there", run + std::vector<std::string>{"--output", "none/c.pdf"}, {}, 2,
       "koru2: --output none/c.pdf: the folder none does not exist",
       "koru2: --output none/c.pdf: la carpeta none no existe"},
      {"the database as the print file", run + std::vector<std::string>{"--output", "demo.db"}, {}, 2,
       "koru2: --output: the print file demo.db is the database; it would be written over",
       "koru2: --output: el archivo de impresión demo.db es la base de datos; se escribiría encima"},
      {"no employee qualifies", run + std::vector<std::string>{"--filter", "1=0"}, {}, 3,
       "koru2: no letters (no employee qualified)", "koru2: ninguna carta (ningún empleado cumple las condiciones)"},
      {"the letter's box stays the letter's", run + std::vector<std::string>{"--filter", "1=0"}, {}, 3,
       "Atencion : No se imprimieron CARTAS DE VACACIONES ", "Atencion : No se imprimieron CARTAS DE VACACIONES "},
      {"a refused statement", run + std::vector<std::string>{"--filter", "NO_SUCH"}, {}, 4,
       "koru2: ended at the stop dialog; nothing was printed",
       "koru2: terminado en el diálogo de detención; no se imprimió nada"},
      {"an unsafe temporary folder", run + std::vector<std::string>{"--output", "t.pdf"},
       {"TMPDIR=" + dir.file("open")}, 0,
       "is writable by others without the sticky bit; temporary files go to /tmp instead",
       "admite escritura de otros usuarios sin el bit sticky; los archivos temporales van a /tmp en su lugar"},
      {"the summary", run + std::vector<std::string>{"--output", "s.pdf"}, {}, 0,
       "koru2: 3 letters, 3 pages; printed to s.pdf (3 pages, 1 copy)",
       "koru2: 3 cartas, 3 páginas; impresas en s.pdf (3 páginas, 1 copia)"},
      {"a damaged page picture", {"render", "bad.wmf", "bad.png"}, {}, 1,
       "koru2: bad.wmf: not a placeable Windows metafile",
       "koru2: bad.wmf: no es un metarchivo de Windows con encabezado de ubicación"},
  };
  for (const SaidCase& c : cases) {
    // Every case runs twice in the same folder, so it must stand a repeat: the second pass prints
    // over t.pdf and s.pdf. The status must be the same in both languages.
    for (const bool spanish : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (spanish ? " (es_ES)" : " (C)"));
      // A fresh copy for each pass, so that the LANG of the first is not carried into the second.
      std::vector<std::string> env = c.env;
      env.push_back(spanish ? "LANG=es_ES.UTF-8" : "LANG=C");
      const Result r = koru2(c.args, dir, language_env(env));
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      const std::string said = spanish ? c.spanish : c.english;
      bool found = false;
      // The streams are joined because summaries and errors may come on either. A line needs only
      // to contain the text: the temporary-folder case gives just the part that follows the path,
      // which changes from run to run.
      for (const std::string& line : lines(r.out + r.err)) found = found || contains(line, said);
      EXPECT_TRUE(found) << "out:\n" << r.out << "err:\n" << r.err;
    }
  }
}

}  // namespace
}  // namespace koru2::e2e
