// SIGINT, SIGTERM and SIGHUP sent to a real koru2 run while it makes the letters, while it
// prints, and while it waits at the preview's question after exporting: the run ends with
// status 128 + the signal, the page folder and the print's temporary file are gone, an export
// it had begun is removed, an earlier print file stays as it was. And a temporary print file
// of a process that is gone is swept by the next print to that name.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "common/matchers.h"
#include "common/silent_port.h"
#include "e2e/e2e.h"
#include "common/printing_scheduler.h"
#include "platform/files/file_service.h"

namespace koru2::e2e {
namespace {

// A koru2 run started in the background, its standard input a pipe the test holds open.
class Child {
 public:
  Child(const std::vector<std::string>& args, const Dir& dir, const std::string& tmpdir) : dir_(dir) {
    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file(".child-out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file(".child-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with("TMPDIR=")) env_text.emplace_back(*e);
    }
    env_text.push_back("TMPDIR=" + tmpdir);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> all = args;
    all.insert(all.begin(), KORU2_BINARY);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    stdin_ = in[1];
  }
  ~Child() {
    if (pid_ > 0 && status_ == -2) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
  }
  // Waits until `ready` holds or the run has ended; true when it holds (the run still going).
  bool wait_for(const std::function<bool()>& ready) {
    for (;;) {
      if (ready()) return true;
      int ws = 0;
      if (::waitpid(pid_, &ws, WNOHANG) == pid_) {
        status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void signal(int s) const { ::kill(pid_, s); }
  // The exit status (-1 when ended by a signal it did not handle).
  int finish() {
    if (status_ == -2) {
      int ws = 0;
      ::waitpid(pid_, &ws, 0);
      status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    return status_;
  }
  std::string out() const { return read_file(dir_.file(".child-out")); }
  std::string err() const { return read_file(dir_.file(".child-err")); }

 private:
  const Dir& dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int status_ = -2;  // -2: still running
};

// Whether a name in `folder` (or one of its folders, one level down) matches.
bool any_file(const std::string& folder, const std::regex& name, bool one_down = false) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (std::regex_match(n, name)) return true;
    if (one_down && e.is_directory() && any_file(e.path().string(), name)) return true;
  }
  return false;
}

// Whether the file holds at least `bytes` (the trace, written as the letters are made).
bool holds(const std::string& file, std::uintmax_t bytes) {
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(file, ignored);
  return !ignored && size >= bytes;
}

class Signals : public ::testing::Test {
 protected:
  static inline Dir* dir = nullptr;
  static inline std::string db;
  static void SetUpTestSuite() {
    dir = new Dir;
    db = dir->file("grande.db");
    // Enough letters that each phase of the run lasts long enough to be caught in it.
    ASSERT_EQ(koru2({"demo", "--db", db, "--employees", "3000"}, *dir).status, 0);
    // With the trace on, whose lines must stay whole.
    ASSERT_EQ(koru2({"settings", "--db", db, "KORU:Debug", "1"}, *dir).status, 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

// Each stop ends the run promptly: within half a second on an idle machine, well within the
// three seconds measured here (the ten-second last resort is never what ends it).
TEST_F(Signals, ARunEndsCleanlyWithTheSignalsStatus) {
  enum class Phase {
    Letters,
    Printing,
    PrintingPostScript,
    WaitingForTheExportLock,
    InALongStatement,
    AtThePreview,
    ReachingTheDatabase,
    ReachingThePrintServiceToPrint,
  };
  struct Case {
    const char* name;
    int signal;
    Phase phase;
  };
  const Case cases[] = {
      {"SIGTERM while the letters are made", SIGTERM, Phase::Letters},
      {"SIGINT while the letters are made", SIGINT, Phase::Letters},
      {"SIGHUP while printing", SIGHUP, Phase::Printing},
      {"SIGTERM while printing", SIGTERM, Phase::Printing},
      {"SIGTERM while PostScript is written", SIGTERM, Phase::PrintingPostScript},
      {"SIGINT while waiting for the export lock", SIGINT, Phase::WaitingForTheExportLock},
      {"SIGTERM in a long statement", SIGTERM, Phase::InALongStatement},
      {"SIGINT at the preview after the export", SIGINT, Phase::AtThePreview},
      {"SIGHUP at the preview after the export", SIGHUP, Phase::AtThePreview},
      // A server that does not answer: the connection would wait for many seconds.
      {"SIGTERM while the database server is reached", SIGTERM, Phase::ReachingTheDatabase},
      {"SIGTERM while the print service is reached to print", SIGTERM, Phase::ReachingThePrintServiceToPrint},
  };
  const test::SilentPort silent;
  ASSERT_TRUE(silent.ready()) << "no port could be kept from answering";
  const std::string tmp = dir->file("tmp");
  const std::string out = dir->file("salida");
  std::filesystem::create_directory(tmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    write_file(out + "/c.pdf", "an earlier print\n");
    // One part: the phase a signal meets is then the run's own (in parts, a later part can fill
    // its pages before the first has written a line of the trace).
    std::vector<std::string> args = {"run",   "--db", db, "--date", "2024-07-12", "--trace", "salida/traza.txt",
                                     "--jobs", "1"};
    std::unique_ptr<FileService> other;  // another run exporting to the same prefix
    if (c.phase == Phase::AtThePreview) {
      args = args + std::vector<std::string>{"--destination", "MetaFile", "--output", "salida/carta", "--preview", "ask"};
    } else if (c.phase == Phase::WaitingForTheExportLock) {
      other = make_posix_file_service();
      ASSERT_TRUE(other->lock_name(out + "/carta.wsy"));
      args = args + std::vector<std::string>{"--destination", "MetaFile", "--output", "salida/carta", "--preview", "close"};
    } else if (c.phase == Phase::ReachingTheDatabase) {
      args[2] = fmt::format("postgresql://koru2@127.0.0.1:{}/koru2?connect_timeout=60", silent.port());
      args = args + std::vector<std::string>{"--output", "salida/c.pdf"};
    } else if (c.phase == Phase::ReachingThePrintServiceToPrint) {
      args = args + std::vector<std::string>{"--destination", "Impresora", "--printer", "koru2test"};
    } else if (c.phase == Phase::InALongStatement) {
      args = args + std::vector<std::string>{"--output", "salida/c.pdf", "--filter",
                                             "(WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) "
                                             "SELECT count(*) FROM r) > 0"};
    } else {
      args = args + std::vector<std::string>{"--output", "salida/c.pdf"};
      if (c.phase == Phase::PrintingPostScript) args = args + std::vector<std::string>{"--driver", "PostScript"};
    }
    // The print service the run asks, at the silent port in the cases that reach it.
    const bool silent_service = c.phase == Phase::ReachingThePrintServiceToPrint;
    const char* service = std::getenv("CUPS_SERVER");
    const std::string saved_service = service ? service : "";
    if (silent_service) ::setenv("CUPS_SERVER", silent.address().c_str(), 1);
    Child run(args, *dir, tmp);
    if (silent_service) {
      if (service) ::setenv("CUPS_SERVER", saved_service.c_str(), 1);
      else ::unsetenv("CUPS_SERVER");
    }
    const bool caught = run.wait_for([&] {
      switch (c.phase) {
        case Phase::Letters: return holds(out + "/traza.txt", 64 * 1024);
        case Phase::Printing:
        case Phase::PrintingPostScript: return any_file(out, std::regex(R"(c\.pdf\.part-\d+-\d+)"));
        case Phase::WaitingForTheExportLock: return contains(run.err(), "waiting for it to finish");
        case Phase::InALongStatement: return any_file(tmp, std::regex(R"(koru2-\d+-.{6})"));
        case Phase::AtThePreview: return contains(run.out(), "Print?");
        case Phase::ReachingTheDatabase: return silent.waited_on();
        // After the letters, the run's page folder still there.
        case Phase::ReachingThePrintServiceToPrint:
          return silent.waited_on() && any_file(tmp, std::regex(R"(koru2-\d+-.{6})"));
      }
      return false;
    });
    ASSERT_TRUE(caught) << "the run ended before it could be caught: " << run.out() << run.err();
    if (c.phase == Phase::InALongStatement) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = std::chrono::steady_clock::now();
    run.signal(c.signal);
    EXPECT_EQ(run.finish(), 128 + c.signal) << run.err();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3)) << "the stop was slow";
    const auto err = lines(run.err());
    ASSERT_FALSE(err.empty());
    for (const std::string& line : err) EXPECT_THAT(line, StartsWith("koru2: "));
    const std::string name = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_THAT(err.back(), StartsWith("koru2: ended by " + name));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the page folder is left";
    // Nothing but the earlier print file and the trace is left in the output folder.
    // (and the other run's lock file while it holds it).
    for (const std::string& n : Dir::names_in(out)) {
      EXPECT_TRUE(n == "c.pdf" || n == "traza.txt" || (other && n == ".carta.wsy.lock")) << "left: " << n;
    }
    EXPECT_EQ(read_file(out + "/c.pdf"), "an earlier print\n");
    const std::string trace = read_file(out + "/traza.txt");
    const bool before_the_run = c.phase == Phase::ReachingTheDatabase;
    if (before_the_run) {
      EXPECT_FALSE(exists(out + "/traza.txt")) << "a trace of a run that never began";
    } else if (c.phase != Phase::InALongStatement) {  // stopped before its first letter
      EXPECT_FALSE(trace.empty());
      EXPECT_EQ(trace.back(), '\n') << "the trace ends in half a line";
    }
  }
}

// A stop while the letters go to one PDF each: the run ends as any stopped run does, and the
// letters' folder is as the run found it: no letter of this run, nothing half-written, the
// earlier letter of the first one's name and the earlier index as they were.
TEST_F(Signals, AStopDuringAOnePdfALetterPrintLeavesTheFolderAsItWas) {
  const std::string tmp = dir->file("tmp");
  const std::string out = dir->file("cartas");
  std::filesystem::create_directories(tmp);
  const std::string index = "codigo,apellidos,nombres,archivo,paginas,sha256\n"
                            "1001,PEREZ,ANA,carta-1.pdf,1,"
                            "6e02a1e41fbd9cbb62b2e1bbd6c56ec5e3b8e6f4ff4f8a3b6a9d63b71b70bc0b\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    write_file(out + "/carta-1.pdf", "an earlier letter\n");
    write_file(out + "/indice.csv", index);
    Child run({"run", "--db", db, "--date", "2024-07-12", "--trace", "traza-cartas.txt", "--jobs", "1", "--split",
               "cartas/carta-{n}.pdf"},
              *dir, tmp);
    // The third letter is being written: the first two are done.
    ASSERT_TRUE(run.wait_for([&] { return any_file(out, std::regex(R"(carta-3\.pdf.*)"), true); }))
        << "the run ended before it could be caught: " << run.out() << run.err();
    run.signal(signal);
    EXPECT_EQ(run.finish(), 128 + signal) << run.err();
    const auto err = lines(run.err());
    ASSERT_FALSE(err.empty());
    EXPECT_THAT(err.back(), StartsWith(std::string("koru2: ended by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the page folder is left";
    EXPECT_EQ(Dir::names_in(out), (std::vector<std::string>{"carta-1.pdf", "indice.csv"}));
    EXPECT_EQ(read_file(out + "/carta-1.pdf"), "an earlier letter\n");
    EXPECT_EQ(read_file(out + "/indice.csv"), index);
  }
}

// Each of the run's temporary folders (its pages, the short name of a long print-file name, a
// print job's PDF) is gone after a stop: one signal, which the run meets at its next call and
// unwinds from, and two, the second of which ends the process at once through its list of
// temporaries.
TEST_F(Signals, EachTemporaryFolderIsGoneAfterAStop) {
  enum class Use { Pages, ShortPrintFileName, PrintJob };
  struct Case {
    const char* name;
    Use use;
    int signals;
  };
  const Case cases[] = {
      {"pages, one signal", Use::Pages, 1},
      {"pages, two signals", Use::Pages, 2},
      {"short print-file name, one signal", Use::ShortPrintFileName, 1},
      {"short print-file name, two signals", Use::ShortPrintFileName, 2},
      {"print job, one signal", Use::PrintJob, 1},
      {"print job, two signals", Use::PrintJob, 2},
  };
  koru2::test::PrivateScheduler scheduler(dir->path);
  const std::string tmp = dir->file("t");  // short: the short print-file name goes in it
  const std::string out = dir->file("carpetas");
  std::filesystem::create_directories(tmp);
  // A print file in a folder whose name is longer than the print-to-file field (60 characters)
  // even relative to the current folder.
  const std::string deep = std::string(55, 'c');
  const std::string long_name = "carpetas/" + deep + "/c.pdf";
  const bool short_name_fits = tmp.size() + std::string_view("/koru2-4194304-XXXXXX/o/c.pdf").size() <= 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.use == Use::PrintJob && !scheduler.running()) {
      std::cout << "skipped: " << c.name << ": " << scheduler.why_not() << '\n';
      continue;
    }
    if (c.use == Use::ShortPrintFileName && !short_name_fits) {
      std::cout << "skipped: " << c.name << ": the test's folder " << tmp << " is too long for a short name\n";
      continue;
    }
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out + "/" + deep);
    std::vector<std::string> args = {"run", "--db", db, "--date", "2024-07-12", "--trace", "carpetas/traza.txt",
                                     "--jobs", "1"};
    if (c.use == Use::Pages) args = args + std::vector<std::string>{"--output", "carpetas/c.pdf"};
    if (c.use == Use::ShortPrintFileName) args = args + std::vector<std::string>{"--output", long_name};
    if (c.use == Use::PrintJob)
      args = args + std::vector<std::string>{"--destination", "Impresora", "--printer", scheduler.kPrinter};
    const char* service = std::getenv("CUPS_SERVER");
    const std::string saved_service = service ? service : "";
    if (scheduler.running()) ::setenv("CUPS_SERVER", scheduler.server().c_str(), 1);
    Child run(args, *dir, tmp);
    if (service) ::setenv("CUPS_SERVER", saved_service.c_str(), 1);
    else ::unsetenv("CUPS_SERVER");
    const bool caught = run.wait_for([&] {
      switch (c.use) {
        case Use::Pages: return holds(out + "/traza.txt", 64 * 1024);
        case Use::ShortPrintFileName: return holds(out + "/traza.txt", 64 * 1024) && any_file(tmp, std::regex("o"), true);
        case Use::PrintJob: return any_file(tmp, std::regex(R"(job\.pdf.*)"), true);
      }
      return false;
    });
    ASSERT_TRUE(caught) << "the run ended before it could be caught: " << run.out() << run.err();
    for (int i = 0; i < c.signals; ++i) run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.err();
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a temporary folder is left";
    EXPECT_EQ(Dir::names_in(out), (std::vector<std::string>{deep, "traza.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(out + "/" + deep));
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
  }
}

TEST_F(Signals, ATemporaryPrintFileOfAGoneProcessIsSwept) {
  const std::string out = dir->file("barrido");
  std::filesystem::create_directory(out);
  // A process that has ended: its number names no process any more.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = fmt::format("{}/c.pdf.part-{}-1", out, gone);
  const std::string live = fmt::format("{}/c.pdf.part-{}-1", out, ::getpid());
  const std::string other = out + "/otro.pdf.part-" + std::to_string(gone) + "-1";
  for (const std::string& f : {stale, live, other}) write_file(f, "half a print");
  const Result r = koru2({"run", "--db", db, "--date", "2024-07-12", "--output", "barrido/c.pdf", "--trace", "barrido/traza.txt"},
                         *dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(stale)) << "the gone process's temporary file stays";
  EXPECT_TRUE(exists(live)) << "a live process's temporary file was removed";
  EXPECT_TRUE(exists(other)) << "another name's temporary file was removed";
  EXPECT_TRUE(exists(out + "/c.pdf"));
}

}  // namespace
}  // namespace koru2::e2e
