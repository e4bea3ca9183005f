// The tools around the letter run: settings listed, shown and set (and the letter following
// them), the schema created once, and a page picture rendered to PNG and to PDF.
#include <fmt/format.h>
#include <sys/stat.h>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

const char* const kSettingKeys[] = {"KORU2:CIUDAD", "KORU2:CpotVac", "KORU2:Idioma", "KORU2:IgnorarTNM", "KORU2:TSALARIO",
                                    "KORU2:TextoRC", "KORU2:firmaVoBo", "KORU:Debug", "RPT:Logo"};

TEST(SettingsCommand, ListShowAndSet) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);

  // The demo sets the vacation concept; a run stores the other settings with their defaults.
  Result r = koru2({"settings", "--db", db}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(KORU2:CpotVac += 105 +Concepto de Vacaciones \(Alfanumerica\)\n)")))
      << r.out;
  const std::vector<std::string> run_args = std::vector<std::string>{"run", "--db", db} + demo_period() +
                                            std::vector<std::string>{"--output", "cartas.pdf", "--trace", "traza.txt"};
  ASSERT_EQ(koru2(run_args, dir).status, 0);
  r = koru2({"settings", "--db", db}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto listed = lines(r.out);
  ASSERT_EQ(listed.size(), std::size(kSettingKeys)) << r.out;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_THAT(listed[i], StartsWith(std::string(kSettingKeys[i]) + " "));  // in key order
    EXPECT_THAT(listed[i], HasSubstr(" = "));
  }
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(KORU2:CIUDAD += Medellín, +Ciudad de Origen \(Alfanumerica\)\n)")))
      << r.out;

  struct Case {
    const char* key;
    std::string shown;  // before
    std::string value;
    std::string in_letter;  // what the letter then prints
  };
  const Case cases[] = {
      {"KORU2:CIUDAD", "Medellín,", "Bogotá,", "Bogotá,"},
      {"KORU2:TextoRC", "Recibi Conforme", "Recibido y aceptado", "Recibido y aceptado"},
      {"KORU2:firmaVoBo", "VoBo Director Relaciones Industriales", "Jefe de Personal", "Jefe de Personal"},
      {"KORU2:TSALARIO", "Salario Mensual :", "Sueldo básico mensual :", "Sueldo básico m"},  // 15 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    r = koru2({"settings", "--db", db, c.key}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.shown + "\n");
    r = koru2({"settings", "--db", db, c.key, c.value}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.key) + " = " + c.value + "\n");
    EXPECT_EQ(koru2({"settings", "--db", db, c.key}, dir).out, c.value + "\n");
    EXPECT_EQ(Db{db}.value(std::string("SELECT VALOR FROM VSV WHERE CLAVE = '") + c.key + "'"), c.value);
  }
  r = koru2(run_args, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto pages = pdf_pages(dir.file("cartas.pdf"), dir);
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(\nBogotá, +Julio12 de 2024\n)"))) << pages[0];
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(\nSueldo básico m +4,200,000\n)"))) << pages[0];
  EXPECT_THAT(pages[0], HasSubstr("Recibido y aceptado"));
  EXPECT_THAT(pages[0], HasSubstr("Jefe de Personal"));
  EXPECT_THAT(pages[0], Not(HasSubstr("Medellín")));

  // A key no run has met yet: shown as missing; set, it is stored.
  r = koru2({"settings", "--db", db, "KORU2:Nueva"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("KORU2:Nueva"));
  EXPECT_EQ(koru2({"settings", "--db", db, "KORU2:Nueva", "sí"}, dir).status, 0);
  EXPECT_EQ(koru2({"settings", "--db", db, "KORU2:Nueva"}, dir).out, "sí\n");
}

// A numeric setting takes only a number: anything else is refused and nothing is stored. A
// text longer than the letter keeps of it, or with characters the letter cannot print, is
// stored with a warning. Every line on standard error starts with "koru2:".
TEST(SettingsCommand, NumbersAreCheckedAndLongTextsWarned) {
  Dir dir;
  const Db db{dir.file("demo.db")};
  ASSERT_EQ(koru2({"demo", "--db", db.path}, dir).status, 0);
  db.exec("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('NOM:Tope', '1', 'Tope', 'Numerica')");

  struct Case {
    const char* key;
    std::string value;
    int status;
    std::string err;     // a line of standard error; empty: nothing there
    std::string stored;  // the value then in the store ("-": no such setting)
  };
  const Case cases[] = {
      // The letter's numeric setting, not in the store yet: the letter's type word counts.
      {"KORU:Debug", "abc", 2, "koru2: KORU:Debug is a numeric setting: \"abc\" is not a whole number", "-"},
      {"KORU:Debug", "1.5", 2, "koru2: KORU:Debug is a numeric setting: \"1.5\" is not a whole number", "-"},
      {"KORU:Debug", "", 2, "koru2: KORU:Debug is a numeric setting", "-"},
      {"KORU:Debug", "99999999999999999999", 2, "koru2: KORU:Debug: 99999999999999999999 is out of range", "-"},
      {"KORU:Debug", " 1 ", 0, "", " 1 "},
      {"KORU:Debug", "-3", 0, "", "-3"},
      {"KORU:Debug", "x1", 2, "koru2: KORU:Debug is a numeric setting", "-3"},
      // Another numeric setting of the store, by its stored type word: any number.
      {"NOM:Tope", "2.5", 0, "", "2.5"},
      {"NOM:Tope", "dos", 2, "koru2: NOM:Tope is a numeric setting: \"dos\" is not a number", "2.5"},
      // Texts: the letter keeps 15 characters of the city (counted as the letter counts them,
      // one a character), 20 of the vacation concept, 50 of the captions.
      {"KORU2:CIUDAD", "Santiago de Cali, Valle,", 0,
       "koru2: warning: KORU2:CIUDAD: the value has 24 characters; the letter keeps only the first 15: "
       "\"Santiago de Cal\"",
       "Santiago de Cali, Valle,"},
      {"KORU2:CIUDAD", "Medellín, Antio", 0, "", "Medellín, Antio"},
      {"KORU2:CpotVac", std::string(21, '7'), 0, "the first 20: \"" + std::string(20, '7') + "\"",
       std::string(21, '7')},
      {"KORU2:TextoRC", std::string(51, 'R'), 0, "the first 50", std::string(51, 'R')},
      {"KORU2:IgnorarTNM", "Si", 0, "", "Si"},  // only its first letter counts, by design
      {"KORU2:TSALARIO", "Sueldo :", 0, "", "Sueldo :"},
      {"KORU2:CIUDAD", "Łódź,", 0, "koru2: warning: KORU2:CIUDAD: characters outside Windows-1252 print as \"?\"",
       "Łódź,"},
      {"NOM:Texto", std::string(300, 't'), 0, "", std::string(300, 't')},  // not the letter's: no width known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    const Result r = koru2({"settings", "--db", db.path, c.key, c.value}, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_THAT(r.err, HasSubstr(c.err));
    }
    for (const std::string& line : lines(r.err)) EXPECT_THAT(line, StartsWith("koru2: "));
    EXPECT_EQ(r.out, c.status == 0 ? std::string(c.key) + " = " + c.value + "\n" : std::string()) << r.out;
    const std::string stored = db.value(std::string("SELECT coalesce(max(VALOR), '-') FROM VSV WHERE CLAVE = '") +
                                        c.key + "'");
    EXPECT_EQ(stored, c.stored);
  }
  // A key of the letter set before any run met it is stored with its caption and type word.
  EXPECT_EQ(db.value("SELECT DESCRIPCION || '/' || TIPO FROM VSV WHERE CLAVE = 'KORU:Debug'"), "Visualizar/Numerica");
  EXPECT_EQ(db.value("SELECT DESCRIPCION || '/' || TIPO FROM VSV WHERE CLAVE = 'KORU2:CIUDAD'"),
            "Ciudad de Origen/Alfanumerica");
}

