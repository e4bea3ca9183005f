// A database that cannot serve the run: missing, not a database, locked by another connection,
// or read-only. Each gives one clear line naming the database and the cause, never a hang; a
// read-only database still serves the letters.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "apphost/fault_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// Runs `body` on another thread and fails the test when it has not finished in a generous
// time: a hang shows as a failure, not as a test that never ends.
template <typename F>
void without_hang(F body) {
  auto done = std::async(std::launch::async, body);
  ASSERT_EQ(done.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the run hangs";
  done.get();
}

// One line: no line break, and it names the database.
void expect_one_line_naming(const std::string& line, const std::string& db) {
  EXPECT_THAT(line, Not(HasSubstr("\n")));
  EXPECT_THAT(line, HasSubstr(db));
}

// The run told the user one thing only, a failure line or a stop dialog, and it gives the cause.
void expect_one_line_with(const AppHost& host, const std::string& cause) {
  std::vector<std::string> lines = host.failures();
  lines.insert(lines.end(), host.messages().begin(), host.messages().end());
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_THAT(lines[0], HasSubstr(cause));
}

struct OpenCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* cause;
};

TEST(DatabaseFailure, AFileThatIsNoDatabaseIsOneLine) {
  const OpenCase cases[] = {
      {"missing", [](const std::string&) {}, "unable to open"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "unable to open"},
      {"random bytes", [](const std::string& p) { std::ofstream(p) << std::string(5000, '\x5a') + "garbage"; },
       "not a database"},
      {"a text file", [](const std::string& p) { std::ofstream(p) << "EMPLEADO;NOMBRES\nE1;ANA\n"; },
       "not a database"},
      {"an empty file", [](const std::string& p) { std::ofstream{p}; }, "no koru2 schema"},
      {"another schema",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE EMP (X)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "no koru2 schema"},
      {"cut short",
       [](const std::string& p) {
         TempDir full_dir;
         TestDb full(full_dir);
         small_staff(full);
         const std::string bytes = read_file(full.path);
         std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
       },
       "malformed"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("koru2.db");
    c.make(path);
    const bool existed = fs::exists(path);
    HostConfig config;
    config.db = path;
    std::string error;
    EXPECT_EQ(AppHost::open(config, error), nullptr);
    expect_one_line_naming(error, path);
    EXPECT_THAT(error, HasSubstr(c.cause));
    EXPECT_EQ(fs::exists(path), existed) << "opening made a database";
  }
}

// Another connection holds an exclusive lock, as a writer in the middle of a commit does.
struct ExclusiveLock {
  sqlite3* db = nullptr;
  explicit ExclusiveLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~ExclusiveLock() {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

struct Database : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }
};

TEST_F(Database, LockedWhenTheHostOpensItIsOneLine) {
  ExclusiveLock lock(db.path);
  without_hang([&] {
    HostConfig config;
    config.db = db.path;
    config.busy_timeout = 100;
    std::string error;
    EXPECT_EQ(AppHost::open(config, error), nullptr);
    expect_one_line_naming(error, db.path);
    EXPECT_THAT(error, HasSubstr("locked"));
  });
}

// A read the database refuses in the middle of a run (locked by another connection, a damaged
// table) ends the run with one line, after one busy timeout at most.
TEST_F(Database, LockedDuringTheRunEndsItWithOneLine) {
  auto h = host([&](HostConfig& c) { disco(c, out); });
  ExclusiveLock lock(db.path);
  without_hang([&] {
    bind_host(h->host.get());
    run_koru2();
    bind_host(nullptr);
  });
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_FALSE(fs::exists(out + "/cartas.pdf"));
  EXPECT_NE((*h)->GLOBALRESPONSE, 1);
  expect_one_line_with((**h), "locked");
}

// The database file may not be written: mode 0444, and for a user whom modes do not stop,
// the file system's immutable flag as well.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0444);
    if (::geteuid() != 0) {
      ok_ = true;
      return;
    }
    ok_ = set_immutable(true);
  }
  ~ReadOnlyFile() {
    if (::geteuid() == 0) set_immutable(false);
    ::chmod(path_.c_str(), 0644);
  }
  bool ok() const { return ok_; }

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

TEST_F(Database, ReadOnlyStillPrintsTheLetters) {
  const ReadOnlyFile read_only(db.path);
  if (!read_only.ok()) GTEST_SKIP() << "cannot make the database file read-only here";
  auto h = host([&](HostConfig& c) { metafile(c, out); });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  EXPECT_TRUE((*h)->failures().empty()) << (*h)->failures().front();
  EXPECT_EQ(files_in(out).size(), 3u);
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Database, ADamagedTableEndsTheRunWithOneLine) {
  // The employees' table is overwritten with garbage; the catalogue stays readable.
  const auto root = rows_of(db, "SELECT rootpage FROM sqlite_master WHERE name = 'EMP'");
  const auto page_size = rows_of(db, "PRAGMA page_size");
  ASSERT_EQ(root.size(), 1u);
  {
    std::fstream f(db.path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp((std::stol(root[0][0]) - 1) * std::stol(page_size[0][0]));
    f << std::string(static_cast<std::size_t>(std::stol(page_size[0][0])), '\x5a');
  }
  auto h = host([&](HostConfig& c) { disco(c, out); });
  without_hang([&] {
    bind_host(h->host.get());
    run_koru2();
    bind_host(nullptr);
  });
  EXPECT_NE((*h)->GLOBALRESPONSE, 1);
  EXPECT_TRUE(tmp_is_empty());
  expect_one_line_with((**h), "malformed");
}

TEST_F(Database, ReadOnlyWithSettingsToCreateIsOneLineAndTheLettersPrint) {
  db.exec("DELETE FROM VSV WHERE CLAVE IN ('KORU2:CIUDAD', 'KORU2:TextoRC')");
  const ReadOnlyFile read_only(db.path);
  if (!read_only.ok()) GTEST_SKIP() << "cannot make the database file read-only here";
  auto h = host([&](HostConfig& c) { metafile(c, out); });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  ASSERT_EQ((*h)->failures().size(), 1u) << ::testing::PrintToString((*h)->failures());
  expect_one_line_naming((*h)->failures()[0], "KORU2:CIUDAD");
  EXPECT_EQ(files_in(out).size(), 3u);
  EXPECT_TRUE(tmp_is_empty());
}

}  // namespace
}  // namespace koru2::test
