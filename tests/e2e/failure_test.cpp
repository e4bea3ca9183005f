// The koru2 program when things go wrong around it: a database that is missing or is not a
// database ends with one line on standard error and exit status 1; a run that is killed leaves
// its page folder behind, and the next run removes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/fixture.h"
#include "common/matchers.h"

namespace koru2::test {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs the program with the arguments and the environment's TMPDIR set to `tmp`.
Result koru2(const TempDir& dir, const std::string& tmp, const std::vector<std::string>& args) {
  std::string command = "TMPDIR=" + quoted(tmp) + " " + quoted(KORU2_BINARY);
  for (const std::string& a : args) command += " " + quoted(a);
  command += " </dev/null >" + quoted(dir.file("stdout")) + " 2>" + quoted(dir.file("stderr"));
  const int status = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir.file("stdout"));
  r.err = read_file(dir.file("stderr"));
  return r;
}

int lines_in(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct Failure : ::testing::Test {
  TempDir dir;
  std::string tmp = dir.file("tmp");
  void SetUp() override { fs::create_directory(tmp); }

  // A demo database of a few employees, made by the program itself.
  std::string demo() {
    const std::string db = dir.file("demo.db");
    const Result r = koru2(dir, tmp, {"demo", "--db", db, "--employees", "3", "--seed", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    return db;
  }
  std::vector<std::string> run_args(const std::string& db) {
    return {"run", "--db", db, "--date", "2024-05-03", "--output", dir.file("cartas.pdf"),
            "--trace", dir.file("trace.txt"), "--preview", "close"};
  }
};

struct DbCase {
  const char* name;
  std::function<void(const std::string& path, const std::string& demo)> make;
  const char* cause;
};

TEST_F(Failure, ADatabaseThatCannotServeTheRunIsOneLineAndStatusOne) {
  const std::string good = demo();
  const DbCase cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, "unable to open"},
      {"a folder", [](const std::string& p, const std::string&) { fs::create_directory(p); }, "unable to open"},
      {"not a database", [](const std::string& p, const std::string&) { std::ofstream(p) << std::string(4096, 'x'); },
       "not a database"},
      {"cut short",
       [](const std::string& p, const std::string& demo_db) {
         const std::string bytes = read_file(demo_db);
         std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 4);
       },
       "malformed"},
  };
  for (const DbCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".db");
    c.make(path, good);
    const Result r = koru2(dir, tmp, run_args(path));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_in(r.err), 1) << r.err;
    EXPECT_THAT(r.err, StartsWith("koru2: "));
    EXPECT_THAT(r.err, HasSubstr(path));
    EXPECT_THAT(r.err, HasSubstr(c.cause));
    EXPECT_FALSE(fs::exists(dir.file("cartas.pdf")));
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// The page folders of a process, by the name the run gives them.
std::vector<fs::path> page_folders_of(const std::string& tmp, pid_t pid) {
  std::vector<fs::path> out;
  const std::string prefix = "koru2-" + std::to_string(pid) + "-";
  for (const auto& e : fs::directory_iterator(tmp)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  }
  return out;
}

TEST_F(Failure, AKilledRunsPageFolderIsRemovedByTheNextRun) {
  const std::string db = demo();
  // A run that waits at the preview for an answer that never comes, with its pages written.
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  std::vector<std::string> args = run_args(db);
  args.back() = "ask";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(answer[0], 0);
    ::close(answer[0]);
    ::close(answer[1]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KORU2_BINARY)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(KORU2_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(answer[0]);
  std::optional<fs::path> folder;
  for (int i = 0; i < 1200 && !folder; ++i) {  // a minute at most, for a slow machine
    const auto found = page_folders_of(tmp, child);
    if (!found.empty() && fs::exists(found[0] / "page0001.wmf")) folder = found[0];
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(answer[1]);
  ASSERT_TRUE(folder) << "the run never wrote its pages";
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(*folder)) << "the killed run left nothing to clean";

  const Result r = koru2(dir, tmp, run_args(db));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace koru2::test