TEST(SettingsCommand, ARunStoresTheDefaultsItMeets) {
  Dir dir;
  const std::string db = dir.file("nomina.db");
  ASSERT_EQ(koru2({"init", "--db", db}, dir).status, 0);
  Result r = koru2({"settings", "--db", db}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  r = koru2({"run", "--db", db, "--output", "cartas.pdf", "--trace", "traza.txt", "--date", "2024-07-12"}, dir);
  EXPECT_EQ(r.status, 3);  // nobody to write to
  r = koru2({"settings", "--db", db}, dir);
  EXPECT_EQ(lines(r.out).size(), std::size(kSettingKeys)) << r.out;
  EXPECT_EQ(koru2({"settings", "--db", db, "KORU2:CIUDAD"}, dir).out, "Medellín,\n");
  EXPECT_EQ(koru2({"settings", "--db", db, "KORU:Debug"}, dir).out, "0\n");
}

// Text stored by other means is listed with its control characters escaped, so that a value
// cannot drive the terminal; the command itself stores no such key or value, nor an empty or
// blank key.
TEST(SettingsCommand, ControlCharactersAreShownEscapedAndRefused) {
  Dir dir;
  const Db db{dir.file("k.db")};
  ASSERT_EQ(koru2({"init", "--db", db.path}, dir).status, 0);
  auto hex = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += fmt::format("{:02X}", static_cast<unsigned char>(c));
    return out;
  };
  struct Stored {
    std::string key, value, shown;
  } stored[] = {
      {"T1", "\x1b]0;pwned\x07", "\\e]0;pwned\\x07"},
      {"T2", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"T3", "del\x7f", "del\\x7f"},
      {"T4", "csi\xc2\x9b" "31m", "csi\\x9b31m"},
      {"T5", "bad\xff", "bad\\xff"},
      {"T6", "Medellín, sí", "Medellín, sí"},
  };
  for (const Stored& s : stored) {
    db.exec(fmt::format("INSERT INTO VSV (CLAVE, VALOR) VALUES ('{}', CAST(X'{}' AS TEXT))", s.key, hex(s.value)));
  }
  const Result list = koru2({"settings", "--db", db.path}, dir);
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, Not(HasSubstr("\x1b")));
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.key);
    EXPECT_THAT(list.out, HasSubstr(s.key + std::string(20 - s.key.size(), ' ') + " = " + s.shown));
    const Result one = koru2({"settings", "--db", db.path, s.key}, dir);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, s.shown + "\n");
  }

  const std::string stored_before = db.value("SELECT group_concat(CLAVE || '=' || VALOR, ';') FROM VSV");
  struct Refused {
    std::string key, value, err;
  } refused[] = {
      {"", "x", "koru2: a setting's key cannot be empty or blank; nothing was stored\n"},
      {"   ", "x", "koru2: a setting's key cannot be empty or blank; nothing was stored\n"},
      {"K\x1b[2J", "x",
       "koru2: the key K\\e[2J holds a control character or a byte that is not UTF-8; nothing was stored\n"},
      {"K", "a\nb", "koru2: K: the value a\\nb holds a control character or a byte that is not UTF-8; nothing was stored\n"},
      {"K", "\x1b[31mred", "koru2: K: the value \\e[31mred holds a control character or a byte that is not UTF-8; "
                           "nothing was stored\n"},
      {"K", "x\x7f", "koru2: K: the value x\\x7f holds a control character or a byte that is not UTF-8; nothing was "
                     "stored\n"},
      {"K", "\xc2\x9b", "koru2: K: the value \\x9b holds a control character or a byte that is not UTF-8; nothing "
                        "was stored\n"},
      {"T6", "caf\xe9", "koru2: T6: the value caf\\xe9 holds a control character or a byte that is not UTF-8; "
                        "nothing was stored\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.err);
    const Result set = koru2({"settings", "--db", db.path, r.key, r.value}, dir);
    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.err, r.err);
    EXPECT_EQ(set.out, "");
  }
  EXPECT_EQ(db.value("SELECT group_concat(CLAVE || '=' || VALOR, ';') FROM VSV"), stored_before);
}

