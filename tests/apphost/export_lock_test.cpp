// Two exports to one prefix at once: the index's name is held for the whole export, so the
// second waits (with a line saying so) or, past its bound, exports nothing; never an index
// that names pages of both runs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "apphost/fault_support.h"
#include "platform/files/file_service.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;

struct ExportLock : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }
};

TEST_F(ExportLock, AnExportWhoseIndexIsHeldElsewhereGivesUpAfterItsBound) {
  std::unique_ptr<FileService> other = make_posix_file_service();
  ASSERT_TRUE(other->lock_name(out + "/carta.wsy"));  // another run exporting there
  {
    auto h = host([&](HostConfig& c) {
      metafile(c, out);
      c.export_wait = 0;
    });
    run_koru2();
    EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
    EXPECT_EQ((*h)->last_run.exported, 0);
    EXPECT_EQ(files_in(out).size(), 1u);  // the other run's lock file alone
    EXPECT_TRUE(files_in(out).count(".carta.wsy.lock"));
    EXPECT_THAT(h->err.str(), HasSubstr("koru2: export: another run kept writing " + out +
                                        "/carta.wsy past the wait; nothing was exported\n"));
    EXPECT_EQ((*h)->failures().size(), 1u) << h->err.str();
  }
  // Once the other run has let go, the export runs whole.
  other->unlock_name();
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.export_wait = 0;
  });
  run_koru2();
  EXPECT_EQ((*h)->last_run.exported, 2);
  EXPECT_EQ(files_in(out).size(), 3u);
  EXPECT_EQ(h->err.str(), "");
}

TEST_F(ExportLock, OtherPrefixesAndOtherFoldersAreNotHeld) {
  std::unique_ptr<FileService> other = make_posix_file_service();
  ASSERT_TRUE(other->lock_name(out + "/otra.wsy"));
  ASSERT_TRUE(other->lock_name(dir.file("carta.wsy")));  // holds one name at a time: this one
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.export_wait = 0;
  });
  run_koru2();
  EXPECT_EQ((*h)->last_run.exported, 2);
  EXPECT_EQ(h->err.str(), "");
}

TEST_F(ExportLock, TheSameFolderSpeltAnotherWayIsTheSameName) {
  std::unique_ptr<FileService> other = make_posix_file_service();
  ASSERT_TRUE(other->lock_name(dir.file("out/../out/./carta.wsy")));
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.export_wait = 0;
  });
  run_koru2();
  EXPECT_EQ((*h)->last_run.exported, 0);
}

// "nobody", the other user of these tests; false (with the test skipped) when not root.
bool other_user(uid_t& uid, gid_t& gid) {
  const passwd* p = ::getpwnam("nobody");
  if (::geteuid() != 0 || p == nullptr) return false;
  uid = p->pw_uid;
  gid = p->pw_gid;
  return true;
}

// A lock file of another user is theirs: a run of theirs that holds it is named at once, never
// waited for; one they left behind goes where the folder lets this user remove it.
TEST_F(ExportLock, AnotherUsersHolderIsNamedAtOnce) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!other_user(uid, gid)) GTEST_SKIP() << "needs root and the user nobody to hold the lock as another user";
  const std::string lock = out + "/.carta.wsy.lock";
  write_file(lock, "");
  ASSERT_EQ(::chown(lock.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {  // only calls a forked copy of a threaded process may make
    // Opened first: the test's folders are for root alone.
    ::close(ready[0]);
    ::close(release[1]);
    char byte = 'r';
    const int fd = ::open(lock.c_str(), O_RDONLY);
    if (fd < 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    if (::read(release[0], &byte, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's holder did not start";
  {
    const auto started = std::chrono::steady_clock::now();
    auto h = host([&](HostConfig& c) {
      metafile(c, out);
      c.export_wait = 600;
    });
    run_koru2();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "the holder was waited for";
    EXPECT_EQ((*h)->last_run.exported, 0);
    EXPECT_THAT(h->err.str(),
                HasSubstr(fmt::format("koru2: export: {}/carta.wsy cannot be written: the lock file {}: it is "
                                      "held by nobody (uid {}); nothing was exported\n",
                                      out, lock, uid)));
  }
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Left behind, with nobody holding it: removed, and the export runs.
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.export_wait = 0;
  });
  run_koru2();
  EXPECT_EQ((*h)->last_run.exported, 2) << h->err.str();
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(ExportLock, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
  const std::string target = dir.file("elsewhere.txt");
  write_file(target, "kept");
  ASSERT_EQ(::symlink(target.c_str(), (out + "/.carta.wsy.lock").c_str()), 0);
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.export_wait = 600;
  });
  run_koru2();
  EXPECT_EQ((*h)->last_run.exported, 0);
  EXPECT_THAT(h->err.str(), HasSubstr("stands in its place; nothing was exported"));
  EXPECT_EQ(read_file(target), "kept");
}

}  // namespace
}  // namespace koru2::test
