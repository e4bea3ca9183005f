// The configuration file of `koru2 run`: where it is found, what overrides what, what the demo
// writes, and the one-line errors of a bad file; and the command line's suggestions for a
// misspelt command or option.
#include <cstdlib>
#include <regex>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// A folder of its own for the user's configuration ($XDG_CONFIG_HOME) during one test.
class ConfigFile : public ::testing::Test {
 protected:
  // The program runs in `dir`, where it looks for koru2.toml; `home` takes the place of the user's
  // configuration folder, so a developer's own koru2.toml can't change the results.
  Dir dir, home;
  void SetUp() override {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // The value is copied into a string at once, because the pointer from getenv may no longer
    // hold it after setenv. An unset variable becomes nullopt, which is kept apart from one set to
    // an empty text.
    saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
  }
  // A variable that was unset before is removed again instead of being left empty, so later tests
  // in this process see the environment they would have had.
  void TearDown() override {
    if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  // Writes the file under the koru2 subfolder of `home`. A test that doesn't call this has no user
  // file.
  void user_config(const std::string& text) const {
    std::filesystem::create_directories(home.file("koru2"));
    write_file(home.file("koru2/koru2.toml"), text);
  }
  // The line of `--print-config` for one option: `name = value  # origin`.
  std::string shown(const std::vector<std::string>& args, const std::string& name) const {
    // The caller's words come after `--print-config`, and each call starts the program anew, so
    // the answer reflects the files as they are at that moment.
    const Result r = koru2(std::vector<std::string>{"run", "--print-config"} + args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& line : lines(r.out)) {
      // The name must be followed by " = ", so a longer name that begins alike doesn't match. For
      // "db" this takes either `db = "x.db"  # command line` or `# db is not set`.
      if (line.starts_with(name + " = ") || line == "# " + name + " is not set") return line;
    }
    // No expected line equals this text, so an option missing from the output fails the caller's
    // comparison with a readable reason.
    return "(not shown)";
  }
  std::optional<std::string> saved;
};

TEST_F(ConfigFile, TheCommandLineOverridesTheFileWhichOverridesTheDefaults) {
  write_file(dir.file("koru2.toml"), "db = \"nomina.db\"\noutput = \"carpeta.pdf\"\ncopies = 3\n"
                                     "criterion = [\"Area\", \"Seccion\"]\nlandscape = true\n");
  user_config("db = \"usuario.db\"\ntrace = \"usuario.txt\"\n");
  write_file(dir.file("otro.toml"), "db = 'otro.db'\nfilter = 'EMP.AREA = \"A1\"'\n");
  struct Case {
    std::vector<std::string> args;
    std::string name, line;
  } cases[] = {
      {{}, "db", "db = \"nomina.db\"  # koru2.toml"},
      {{}, "output", "output = \"carpeta.pdf\"  # koru2.toml"},
      {{}, "copies", "copies = 3  # koru2.toml"},
      {{}, "landscape", "landscape = true  # koru2.toml"},
      {{}, "criterion", "criterion = [\"Area\", \"Seccion\"]  # koru2.toml"},
      {{}, "driver", "driver = \"PDF\"  # default"},
      // The folder's file is read instead of the user's, not besides it.
      {{}, "trace", "trace = \"koru2-trace.txt\"  # default"},
      {{}, "filter", "# filter is not set"},
      {{"--output", "linea.pdf"}, "output", "output = \"linea.pdf\"  # command line"},
      {{"--output=linea.pdf"}, "output", "output = \"linea.pdf\"  # command line"},
      {{"--criterion", "Nivel"}, "criterion", "criterion = [\"Nivel\"]  # command line"},
      {{"--db", "x.db"}, "db", "db = \"x.db\"  # command line"},
      {{"--config", "otro.toml"}, "db", "db = \"otro.db\"  # otro.toml"},
      {{"--config", "otro.toml"}, "filter", "filter = \"EMP.AREA = \\\"A1\\\"\"  # otro.toml"},
      {{"--config", "otro.toml"}, "output", "output = \"cartas.pdf\"  # default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " with " + std::to_string(c.args.size()) + " words");
    EXPECT_EQ(shown(c.args, c.name), c.line);
  }
  // Without a file in the folder, the user's own is read.
  std::filesystem::remove(dir.file("koru2.toml"));
  EXPECT_EQ(shown({}, "db"), "db = \"usuario.db\"  # " + home.file("koru2/koru2.toml"));
  EXPECT_EQ(shown({}, "trace"), "trace = \"usuario.txt\"  # " + home.file("koru2/koru2.toml"));
  std::filesystem::remove(home.file("koru2/koru2.toml"));
  EXPECT_EQ(shown({}, "db"), "# db is not set");
  // The options shown read back as a configuration file that gives the same options.
  const Result all = koru2({"run", "--print-config", "--config", "otro.toml", "--company", "Café \"El Cerro\""}, dir);
  ASSERT_EQ(all.status, 0) << all.err;
  write_file(dir.file("vuelta.toml"), all.out);
  EXPECT_EQ(shown({"--config", "vuelta.toml"}, "company"), "company = \"Café \\\"El Cerro\\\"\"  # vuelta.toml");
  EXPECT_EQ(shown({"--config", "vuelta.toml"}, "db"), "db = \"otro.db\"  # vuelta.toml");
}

TEST_F(ConfigFile, TheDemoWritesTheRunOptionsThatPrintItsLetters) {
  const Result demo = koru2({"demo", "--db", "demo.db", "--employees", "30"}, dir);
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_THAT(demo.out, HasSubstr("wrote koru2.toml in this folder"));
  const std::string written = read_file(dir.file("koru2.toml"));
  for (const char* line : {"db = \"demo.db\"\n", "payroll-type = \"Q\"\n", "company-table = \"CIAS\"\n",
                           "date = \"2024-07-12\"\n", "criterion = [\"Area\", \"Departamento\"]\n"}) {
    EXPECT_THAT(written, HasSubstr(line)) << line << written;
  }
  const Result run = koru2({"run"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "koru2: 28 letters, 29 pages; printed to cartas.pdf (29 pages, 1 copy)\n");
  const Result text = e2e::run({"pdftotext", "-layout", "cartas.pdf", "-"}, dir);
  for (const char* part : {"Industrias del Norte S.A.S.", "Julio12 de 2024", "Concepto        Descripcion",
                           "Total ....", "Area :"}) {
    EXPECT_THAT(text.out, HasSubstr(part)) << part;
  }
  EXPECT_GT(lines(e2e::run({"pdfimages", "-list", "cartas.pdf"}, dir).out).size(), 2u);  // the logos

  // A second demo keeps the folder's file as it is, and says so.
  const Result again = koru2({"demo", "--db", "otra.db", "--employees", "2"}, dir);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("kept the existing koru2.toml of this folder"));
  EXPECT_THAT(again.out, HasSubstr("--db otra.db"));
  EXPECT_EQ(read_file(dir.file("koru2.toml")), written);
}

TEST_F(ConfigFile, ABadFileIsAUsageErrorOfOneLine) {
  write_file(dir.file("mal.toml"), "db = \"x.db\"\noutptu = \"a.pdf\"\n");
  write_file(dir.file("cero.toml"), "db = \"x.db\"\ncopies = 0\n");
  write_file(dir.file("nada.toml"), "landscape = true\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"run", "--config", "falta.toml"}, "koru2: run: --config falta.toml: no such file\n"},
      {{"run", "--config", "."}, "koru2: run: --config .: not a regular file\n"},
      {{"run", "--config", "mal.toml"}, "koru2: mal.toml:2:1: unknown key outptu; did you mean output?\n"},
      {{"run", "--config", "cero.toml"}, "koru2: cero.toml:2:10: copies: Value 0 not in range 1 to 999\n"},
      {{"run", "--config", "nada.toml"},
       "koru2: run: --db is required (on the command line, or as db in the configuration file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = koru2(c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Another command does not read the folder's file.
  write_file(dir.file("koru2.toml"), "no_such_key = 1\n");
  EXPECT_EQ(koru2({"init", "--db", "nueva.db"}, dir).status, 0);
}

// A file that is not TOML is refused with the place and the parser's reason, and no more of
// the file than that.
TEST_F(ConfigFile, AMalformedFileIsRefusedWithItsPlace) {
  struct Case {
    std::string text, err;
  } cases[] = {
      {"db = \"x\n", "bad.toml:1:8: Error while parsing string: unescaped control characters other than TAB (U+0009) "
                     "are explicitly prohibited"},
      {"db = \"a\"\ndb = \"b\"\n", "bad.toml:2:6: Error while parsing key-value pair: cannot redefine existing string 'db'"},
      {std::string("output = \"a\0b.pdf\"\n", 19), "bad.toml:1:12: a NUL byte: not a TOML file"},
      {"output = \"a\\u0000b.pdf\"\n", "bad.toml:1:10: output: a value cannot hold a NUL character"},
      {"root:*:20228:0:99999:7:::\n", "bad.toml:1:5: Error while parsing key-value pair: expected '=', saw ':'"},
      {"landscape = \"yes\"\n", "bad.toml:1:13: landscape: expected true or false, not a string"},
      {"copies = 2.5\n", "bad.toml:1:10: copies: expected a whole number, not a float"},
      {"copies = 1000\n", "bad.toml:1:10: copies: Value 1000 not in range 1 to 999"},
      {"company = 5\n", "bad.toml:1:11: company: expected a string, not an integer"},
      {"criterion = [\"Area\", 2]\n", "bad.toml:1:22: criterion: expected a string, not an integer"},
      {"output = [\"a.pdf\"]\n", "bad.toml:1:10: output: expected one value, not an array"},
      {"[run]\noutput = \"a.pdf\"\n", "bad.toml:1:2: unknown key run; did you mean gui?"},
      {"\"out\\u001b[2Jput\" = \"a.pdf\"\n", "bad.toml:1:1: unknown key out\\e[2Jput"},
      // Characters outside ASCII where TOML allows none, which the parser must not be left to test.
      {"copies = 1 é\n", "bad.toml:1:12: Error while parsing key-value pair: expected a comment or whitespace, saw 'é'"},
      {"\xef\xbb\xb7" "d = 1\n", "bad.toml:1:1: Error while parsing root table: expected keys, tables, whitespace or "
                            "comments, saw '\xef\xbb\xb7'"},
      {"copies = 12é\"x\"\n", "bad.toml:1:12: Error while parsing decimal integer: expected digit, saw 'é'"},
      {"company = \"\"\"a\\\n  é\"\"\"\n", "bad.toml:2:3: a character outside ASCII after a backslash in a multi-line string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    write_file(dir.file("bad.toml"), c.text);
    const Result r = koru2({"run", "--config", "bad.toml", "--db", "x.db"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "koru2: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// Values are read as TOML reads them: '#' inside a string, escapes, literal and multi-line
// strings, integers where a number is meant, a date, arrays, booleans.
TEST_F(ConfigFile, ValuesAreReadAsTomlReadsThem) {
  struct Case {
    std::string text, line;
  } cases[] = {
      {"filter = \"EMP.AREA <> '#x'\"  # a comment\n", "filter = \"EMP.AREA <> '#x'\""},
      {"filter = 'EMP.AREA = \"C:\\x\"'\n", "filter = \"EMP.AREA = \\\"C:\\\\x\\\"\""},
      {"filter = \"\"\"\nEMP.AREA = 'A1'\nAND EMP.NIVEL = '2'\"\"\"\n",
       "filter = \"EMP.AREA = 'A1'\\nAND EMP.NIVEL = '2'\""},
      {"company = \"Caf\\u00e9\\tLtda\"\n", "company = \"Café\\tLtda\""},
      {"year = 2024\n", "year = \"2024\""},
      {"month = \"07\"\n", "month = \"07\""},
      {"copies = 3\n", "copies = 3"},
      {"copies = \"3\"\n", "copies = 3"},
      {"statement-timeout = 0\n", "statement-timeout = 0"},
      {"date = 2024-07-12\n", "date = \"2024-07-12\""},
      {"criterion = [\"Area\", 'Nivel=2']\n", "criterion = [\"Area\", \"Nivel=2\"]"},
      {"criterion = \"Area\"\n", "criterion = [\"Area\"]"},
      {"landscape = true\n", "landscape = true"},
      {"landscape = false\n", "landscape = false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir.file("values.toml"), c.text);
    const std::string key = c.line.substr(0, c.line.find(' '));
    EXPECT_EQ(shown({"--config", "values.toml"}, key), c.line + "  # values.toml");
  }
}

// --print-config writes a file that reads back as the same options, whatever the text: each
// value is read back by koru2 and by another TOML reader (Python's).
TEST_F(ConfigFile, PrintedOptionsReadBackTheSame) {
  const std::string values[] = {
      "EMP.AREA = 'A1' AND EMP.NOMBRES <> \"x\"",
      "both ' and \" and ''' and \"\"\"",
      "a backslash before a quote \\\" and at the end \\",
      "C:\\nomina\\cartas",
      "line one\nline two\r\nline three",
      "EMP.AREA <> '#x' # not a comment",
      "Ñandú, Peñalosa y Müller: 5 €",
      "tab\there, bell\a, escape\x1b[31m, delete\x7f, unit\x1f",
      "=[]{}",
      "",
  };
  const bool python = run({"/usr/bin/python3", "-c", "import tomllib"}, dir).status == 0;
  if (!python) std::cout << "[ SKIPPED  ] Python's TOML reader is not installed: koru2 reads back alone\n";
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    const Result first = koru2({"run", "--print-config", "--filter", v, "--company", v, "--criterion", v}, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir.file("back.toml"), first.out);
    const Result second = koru2({"run", "--print-config", "--config", "back.toml"}, dir);
    ASSERT_EQ(second.status, 0) << second.err;
    // The same lines, each now from the file.
    for (const std::string key : {"filter", "company", "criterion"}) {
      std::string before, after;
      for (const std::string& l : lines(first.out)) {
        if (l.starts_with(key + " = ")) before = l;
      }
      for (const std::string& l : lines(second.out)) {
        if (l.starts_with(key + " = ")) after = l;
      }
      ASSERT_TRUE(before.ends_with("  # command line")) << before;
      EXPECT_EQ(after, before.substr(0, before.size() - std::string("command line").size()) + "back.toml");
    }
    if (!python) continue;
    const Result read = run({"/usr/bin/python3", "-c",
                             "import tomllib\n"
                             "d = tomllib.load(open('back.toml', 'rb'))\n"
                             "open('value', 'wb').write(d['filter'].encode())\n"
                             "assert d['company'] == d['filter'] and d['criterion'] == [d['filter']]\n"},
                            dir);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read_file(dir.file("value")), v);
  }
}

// A server URI's password never shows: --print-config writes the URI again with "****" in its
// place, from libpq's reading of it; messages name the server without it.
TEST_F(ConfigFile, APasswordIsNeverShown) {
  struct Case {
    std::string uri, shown;
  } cases[] = {
      {"postgresql://clerk:s3cret@db.example:5433/nomina", "postgresql://clerk:****@db.example:5433/nomina"},
      {"postgresql://clerk@db.example/nomina?password=s3cret&sslmode=require",
       "postgresql://clerk:****@db.example/nomina?sslmode=require"},
      {"postgres://cl%40rk:s3%3Acret@[::1]:5432/n%C3%B3mina", "postgresql://cl%40rk:****@[::1]:5432/n%C3%B3mina"},
      {"postgresql:///nomina?host=/run/postgresql&password=s3cret",
       "postgresql://:****@/nomina?host=%2Frun%2Fpostgresql"},
      {"postgresql://clerk@db.example/nomina", "postgresql://clerk@db.example/nomina"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const Result r = koru2({"run", "--print-config", "--db", c.uri}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const bool masked = c.shown != c.uri;
    EXPECT_THAT(r.out, HasSubstr("db = \"" + c.shown + "\"  # command line" + (masked ? ", password masked\n" : "\n")));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3cret")));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3%3Acret")));
  }
  // From the file, and in the message of a server that cannot be reached.
  write_file(dir.file("koru2.toml"), "db = \"postgresql://clerk:s3cret@127.0.0.1:1/nomina?connect_timeout=2\"\n");
  Result r = koru2({"run", "--print-config"}, dir);
  EXPECT_THAT(r.out, HasLine("db = \"postgresql://clerk:****@127.0.0.1:1/nomina?connect_timeout=2\"  # koru2.toml, "
                              "password masked"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"run"}, {"settings"}, {"init"}}) {
    r = koru2(args, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("host=127.0.0.1 port=1 dbname=nomina user=clerk"));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3cret")));
  }
}

TEST(CommandLine, AMisspeltWordGetsTheNearestOne) {
  Dir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"rn"}, "koru2: unknown command 'rn'; did you mean 'run'?\n"},
      {{"dem", "--db", "x.db"}, "koru2: unknown command 'dem'; did you mean 'demo'?\n"},
      {{"settigns"}, "koru2: unknown command 'settigns'; did you mean 'settings'?\n"},
      {{"print"}, "koru2: unknown command 'print' (the commands: run, init, demo, copy, settings, render, help)\n"},
      {{"--versoin"}, "koru2: unknown option --versoin; did you mean --version?\n"},
      {{"run", "--dbb", "x.db"}, "koru2: run: unknown option --dbb; did you mean --db?\n"},
      {{"run", "--db", "x.db", "--landscpe"}, "koru2: run: unknown option --landscpe; did you mean --landscape?\n"},
      {{"run", "--db", "x.db", "--outptu=a.pdf"}, "koru2: run: unknown option --outptu; did you mean --output?\n"},
      {{"demo", "--db", "x.db", "--employes", "3"}, "koru2: demo: unknown option --employes; did you mean --employees?\n"},
      {{"run", "--db", "x.db", "--zzzzzz"}, "koru2: run: unknown option --zzzzzz\n"},
      {{"run", "--copies", "0", "--db", "x.db"}, "koru2: run: --copies: the value must be a whole number from 1 to 999\n"},
      {{}, "koru2: a command is needed: run, init, demo, copy, settings, render or help (koru2 help tells more)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result r = koru2(c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // The command line without the windowed front beside it: --gui says so in one line.
  std::filesystem::create_directories(dir.file("solo"));
  std::filesystem::copy_file(KORU2_BINARY, dir.file("solo/koru2"));
  const Result gui = run({dir.file("solo/koru2"), "run", "--gui", "--db", "demo.db"}, dir);
  EXPECT_EQ(gui.status, 1);
  EXPECT_EQ(gui.err,
            "koru2: --gui: the windowed front is not installed (no koru2-gui beside koru2; install the koru2-gui "
            "package)\n");
  EXPECT_EQ(gui.out, "");
  const Result version = koru2({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("koru2 [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  // The help names the program as it is called, not by the path it was started from.
  EXPECT_THAT(koru2({"--help"}, dir).out, HasSubstr("Usage: koru2 "));
}

}  // namespace
}  // namespace koru2::e2e