// Without --db, init and settings take db from the configuration file, trusted as a run
// trusts it.
TEST(SettingsCommand, TheDatabaseComesFromTheConfigurationFile) {
  Dir dir;
  write_file(dir.file("koru2.toml"), "db = \"k.db\"\noutput = \"cartas.pdf\"\n");
  Result r = koru2({"init"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir.file("k.db")));
  ASSERT_EQ(koru2({"settings", "KORU2:CIUDAD", "Cali,"}, dir).status, 0);
  EXPECT_EQ(koru2({"settings", "KORU2:CIUDAD"}, dir).out, "Cali,\n");
  write_file(dir.file("otro.toml"), "db = \"otro.db\"\n");
  EXPECT_EQ(koru2({"init", "--config", "otro.toml"}, dir).status, 0);
  EXPECT_TRUE(exists(dir.file("otro.db")));

  struct Case {
    std::string text;
    mode_t mode;
    std::string err;
  } cases[] = {
      {"db = \"k.db\"\n", 0666,
       "koru2: koru2.toml skipped: writable by every user (give it with --config to read it all the same)\n"
       "koru2: settings: --db is required (on the command line, or as db in the configuration file)\n"},
      {"db = \"k.db\"\noutptu = \"a.pdf\"\n", 0644, "koru2: koru2.toml:2:1: unknown key outptu; did you mean output?\n"},
      {"db = 5\n", 0644, "koru2: koru2.toml:1:6: db: expected a string, not an integer\n"},
      {"output = \"a.pdf\"\n", 0644,
       "koru2: settings: --db is required (on the command line, or as db in the configuration file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    write_file(dir.file("koru2.toml"), c.text);
    ASSERT_EQ(::chmod(dir.file("koru2.toml").c_str(), c.mode), 0);
    r = koru2({"settings", "KORU2:CIUDAD"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(InitCommand, CreatesTheSchemaOnceOnly) {
  Dir dir;
  const Db db{dir.file("nomina.db")};
  Result r = koru2({"init", "--db", db.path}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string tables = "CPR,CPT,DNH,DTS,DTX,EMP,FAC,HSL,MLQ,TNM,VAC,VSV,VSY";
  EXPECT_EQ(db.value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)"),
            tables);
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('E1')");

  r = koru2({"init", "--db", db.path}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(db.path));
  EXPECT_EQ(db.value("SELECT group_concat(EMPLEADO) FROM EMP"), "E1");  // left as it was

  // The settings tool on a database without the schema says so in one line.
  const Db other{dir.file("otra.db")};
  other.exec("CREATE TABLE clientes (id INTEGER)");
  r = koru2({"settings", "--db", other.path}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

std::uint32_t be32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(RenderCommand, APageToPngAndPdf) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  ASSERT_EQ(koru2(std::vector<std::string>{"run", "--db", db} + demo_period() +
                      std::vector<std::string>{"--destination", "MetaFile", "--output", "carta", "--preview", "close",
                                               "--trace", "traza.txt"},
                  dir)
                .status,
            0);

  Result r = koru2({"render", "carta001.wmf", "pagina.png"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string png = read_file(dir.file("pagina.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  const std::uint32_t w = be32(png, 16), h = be32(png, 20);
  EXPECT_GT(w, 0u);
  EXPECT_NEAR(static_cast<double>(h) / w, 11.0 / 8.5, 0.01);  // the letter's paper

  r = koru2({"render", "carta007.wmf", "pagina.pdf"}, dir);  // the long letter's second page
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pdf_page_count(dir.file("pagina.pdf"), dir), 1);
  const Result info = run({"pdfinfo", dir.file("pagina.pdf")}, dir);
  EXPECT_THAT(info.out, HasSubstr("612 x 792 pts"));
  r = koru2({"render", "carta001.wmf", "primera.pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto text = pdf_pages(dir.file("primera.pdf"), dir);
  ASSERT_EQ(text.size(), 1u);
  for (const char* part : {"Industrias del Norte S.A.S.", "Restrepo Gómez Juan Carlos", "Periodo de Causación :",
                           "Vacaciones disfrutadas", "Recibi Conforme"})
    EXPECT_THAT(text[0], HasSubstr(part)) << part << "\n" << text[0];
  EXPECT_THAT(pdf_pages(dir.file("pagina.pdf"), dir).at(0), HasSubstr("Total ...."));

  // Failures: one line, no crash.
  write_file(dir.file("roto.wmf"), std::string(300, '\x5a'));
  const std::pair<std::vector<std::string>, int> failures[] = {
      {{"render", "roto.wmf", "roto.png"}, 1},
      {{"render", "carta001.wmf", "pagina.txt"}, 1},
      {{"render", "no-existe.wmf", "pagina.png"}, 2},
  };
  for (const auto& [args, status] : failures) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    r = koru2(args, dir);
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(r.err.empty());
    if (status == 1) {
      EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
  }
  EXPECT_FALSE(exists(dir.file("roto.png")));
}

}  // namespace
}  // namespace koru2::e2e
