// The trace file and the statement log are side files of a run: a named pipe without a reader
// or a folder in their place gives one line and the run goes on without them; on a full disk
// each line is written whole or not at all, and one line says how many were lost. The exit
// status does not change for them. Over-long filters and orders are refused before the run.
#include <errno.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fmt/format.h>

#include <cstring>
#include <set>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

struct SideFiles : ::testing::Test {
  Dir dir;
  void SetUp() override {
    const Result demo = koru2({"demo", "--db", "demo.db", "--employees", "12"}, dir);
    ASSERT_EQ(demo.status, 0) << demo.err;
    const Result trace_on = koru2({"settings", "--db", "demo.db", "KORU:Debug", "1"}, dir);
    ASSERT_EQ(trace_on.status, 0) << trace_on.err;
  }
  Result run(const std::string& trace, const std::string& sql_log, std::vector<std::string> more = {}) {
    return koru2(std::vector<std::string>{"run", "--db", "demo.db"} + demo_period() +
                     std::vector<std::string>{"--output", "cartas.pdf", "--trace", trace, "--sql-log", sql_log} + more,
                 dir);
  }
};

TEST_F(SideFiles, APipeWithoutReaderOrAFolderIsLeftOutWithOneLine) {
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case { const char* trace; const char* log; const char* trace_kind; const char* log_kind; } cases[] = {
      {"pipe", "folder", "a named pipe", "a folder"},
      {"folder", "pipe", "a folder", "a named pipe"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.trace, c.log);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(fmt::format("koru2: trace file {}: it is {}; the run goes on without it\n", c.trace,
                                            c.trace_kind)));
    EXPECT_THAT(r.err, HasSubstr(fmt::format("koru2: statement log {}: it is {}; the run goes on without it\n", c.log,
                                            c.log_kind)));
    int said = 0;
    for (const std::string& line : lines(r.err)) said += contains(line, "goes on without it") ? 1 : 0;
    EXPECT_EQ(said, 2) << r.err;  // once per file, not once per line
    EXPECT_TRUE(exists(dir.file("cartas.pdf")));
  }
}

// A small file system of its own under the test's folder (needs root; skipped otherwise).
struct SmallDisk {
  std::string path;
  bool mounted = false;
  std::string why;
  SmallDisk(const Dir& dir, const char* size) : path(dir.file("small")) {
    ::mkdir(path.c_str(), 0755);
    if (::mount("koru2-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) == 0) {
      mounted = true;
    } else {
      why = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
};

TEST_F(SideFiles, OnAFullDiskEveryLineIsWholeAndTheLossIsSaidOnce) {
  SmallDisk disk(dir, "8k");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why;
  const Result r = run("small/trace.txt", "small/sql.txt");
  EXPECT_EQ(r.status, 0) << r.err;  // side files are not deliveries
  // The same run on a disk with room: every line kept on the full one is one of its lines.
  const Result whole = run("trace.txt", "sql.txt");
  ASSERT_EQ(whole.status, 0) << whole.err;
  bool lost = false;
  for (const char* name : {"trace.txt", "sql.txt"}) {
    const std::string text = read_file(disk.path + "/" + name);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << name << " ends in a half line";
    const std::vector<std::string> all = lines(read_file(dir.file(name)));
    const std::set<std::string> known(all.begin(), all.end());
    const std::vector<std::string> kept = lines(text);
    lost = lost || kept.size() < all.size();
    for (const std::string& line : kept) EXPECT_TRUE(known.count(line)) << name << ": " << line.substr(0, 120);
  }
  EXPECT_TRUE(lost);
  int said = 0;
  for (const std::string& line : lines(r.err)) {
    if (contains(line, "lines lost (No space left on device)") || contains(line, "line lost (No space left on device)")) {
      ++said;
      EXPECT_TRUE(line.starts_with("koru2: trace file small/trace.txt: ") ||
                  line.starts_with("koru2: statement log small/sql.txt: "))
          << line;
    }
  }
  EXPECT_GE(said, 1) << r.err;
  EXPECT_LE(said, 2) << r.err;
}

TEST_F(SideFiles, ADeviceIsLeftOutWithOneLine) {
  // A device node of the test's own (the null device's numbers); needs root.
  if (::mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  const Result r = run("device", "device");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasLine("koru2: trace file device: it is a device; the run goes on without it"));
  EXPECT_THAT(r.err, HasLine("koru2: statement log device: it is a device; the run goes on without it"));
}

TEST_F(SideFiles, AnEndlessFilterIsStoppedByTheStatementTimeout) {
  const Result r = run("trace.txt", "sql.txt",
                       {"--statement-timeout", "1", "--filter",
                        "EMP.EMPLEADO IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                        "SELECT i FROM n WHERE i < 0)"});
  EXPECT_EQ(r.status, 4) << r.err;  // the stop dialog's default answer ends the application
  EXPECT_THAT(r.err, HasSubstr("the statement ran longer than the statement timeout of 1 s and was stopped"));
  EXPECT_FALSE(exists(dir.file("cartas.pdf")));
}

TEST_F(SideFiles, AFilterOrOrderLongerThanItsFieldIsAUsageError) {
  const std::string long_text = "1=1" + std::string(10040, ' ') + "AND 1=0";
  for (const char* option : {"--filter", "--order"}) {
    const Result r = run("trace.txt", "sql.txt", {option, long_text});
    EXPECT_EQ(r.status, 2) << option << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(fmt::format("{} is {} characters long, {} more than the 10039 it may have", option,
                                            long_text.size(), long_text.size() - 10039)));
    EXPECT_FALSE(exists(dir.file("cartas.pdf")));
  }
}

}  // namespace
}  // namespace koru2::e2e
