// Two exports to one prefix at once: the index's name is held for the whole export, so the
// second waits (with a line saying so) or, past its bound, exports nothing; never an index
// that names pages of both runs.
#include <gtest/gtest.h>

#include "letter/fault_support.h"
#include "platform/files/file_service.h"

namespace koru2::test {
namespace {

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
    EXPECT_NE(h->err.str().find("koru2: export: another run kept writing " + out +
                                "/carta.wsy past the wait; nothing was exported\n"),
              std::string::npos)
        << h->err.str();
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

}  // namespace
}  // namespace koru2::test
