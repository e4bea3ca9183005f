// What a run delivers, told truly: output targets refused before the run (exit 2, nothing
// written, the database untouched), the destination and driver words, the summary naming only
// files that exist, exit 1 for a failed delivery on a full disk or without a print service,
// and the warnings for letters printed without their settlement lines or company data.
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/matchers.h"
#include "e2e/e2e.h"
#include "common/printing_scheduler.h"

namespace koru2::e2e {
namespace {

// A variable of the environment set for the programs the test starts, and put back after.
class Env {
 public:
  // Keeps a copy of the old value, as setenv may invalidate the pointer from getenv. Must be alive
  // while the program runs: tests open a block around the run, or declare it for the rest of the
  // test.
  Env(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Unsets the variable if it was unset before; an empty string in its place could mean something
  // else to a program.
  ~Env() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would put the old value back twice, the second time perhaps over a newer one.
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A small file system of its own (tmpfs) mounted on a folder inside the test's folder; only
// root can mount one.
class SmallDisk {
 public:
  // Does not fail when nothing can be mounted: it notes the reason, and the test decides to skip.
  // The options go to tmpfs as they are, for example "size=48k".
  SmallDisk(const std::string& path, const std::string& options) : path_(path) {
    std::filesystem::create_directory(path);
    if (::geteuid() != 0) {
      why_ = "a full disk needs a small file system of its own, which only root can mount";
      return;
    }
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  // Detaches the mount even if something still holds it open, so that the folder can be removed
  // with the test's own. Does nothing when the mount was not made.
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_, why_;
  bool mounted_ = false;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on without its disk.
#define KORU2_NEED_DISK(disk)                         \
  if (!(disk).mounted()) {                            \
    GTEST_SKIP() << (disk).why();                     \
  }

// Uses lstat, so a link is reported as a link and not as its target. 0 means that nothing is
// there, and equals none of the type constants it is compared with.
mode_t type_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// All tests share one folder and one demo database, made once. Files left by one test are seen by
// the next, so tests remove what their runs write; the tests' file names are relative to this
// folder, where the program runs.
class Delivery : public ::testing::Test {
 protected:
  // A pointer, so that the folder is made when the suite starts and removed when it ends, not at
  // the start and exit of the whole program.
  static inline Dir* dir = nullptr;
  static inline std::string demo;
  static void SetUpTestSuite() {
    dir = new Dir;
    demo = dir->file("demo.db");
    ASSERT_EQ(koru2({"demo", "--db", demo}, *dir).status, 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // The demo's period, with the options given in place of the demo's own.
  static Result run_with(const std::vector<std::string>& options, const std::string& db = demo) {
    std::vector<std::string> period;
    const std::vector<std::string> demo_options = demo_period();
    // Walks the demo's options as pairs of name and value, and drops a pair whose name the test
    // gives itself. With {"--year", "2023"}, a --year among the demo's options goes together with
    // its value, and the program gets the option once, from the test.
    for (std::size_t i = 0; i + 1 < demo_options.size(); i += 2) {
      if (std::find(options.begin(), options.end(), demo_options[i]) != options.end()) continue;
      period.push_back(demo_options[i]);
      period.push_back(demo_options[i + 1]);
    }
    return koru2(std::vector<std::string>{"run", "--db", db} + period + options, *dir);
  }
  // The files of the test's folder that a run may have left (the program's own captures aside).
  static std::vector<std::string> left_files() {
    std::vector<std::string> out;
    for (const std::string& n : dir->names()) {
      // The captured output of each run lies in the same folder; counted in, it would make every
      // before and after comparison differ.
      if (!n.starts_with(".out") && !n.starts_with(".err")) out.push_back(n);
    }
    return out;
  }
};

// Puts obstacles in the folder, notes its names and the database's bytes, then runs each bad
// option. All must end with 2, one line on standard error and nothing written; the last part shows
// that a name of exactly the allowed length passes.
TEST_F(Delivery, BadTargetsAndWordsAreRefusedBeforeTheRun) {
  // The things in the way, all inside the test's folder.
  ASSERT_EQ(::mkfifo(dir->file("tubo.pdf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir->file("carpeta.pdf"));
  std::filesystem::create_directory(dir->file("paginas"));
  // The obstacle is the second page, not the first: the program must look at the later page names
  // too before it writes page 001.
  ASSERT_EQ(::mkfifo(dir->file("paginas/carta002.wmf").c_str(), 0600), 0);
  std::filesystem::create_symlink("no-existe.pdf", dir->file("enlace-roto.pdf"));
  write_file(dir->file("traza.txt"), "una linea\n");
  // Two names of one file. Comparing paths as text would take them for different files, so the
  // case that uses them needs the file's identity.
  std::filesystem::create_hard_link(dir->file("traza.txt"), dir->file("otro-nombre.pdf"));
  // A copy of the database under the name the export gives its index: prefix "base" plus ".wsy".
  std::filesystem::copy_file(demo, dir->file("base.wsy"));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod(dir->file("nulo.pdf").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir->file("enchufe.pdf");
    // The address holds the path in a fixed array with its closing zero, hence strictly less;
    // strcpy below relies on it.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket's file, and closing the descriptor does not remove it, so it
    // stays as an obstacle.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  // Taken once all the obstacles are there; anything made later would count as written by a run.
  const std::vector<std::string> before = left_files();
  const std::string db_bytes = read_file(demo);
  // One character more than the field's 60.
  const std::string sixty_one(61, 'c');

  // The text in says need only be part of the error line. The database is the demo's unless a case
  // names another, as the index case does with base.wsy.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string says;
    std::string db = demo;
  };
  // The bytes C5 9B are the letter ś in UTF-8, which Windows-1252 lacks. February 2024 has 29
  // days, so the 30th fails even in a leap year. The two dates before 1801 are well formed and
  // refused for the calendar's start alone.
  const std::vector<Case> cases = {
      {"missing folder", {"--output", "nodir/c.pdf"}, "the folder nodir does not exist"},
      {"a file where the folder should be", {"--output", "traza.txt/c.pdf"}, "traza.txt is not a folder"},
      {"an export prefix longer than the field", {"--destination", "MetaFile", "--output", sixty_one},
       "61 characters; the print-to-file field holds 60"},
      {"a print file whose own name is too long for the field", {"--output", sixty_one},
       "61 characters; the print-to-file field holds 60"},
      {"a character Windows-1252 has not", {"--output", "carta\xC5\x9B.pdf"}, "Windows-1252"},
      {"ending in a blank", {"--output", "cartas.pdf "}, "ends in a blank"},
      {"the database", {"--output", "demo.db"}, "is the database"},
      {"the trace file under another name", {"--output", "otro-nombre.pdf", "--trace", "traza.txt"}, "is the trace file"},
      {"the statement log", {"--output", "traza.txt", "--trace", "t2.txt", "--sql-log", "traza.txt"}, "is the statement log"},
      {"the export's index is the database", {"--destination", "MetaFile", "--output", "base"}, "the index file base.wsy is the database",
       dir->file("base.wsy")},
      {"a named pipe", {"--output", "tubo.pdf"}, "is a named pipe (FIFO); only a regular file is replaced"},
      {"a folder", {"--output", "carpeta.pdf"}, "is a folder; only a regular file is replaced"},
      {"a socket", {"--output", "enchufe.pdf"}, "is a socket; only a regular file is replaced"},
      {"a link to nothing", {"--output", "enlace-roto.pdf"}, "is a link to nothing"},
      {"a named pipe among the exported pages", {"--destination", "MetaFile", "--output", "paginas/carta"},
       "paginas/carta002.wmf is a named pipe"},
      {"a folder for Disco", {"--output", "paginas/"}, "names a folder"},
      {"an unknown destination", {"--destination", "Pantalla"}, "expected Disco (print to a file), MetaFile"},
      {"an unknown driver", {"--driver", "PNG"}, "--driver PNG: expected PDF or PostScript"},
      {"a face longer than its field", {"--font", "Una Fuente De Nombre Largo,10"}, "the typeface field holds 20"},
      {"an impossible weight", {"--font", "Arial,10,0,1001"}, "style 1001 is not a font style"},
      {"a negative style", {"--font", "Arial,10,0,-1"}, "style -1 is not a font style"},
      {"a day that does not exist", {"--date", "2024-02-30"}, "--date 2024-02-30: no such day"},
      {"a month that does not exist", {"--date", "2024-13-01"}, "--date 2024-13-01: no such day"},
      {"a year before the calendar", {"--date", "0000-01-01"}, "the calendar starts on 1801-01-01"},
      {"the last day before the calendar", {"--date", "1800-12-31"}, "the calendar starts on 1801-01-01"},
      {"not a date", {"--date", "12/07/2024"}, "expected a date YYYY-MM-DD"},
  };
  std::vector<Case> all = cases;
  if (root) all.push_back({"a character device", {"--output", "nulo.pdf"}, "is a character device; only a regular file is replaced"});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    const Result r = run_with(c.options, c.db);
    // 2 is a refusal before the run; a run that starts and cannot deliver ends with 1, as the
    // tests below expect.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_THAT(err[0], StartsWith("koru2: "));
    EXPECT_THAT(err[0], HasSubstr(c.says));
    // Compared after each case, so the trace names the one that left something.
    EXPECT_EQ(left_files(), before) << "something was written";
  }
  EXPECT_EQ(read_file(demo), db_bytes) << "the database changed";
  // This file was named as trace and as statement log; its text shows that a refused run does not
  // empty it either.
  EXPECT_EQ(read_file(dir->file("traza.txt")), "una linea\n");
  // Equal names do not prove equal files: a pipe replaced by a regular file would keep its name,
  // so the types are checked as well.
  EXPECT_EQ(type_of(dir->file("tubo.pdf")), S_IFIFO);
  EXPECT_EQ(type_of(dir->file("paginas/carta002.wmf")), S_IFIFO);
  if (root) {
    EXPECT_EQ(type_of(dir->file("nulo.pdf")), S_IFCHR);
  }
  if (!root) std::cout << "[ SKIPPED  ] the character device case: only root can make a device node\n";

  // The 60 characters the field holds are enough.
  const std::string sixty = std::string(56, 'c') + ".pdf";
  const Result fits = run_with({"--output", sixty, "--trace", "t.txt"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_TRUE(exists(dir->file(sixty)));
  std::filesystem::remove(dir->file(sixty));
  std::filesystem::remove(dir->file("t.txt"));
}

// A print file in a folder whose path is longer than the field: the module is handed a short
// name that reaches it, and the file lands where it was named; the short name goes with the run.
TEST_F(Delivery, ALongPrintFileNameIsReachedThroughAShortOne) {
  // These three folders take 66 characters, and "/c.pdf" brings the name to 72, well over 60.
  const std::string deep = "una-carpeta-de-nombre-largo/otra-carpeta-mas-adentro/y-una-tercera";
  std::filesystem::create_directories(dir->file(deep));
  std::filesystem::create_directory(dir->file("tmp-corto"));
  const std::string output = deep + "/c.pdf";  // the short name must fit: the test folder's path is in it
  // Guards the test itself: if the folders were renamed to something shorter, no short name would
  // be needed and the checks below would prove nothing.
  ASSERT_GT(output.size(), 60u);
  Result r;
  {
    // A temporary folder of the test's own, so that a short name left behind can be noticed. The
    // variable holds for this run only.
    Env tmpdir("TMPDIR", dir->file("tmp-corto"));
    r = run_with({"--output", output, "--trace", "t.txt"});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The summary gives the name the user typed, not the short one.
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printed to " + output + " (24 pages, 1 copy)\n");
  EXPECT_EQ(pdf_page_count(dir->file(output), *dir), 24);
  // Nothing but the print file may remain beside it, no partial or temporary file either.
  EXPECT_EQ(Dir::names_in(dir->file(deep)), std::vector<std::string>{"c.pdf"});
  EXPECT_TRUE(std::filesystem::is_empty(dir->file("tmp-corto"))) << "the short name is left";
  std::filesystem::remove_all(dir->file("una-carpeta-de-nombre-largo"));
  std::filesystem::remove(dir->file("t.txt"));
}

// The words are accepted in any mix of capitals and with blanks around them. Copies are pages in
// the file itself: 24 pages twice give 48, in the summary and in the PDF alike.
TEST_F(Delivery, TheDialogsWordsInAnyCaseAndTheCopies) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
    int pdf_pages;  // of c.pdf; 0: no c.pdf
  };
  const Case cases[] = {
      {"disco", {"--destination", "disco"}, "koru2: 23 letters, 24 pages; printed to c.pdf (24 pages, 1 copy)\n", 24},
      {"blanks around", {"--destination", "  Disco   "}, "koru2: 23 letters, 24 pages; printed to c.pdf (24 pages, 1 copy)\n", 24},
      {"two copies", {"--destination", "DISCO", "--copies", "2"},
       "koru2: 23 letters, 24 pages; printed to c.pdf (48 pages, 2 copies)\n", 48},
      {"postscript in small letters", {"--driver", "postscript"},
       "koru2: 23 letters, 24 pages; printed to c.pdf (24 pages, 1 copy)\n", 0},
      {"metafile", {"--destination", "metafile", "--preview", "close"},
       "koru2: 23 letters, 24 pages; 24 pages exported to c.pdf001.wmf ... with the index c.pdf.wsy; not printed\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_with(c.options + std::vector<std::string>{"--output", "c.pdf", "--trace", "t.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    if (c.pdf_pages > 0) {
      EXPECT_EQ(pdf_page_count(dir->file("c.pdf"), *dir), c.pdf_pages);
    }
    // The driver decides the format, not the extension: c.pdf holds PostScript here, so its first
    // four bytes are checked instead of its PDF pages.
    if (std::string(c.name) == "postscript in small letters") {
      EXPECT_EQ(read_file(dir->file("c.pdf")).substr(0, 4), "%!PS");
    }
    // The prefix also covers c.pdf001.wmf and c.pdf.wsy. Without this, a case that wrote nothing
    // could pass on the file of the case before.
    for (const std::string& n : left_files()) {
      if (n.starts_with("c.pdf") || n == "t.txt") std::filesystem::remove(dir->file(n));
    }
  }
}

// Each run lacks one kind of data and must still end with 0, since the letters are printed.
// Comparing all lines also shows that neither warning brings the other with it.
TEST_F(Delivery, HalfEmptyLettersAreSaidSo) {
  const std::string settlement = "koru2: warning: no settlement movements of payroll type 'Q', class '01', year '2023', "
                                 "month '07', period '1' for any of the 23 letters: the letters have no concept lines, "
                                 "totals, receipt text or signatures";
  const std::string company = "koru2: warning: the company table 'NADA' has no company data for the division of any "
                              "letter: the letters show no division's company name, tax id or logo";
  Result r = run_with({"--year", "2023", "--output", "c.pdf", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.err), std::vector<std::string>{settlement});

  r = run_with({"--company-table", "NADA", "--output", "c.pdf", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.err), std::vector<std::string>{company});
  std::filesystem::remove(dir->file("c.pdf"));
  std::filesystem::remove(dir->file("t.txt"));
}

// Lines the program writes itself begin with "koru2:"; a message box is "caption: text".
TEST_F(Delivery, EveryLineOnStandardErrorSaysWhoWroteIt) {
  const Result r = run_with({"--profile", "--year", "2023", "--company-table", "NADA", "--output", "c.pdf", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto err = lines(r.err);
  // The two warnings alone would be 2 lines; more than 3 shows that --profile wrote its own lines
  // too, so the prefix is checked on all three sources.
  EXPECT_GT(err.size(), 3u);
  for (const std::string& line : err) EXPECT_THAT(line, StartsWith("koru2: "));
  std::filesystem::remove(dir->file("c.pdf"));
  std::filesystem::remove(dir->file("t.txt"));
}

// Uses one small disk in three ways: as the place of the print file, as the place of the exported
// pages, and as the temporary folder. The first two must fail and say so; the third must not
// matter.
TEST_F(Delivery, AFullDiskIsAFailedDelivery) {
  // The mount must come before any file is written in the folder, as it hides what was there.
  SmallDisk disk(dir->file("lleno"), "size=48k");
  KORU2_NEED_DISK(disk);
  // An earlier print file that the failed print must leave as it was.
  write_file(dir->file("lleno/c.pdf"), "an earlier print\n");
  Result r = run_with({"--output", "lleno/c.pdf", "--trace", "t.txt"});
  // The letters were made and only the delivery failed: hence 1, and a summary that still counts
  // letters and pages.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printing failed\n");
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_THAT(err[0], StartsWith("koru2: "));
  EXPECT_THAT(err[0], HasSubstr("lleno/c.pdf: cannot write: No space left on device"));
  // The file that could not be completed must be gone, leaving the earlier print alone with its
  // old text.
  EXPECT_EQ(Dir::names_in(dir->file("lleno")), std::vector<std::string>{"c.pdf"}) << "a temporary file is left";
  EXPECT_EQ(read_file(dir->file("lleno/c.pdf")), "an earlier print\n");
  // Gives its space back, so that the export starts on an empty disk.
  std::filesystem::remove(dir->file("lleno/c.pdf"));

  // The export fills the disk part way: the summary counts the page files that are there and
  // names no index; every line on standard error is the program's own.
  r = run_with({"--destination", "MetaFile", "--output", "lleno/carta", "--preview", "close", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> names = Dir::names_in(dir->file("lleno"));  // sorted
  // Sorts what is on the disk into pages and index, since how many pages fit is not fixed here.
  // The expected summary is then built from the files found; any other name is a leftover and
  // fails.
  std::vector<std::string> pages;
  bool index = false;
  for (const std::string& n : names) {
    if (n == "carta.wsy") {
      index = true;
      continue;
    }
    EXPECT_TRUE(std::regex_match(n, std::regex(R"(carta\d{3}\.wmf)"))) << "left: " << n;
    pages.push_back(n);
  }
  // The summary below takes the first page's name, so there must be one.
  ASSERT_FALSE(pages.empty()) << "the disk holds no page at all: the test shows nothing";
  // All 24 pages would mean that the disk never filled up.
  ASSERT_LT(pages.size(), 24u);
  // With 3 pages and no index it reads "3 pages exported to lleno/carta001.wmf ...; not printed";
  // with a single page both the plural and the dots go.
  EXPECT_EQ(r.out, fmt::format("koru2: 23 letters, 24 pages; {} page{} exported to lleno/{}{}{}; not printed\n",
                               pages.size(), pages.size() == 1 ? "" : "s", pages.front(), pages.size() == 1 ? "" : " ...",
                               index ? " with the index lleno/carta.wsy" : ""));
  const auto export_err = lines(r.err);
  ASSERT_FALSE(export_err.empty());
  for (const std::string& line : export_err) EXPECT_THAT(line, StartsWith("koru2: export: "));
  EXPECT_THAT(r.err, HasSubstr("write error (the disk may be full)"));
  // Empties the disk, so that whatever is found there after the next runs is theirs.
  for (const std::string& n : names) std::filesystem::remove(dir->file("lleno/" + n));

  // A full temporary folder: the pages are held in memory, so the print is made and the
  // pages are exported all the same, and the page folder goes.
  {
    // Only the temporary folder is on the small disk; the print file goes to the test's folder,
    // which has room.
    Env tmpdir("TMPDIR", dir->file("lleno"));
    r = run_with({"--output", "c.pdf", "--trace", "t.txt"});
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printed to c.pdf (24 pages, 1 copy)\n");
  EXPECT_TRUE(exists(dir->file("c.pdf")));
  EXPECT_TRUE(Dir::names_in(dir->file("lleno")).empty()) << "the page folder is left";
  {
    // The same for the export, which must now reach all 24 pages and its index.
    Env tmpdir("TMPDIR", dir->file("lleno"));
    r = run_with({"--destination", "MetaFile", "--output", "carta", "--preview", "close", "--trace", "t.txt"});
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; 24 pages exported to carta001.wmf ... with the index carta.wsy; "
                   "not printed\n");
  EXPECT_TRUE(Dir::names_in(dir->file("lleno")).empty()) << "the page folder is left";
  for (const std::string& n : Dir::names_in(dir->path))
    if (n.starts_with("carta")) std::filesystem::remove(dir->file(n));
  std::filesystem::remove(dir->file("c.pdf"));
  std::filesystem::remove(dir->file("t.txt"));
}

TEST_F(Delivery, NoPrintServiceIsAFailedDelivery) {
  // A print service address inside the test's folder where none listens.
  Env cups("CUPS_SERVER", dir->file("no-hay-servicio.sock"));
  // Once with the default printer and once with a named one. Both must report the missing service:
  // without it, nobody can say whether "nadie" exists.
  for (const std::vector<std::string>& printer : {std::vector<std::string>{}, std::vector<std::string>{"--printer", "nadie"}}) {
    const Result r = run_with(std::vector<std::string>{"--destination", "impresora", "--trace", "t.txt"} + printer);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printing failed\n");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, StartsWith("koru2: no print service at "));
  }
  std::filesystem::remove(dir->file("t.txt"));
}

// A print service of the test's own: the job it accepts is named by its number; a printer it
// does not have fails the delivery.
TEST_F(Delivery, APrintJobIsNamedOrItsFailureIsTheExitStatus) {
  koru2::test::PrivateScheduler scheduler(dir->path);
  // The service may not be able to start on this machine; the test is then skipped with its
  // reason.
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  // Declared after the service, whose address it needs, and so put back before the service ends.
  Env cups("CUPS_SERVER", scheduler.server());
  // No --printer is given: the job must find the service's printer by default.
  Result r = run_with({"--destination", "Impresora", "--copies", "2", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fmt::format("koru2: 23 letters, 24 pages; sent to printer {} as job 1\n",
                               koru2::test::PrivateScheduler::kPrinter));
  koru2::test::PrivateScheduler::Job job;
  // The program ends once the service has accepted the job, which may be before it is processed,
  // so the test waits for it.
  ASSERT_TRUE(scheduler.wait_for_job(1, job));
  EXPECT_EQ(job.info["copies"], "2");
  // Each of the 2 copies must come out as a complete set of letters in order, not as every page
  // twice.
  EXPECT_THAT(job.info["options"], HasSubstr("multiple-document-handling=separate-documents-collated-copies"));

  // The service answers this time, so the message must blame the printer's name and not the
  // service.
  r = run_with({"--destination", "Impresora", "--printer", "nadie", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printing failed\n");
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_THAT(r.err, StartsWith("koru2: printer \"nadie\" does not exist"));
  std::filesystem::remove(dir->file("t.txt"));
}

// A paused queue takes the job and holds it: the run completes, and one line says the job waits
// there. A printer that refuses jobs fails the delivery with its own reason.
TEST_F(Delivery, APausedQueueIsSaidAndARefusalGivesThePrintersReason) {
  // A service of this test's own, so job numbers start at 1 again.
  koru2::test::PrivateScheduler scheduler(dir->path);
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  Env cups("CUPS_SERVER", scheduler.server());
  // The pause reason has an accented letter and must come back unchanged in the message below.
  ASSERT_TRUE(scheduler.pause("cambio de tóner"));
  Result r = run_with({"--destination", "Impresora", "--trace", "t.txt"});
  // The job is in the queue, which counts as delivered; the line on standard error is a notice.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; sent to printer koru2test as job 1\n");
  EXPECT_EQ(r.err, "koru2: printer \"koru2test\" is paused (cambio de tóner): job 1 waits in its queue and prints when "
                   "the printer is resumed\n");
  // Job 1 exists but is held, so nothing has come out at the printer's end.
  EXPECT_EQ(scheduler.jobs_received(), 0);

  // The queue is still paused, yet only the refusal is reported: a job that was not taken cannot
  // wait in it.
  ASSERT_TRUE(scheduler.reject_jobs("sin papel"));
  r = run_with({"--destination", "Impresora", "--trace", "t.txt"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "koru2: 23 letters, 24 pages; printing failed\n");
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_THAT(r.err, StartsWith("koru2: printer \"koru2test\": the job was refused: "));
  EXPECT_THAT(r.err, HasSubstr("(the printer says: sin papel)"));
  std::filesystem::remove(dir->file("t.txt"));
}

}  // namespace
}  // namespace koru2::e2e
