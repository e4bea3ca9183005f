// The program starts without the libraries of printing and of the server: they come with its
// modules, loaded from beside it when a run first needs them.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "common/matchers.h"
#include "common/pg_server.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

namespace fs = std::filesystem;

// The libraries an ELF file names as needed (readelf -d).
std::set<std::string> needed(const std::string& file) {
  Dir dir;
  const Result r = run({"readelf", "-d", "-W", file}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const std::string& line : lines(r.out)) {
    const auto open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const auto from = line.find('[', open), to = line.find(']', open);
    if (from != std::string::npos && to != std::string::npos) names.insert(line.substr(from + 1, to - from - 1));
  }
  return names;
}

const fs::path kModules = fs::path(KORU2_BINARY).parent_path() / KORU2_LIB_SUBDIR / "koru2";

TEST(Modules, TheProgramNeedsNoLibraryOfPrintingOrOfTheServer) {
  const std::set<std::string> program = needed(KORU2_BINARY);
  ASSERT_FALSE(program.empty());
  struct Case {
    const char* library;
    const char* module;  // the module that needs it instead
  };
  const Case cases[] = {
      {"libcairo.so", "render"},      {"libpangocairo-1.0.so", "render"}, {"libpango-1.0.so", "render"},
      {"libgdk_pixbuf-2.0.so", "render"}, {"libharfbuzz.so", "render"}, {"libharfbuzz-subset.so", "render"},
      {"libdeflate.so", "render"},    {"libcups.so", "render"},       {"libpq.so", "postgresql"},
  };
  for (const Case& c : cases) {
    const auto named = [&](const std::set<std::string>& names) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(c.library); });
    };
    EXPECT_FALSE(named(program)) << "koru2 needs " << c.library;
    EXPECT_TRUE(named(needed((kModules / (std::string(c.module) + ".so")).string())))
        << c.module << ".so does not need " << c.library;
  }
  EXPECT_FALSE(std::any_of(program.begin(), program.end(), [](const std::string& n) { return n.starts_with("libglib"); }));
}

TEST(Modules, EachModuleExportsItsEntryAlone) {
  for (const char* module : {"render.so", "postgresql.so"}) {
    Dir dir;
    const Result r = run({"nm", "-D", "--defined-only", (kModules / module).string()}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const std::string& line : lines(r.out)) {
      const auto kind = line.find(' ');
      if (kind != std::string::npos && line.size() > kind + 3) names.push_back(line.substr(kind + 3));
    }
    std::erase_if(names, [](const std::string& n) { return n == "_init" || n == "_fini"; });
    EXPECT_EQ(names, std::vector<std::string>{"koru2_module_entry"}) << module;
  }
}

// The names an ELF file defines (nm; -D: the exported ones) whose kind is one of `kinds`.
std::set<std::string> defined(const std::string& file, bool exported, const std::string& kinds) {
  Dir dir;
  std::vector<std::string> args = {"nm", "--defined-only", file};
  if (exported) args.insert(args.begin() + 1, "-D");
  const Result r = run(args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const std::string& line : lines(r.out)) {
    const auto kind = line.find(' ');
    if (kind != std::string::npos && line.size() > kind + 3 && kinds.find(line[kind + 1]) != std::string::npos)
      names.insert(line.substr(kind + 3));
  }
  return names;
}

// A module holds no copy of what the program holds: one copy of every state (the stop request,
// the stage times, the registered connections, ...), whichever side asks for it.
TEST(Modules, NoModuleHoldsACopyOfTheProgramsCode) {
  const std::set<std::string> program = defined(KORU2_BINARY, true, "TDBR");
  ASSERT_FALSE(program.empty());
  for (const char* module : {"render.so", "postgresql.so"}) {
    std::vector<std::string> both;
    for (const std::string& name : defined((kModules / module).string(), false, "tTdDbBrR"))
      if (program.count(name) != 0) both.push_back(name);
    EXPECT_TRUE(both.empty()) << module << " holds " << both.size() << " of the program's own, the first " << both.front();
  }
}

// A program whose module folder (beside it, as installed) holds a file that is no module says
// so in one line and fails, naming the module; the other commands do not need it.
TEST(Modules, AModuleThatCannotBeLoadedIsSaidInOneLine) {
  struct Case {
    std::string module;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"render", {"render", "page.wmf", "page.png"}},
      {"postgresql", {"init", "--db", "postgresql://nobody@127.0.0.1:1/none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string file = c.module + ".so";
    Dir dir;
    fs::create_directories(dir.file("bin"));
    fs::copy_file(KORU2_BINARY, dir.file("bin/koru2"));
    const fs::path folder = fs::path(dir.file("bin")) / ".." / KORU2_LIB_SUBDIR / "koru2";
    fs::create_directories(folder);
    write_file((folder / file).string(), "not a module\n");
    write_file(dir.file("page.wmf"), "not a page either\n");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), dir.file("bin/koru2"));
    const Result r = run(args, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("koru2: cannot load the " + c.module + " module: "));
    EXPECT_THAT(r.err, HasSubstr((folder / file).lexically_normal().string()));
    // Without a module the program still answers what needs none.
    const Result version = run({dir.file("bin/koru2"), "--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "koru2 " KORU2_VERSION_TEXT "\n");
  }
}

// A run that prints into a file asks the print service nothing (the program's printer is the
// system's default until a print on a printer asks which one that is): a print service that
// would take the connection and never answer is not reached.
TEST(Modules, APrintFileRunAsksThePrintServiceNothing) {
  Dir dir;
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "3"}, dir).status, 0);
  const std::string socket_path = dir.file("cups.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  for (const char* driver : {"PDF", "PostScript"}) {
    const Result r = koru2({"run", "--driver", driver, "--output", "cartas"}, dir, {"CUPS_SERVER=" + socket_path});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const Result none = koru2({"run", "--filter", "EMP.EMPLEADO = 'nobody'"}, dir, {"CUPS_SERVER=" + socket_path});
  EXPECT_EQ(none.status, 3) << none.err;
  EXPECT_LT(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), 0) << "a run connected to the print service";
  ::close(listener);
}

// The modules at work: a server's demo and its letters, through both.
TEST(Modules, TheProgramPrintsTheLettersOfAServerDatabase) {
  test::PgServer& server = test::PgServer::get();
  if (!server.running()) GTEST_SKIP() << server.why_not();
  Dir dir;
  const std::string uri = server.uri(server.create_database());
  const Result demo = koru2({"demo", "--db", uri, "--employees", "5"}, dir);
  ASSERT_EQ(demo.status, 0) << demo.err;
  const Result r = koru2(std::vector<std::string>{"run", "--db", uri, "--output", "cartas.pdf"} + demo_period(), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(" letters, "));
  EXPECT_TRUE(exists(dir.file("cartas.pdf")));
}

}  // namespace
}  // namespace koru2::e2e
