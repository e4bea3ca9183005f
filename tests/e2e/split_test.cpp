// One PDF a letter (--split): a file a letter named after its employee, an index with each
// file's pages and SHA-256, each file's text the text of its letter's pages of the one-file
// print; names from hostile records stay plain names in the folder; a file in the way fails
// that letter alone, said on a line, and the run exits 1; the hidden folder a killed run left
// is swept.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

std::vector<std::string> split_args(const std::string& db, const std::string& destination = "Disco") {
  return std::vector<std::string>{"run", "--db", db, "--company", "Industrias Andinas S.A."} + demo_period() +
         std::vector<std::string>{"--destination", destination, "--trace", "trace.txt"};
}

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string text_of(const std::string& pdf, const Dir& dir, int first = 0, int last = 0) {
  std::vector<std::string> args = {"pdftotext", "-layout", "-enc", "UTF-8"};
  if (first > 0) args = args + std::vector<std::string>{"-f", std::to_string(first), "-l", std::to_string(last)};
  const Result r = run(args + std::vector<std::string>{pdf, "-"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << pdf;
  return r.out;
}

TEST(Split, OnePdfALetterWithItsIndexEachTheLettersPages) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  const Result whole = koru2(split_args(db) + std::vector<std::string>{"--output", "todas.pdf"}, dir);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Result r = koru2(split_args(db) + std::vector<std::string>{"--split", "cartas/{codigo}-{apellidos}.pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("printed to 23 PDFs with the index cartas/indice.csv"));
  EXPECT_FALSE(exists(dir.file("cartas.pdf")));

  const std::vector<std::string> index = lines(read_file(dir.file("cartas/indice.csv")));
  ASSERT_EQ(index.size(), 24u);
  EXPECT_EQ(index[0], "codigo,apellidos,nombres,archivo,paginas,sha256");
  std::vector<std::string> files = Dir::names_in(dir.file("cartas"));
  EXPECT_EQ(files.size(), 24u);  // the letters and the index, nothing half-written
  int page = 1;
  for (std::size_t i = 1; i < index.size(); ++i) {
    const std::vector<std::string> f = csv_fields(index[i]);
    ASSERT_EQ(f.size(), 6u) << index[i];
    SCOPED_TRACE(f[3]);
    EXPECT_EQ(f[3], f[0] + "-" + f[1] + ".pdf");
    const std::string pdf = dir.file("cartas/" + f[3]);
    const Result sum = run({"sha256sum", pdf}, dir);
    EXPECT_EQ(sum.out.substr(0, 64), f[5]);
    const Result info = run({"pdfinfo", pdf}, dir);
    EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPages: +" + f[4] + "\n"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("^Title: +Carta de vacaciones \u2014 " + f[1]))) << info.out;
    const int pages = std::stoi(f[4]);
    EXPECT_EQ(text_of(pdf, dir), text_of("todas.pdf", dir, page, page + pages - 1));
    page += pages;
    const Result check = run({"qpdf", "--check", pdf}, dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
  const Result whole_info = run({"pdfinfo", "todas.pdf"}, dir);
  EXPECT_TRUE(std::regex_search(whole_info.out, std::regex("\nPages: +" + std::to_string(page - 1) + "\n")))
      << "every page of the one file, once: " << page - 1 << "\n" << whole_info.out;
  EXPECT_THAT(read_file(dir.file("cartas/indice.csv")), HasSubstr("1001,")) << index[1];
}

TEST(Split, HostileRecordsStayPlainNamesInTheFolder) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  const Db data{db};
  const auto codes = data.rows("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO LIMIT 6");
  ASSERT_EQ(codes.size(), 6u);
  // Whatever the records say, the letters go into the folder, every one.
  data.exec("UPDATE EMP SET APELLIDOS = '../../fuera' WHERE EMPLEADO = '" + codes[0][0] + "';"
            "UPDATE EMP SET APELLIDOS = '.oculto', NOMBRES = 'a/b' WHERE EMPLEADO = '" + codes[1][0] + "';"
            "UPDATE EMP SET APELLIDOS = 'PEÑA', NOMBRES = 'X' WHERE EMPLEADO = '" + codes[2][0] + "';"
            "UPDATE EMP SET APELLIDOS = 'peña', NOMBRES = 'X' WHERE EMPLEADO = '" + codes[3][0] + "';"
            // What a spreadsheet would run as a formula: text in the index, no formula in a name.
            "UPDATE EMP SET APELLIDOS = '=HYPERLINK(\"http://x\";\"y\")', NOMBRES = '@SUM(1+1)' WHERE EMPLEADO = '" +
            codes[5][0] + "'");  // the fifth has no letter
  std::filesystem::create_directories(dir.file("a/b/c"));
  const Result r = koru2(split_args(db) + std::vector<std::string>{"--split", "a/b/c/{apellidos} {nombres}.pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dir::names_in(dir.file("a")), std::vector<std::string>{"b"});
  EXPECT_EQ(Dir::names_in(dir.file("a/b")), std::vector<std::string>{"c"});
  const std::vector<std::string> files = Dir::names_in(dir.file("a/b/c"));
  EXPECT_EQ(files.size(), 24u);
  for (const std::string& f : files) EXPECT_NE(f.front(), '.') << f;
  const std::string index = read_file(dir.file("a/b/c/indice.csv"));
  for (const char* name : {",_.._fuera ", ",oculto a_b.pdf,", ",PEÑA X.pdf,", ",peña X-2.pdf,",
                           ",\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\",'@SUM(1+1),_HYPERLINK(_http___x_;_y_) @SUM(1+1).pdf,"})
    EXPECT_THAT(index, HasSubstr(name)) << name << "\n" << index;
}

TEST(Split, AFileInTheWayFailsItsLetterAloneAndTheRunSaysSo) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  std::filesystem::create_directories(dir.file("cartas/carta-1.pdf"));  // a folder where the first letter goes
  std::filesystem::create_symlink("../fuera.pdf", dir.file("cartas/carta-2.pdf"));
  const Result r = koru2(split_args(db) + std::vector<std::string>{"--split", "cartas/carta-{n}.pdf"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("cartas/carta-1.pdf: not a regular file, so it is not replaced; the letter of "));
  EXPECT_THAT(r.err, HasSubstr("cartas/carta-2.pdf: not a regular file"));
  EXPECT_FALSE(exists(dir.file("fuera.pdf")));
  const std::vector<std::string> index = lines(read_file(dir.file("cartas/indice.csv")));
  EXPECT_EQ(index.size(), 22u);  // the header and the 21 letters written
  EXPECT_TRUE(exists(dir.file("cartas/carta-23.pdf")));
}

// A run killed outright leaves its hidden folder of letters; the next run into that folder
// removes it when its process is gone, and leaves a live process's alone.
TEST(Split, TheLettersFolderOfAGoneRunIsSwept) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = dir.file("cartas/.koru2-cartas-" + std::to_string(gone) + "-a1B2c3");
  const std::string live = dir.file("cartas/.koru2-cartas-" + std::to_string(::getpid()) + "-a1B2c3");
  for (const std::string& f : {stale, live}) {
    std::filesystem::create_directories(f);
    write_file(f + "/carta-1.pdf", "half a letter");
  }
  const Result r = koru2(split_args(db) + std::vector<std::string>{"--split", "cartas/carta-{n}.pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(stale)) << "the gone run's letters stay";
  EXPECT_TRUE(exists(live + "/carta-1.pdf")) << "a live run's letters were removed";
  EXPECT_EQ(Dir::names_in(dir.file("cartas")).size(), 25u);  // 23 letters, the index, the live run's folder
}

TEST(Split, IsRefusedWhereItCannotApply) {
  Dir dir;
  const std::string db = dir.file("demo.db");
  ASSERT_EQ(koru2({"demo", "--db", db}, dir).status, 0);
  const std::vector<std::string> before = dir.names();
  struct Case {
    std::vector<std::string> args;
    const char* error;
    const char* destination = "Disco";
  } cases[] = {
      {{"--split", "cartas/{cedula}.pdf"}, "--split: the pattern \"cartas/{cedula}.pdf\": unknown field {cedula}"},
      {{"--split", "{codigo}/x.pdf"}, "may only be in the file's name"},
      {{"--split", "{n}.ps", "--driver", "PostScript"}, "--split writes one PDF a letter: it needs"},
      {{"--split", "{n}.pdf"}, "--split writes one PDF a letter: it needs", "Impresora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Result r = koru2(split_args(db, c.destination) + c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
  }
  EXPECT_EQ(dir.names(), before);
}

}  // namespace
}  // namespace koru2::e2e
