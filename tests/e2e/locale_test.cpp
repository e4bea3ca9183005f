// Files that do not depend on the locale: the whole work of a clerk's day (a demo database and
// its configuration, the letters as PDF and PostScript, the exported pages with their index,
// the trace, the statement log, a page rendered to PNG and PDF) is done again in a program that
// has taken the environment's locale at start, as a desktop application does, under locales
// with a decimal comma and under Turkish, whose "I" has no small letter of one byte. Every file
// must be the same, byte for byte, as under the C locale. A locale the system lacks is made
// for the test (scripts/make-locales makes them for the system); one that cannot be made fails.
#include <cstdlib>
#include <map>

#include "common/locales.h"
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// The locales the program runs under besides C: decimal commas, and the Turkish dotless i.
const char* const kLocales[] = {"es_ES.UTF-8", "es_CO.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8"};

// The work of the day, in `dir`, under the environment `env`; the files it leaves, by name.
std::map<std::string, std::string> day_of_work(const Dir& dir, const std::vector<std::string>& env) {
  std::map<std::string, std::string> files;
  auto ok = [&](const std::vector<std::string>& args) {
    const Result r = koru2(args, dir, env);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << "\n" << r.err;
  };
  ok({"demo", "--db", "demo.db", "--employees", "12", "--seed", "5"});
  ok({"settings", "--db", "demo.db", "KORU:Debug", "1"});
  ok({"settings", "--db", "demo.db", "KORU2:CIUDAD", "Istanbul, Izmir,"});
  // Halves and quarters of days and cents, so that decimals reach the letters and the trace.
  Db{dir.file("demo.db")}.exec("UPDATE VAC SET DIAS_P = DIAS_P + 0.5, DIAS_T = DIAS_T + 0.25; "
                               "UPDATE HSL SET SALARIO = SALARIO + 0.75");
  const std::vector<std::string> run = {"run", "--trace", "traza.txt", "--sql-log", "sentencias.log"};
  ok(run + std::vector<std::string>{"--destination", "METAFILE", "--output", "pagina", "--preview", "close"});
  ok(run + std::vector<std::string>{"--destination", "disco", "--output", "cartas.pdf"});
  ok(run + std::vector<std::string>{"--driver", "POSTSCRIPT", "--output", "cartas.ps"});
  ok({"render", "pagina001.wmf", "pagina001.png"});
  ok({"render", "pagina002.wmf", "pagina002.pdf"});

  // The database as rows of text: the demo's data and the settings the runs stored.
  const Db db{dir.file("demo.db")};
  std::string rows;
  for (const auto& table : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    for (const auto& row : db.rows("SELECT * FROM " + table[0] + "")) {
      rows += table[0];
      for (const std::string& v : row) rows += "|" + v;
      rows += "\n";
    }
  }
  files["demo.db rows"] = rows;
  for (const std::string& name : dir.names()) {
    if (name.starts_with(".") || name == "demo.db") continue;
    std::string bytes = read_file(dir.file(name));
    // PostScript carries the moment it was written; nothing else of it may differ.
    if (name.ends_with(".ps")) bytes = std::regex_replace(bytes, std::regex("%%CreationDate: [^\n]*"), "%%CreationDate:");
    files[name] = bytes;
  }
  return files;
}

TEST(Locale, EveryFileIsTheSameUnderAnyLocaleTheProgramTakes) {
  // A program under the address sanitizer wants its runtime first; the preloaded library does
  // not need that.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  const std::string preload = std::string("LD_PRELOAD=") + KORU2_TAKE_LOCALE;

  // The logos' paths are stored in the database: every locale works in the same folder.
  Dir dir;
  const std::map<std::string, std::string> reference =
      day_of_work(dir, {"LC_ALL=C", preload, "ASAN_OPTIONS=" + asan_options});
  ASSERT_TRUE(reference.contains("cartas.pdf") && reference.contains("pagina.wsy") && reference.contains("traza.txt") &&
              reference.contains("sentencias.log") && reference.contains("koru2.toml") && reference.contains("pagina001.png"))
      << ::testing::PrintToString(dir.names());
  ASSERT_THAT(reference.at("traza.txt"), HasSubstr(".5")) << "no decimals reached the trace";

  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    // The system's locale, else one made for the test (scripts/make-locales makes them).
    auto env = test::locale_env(locale);
    if (!env) {
      ADD_FAILURE() << "the locale " << locale << " cannot be made (Debian locales, localedef)";
      continue;
    }
    env->insert(env->end(), {std::string("LC_ALL=") + locale, preload, "ASAN_OPTIONS=" + asan_options});
    for (const std::string& name : dir.names()) std::filesystem::remove_all(dir.file(name));
    const auto files = day_of_work(dir, *env);
    std::vector<std::string> names, reference_names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    for (const auto& [name, bytes] : reference) reference_names.push_back(name);
    EXPECT_EQ(names, reference_names);
    for (const auto& [name, bytes] : reference) {
      const auto it = files.find(name);
      if (it == files.end()) continue;
      const auto differ = std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end());
      EXPECT_TRUE(it->second == bytes) << name << " differs from the C locale's at byte "
                                       << (differ.first - bytes.begin()) << " of " << bytes.size();
    }
  }
}

}  // namespace
}  // namespace koru2::e2e
