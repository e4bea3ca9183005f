// The run's temporary folders go only where no other user can rename or replace them: a planted
// TMPDIR (writable by all, not sticky) gets nothing of the run, and says why in one line; a
// TMPDIR too long for the short name of a long print file leaves that name to /tmp, and the
// print goes where it was named.
#include <sys/stat.h>

#include <fmt/format.h>

#include <string>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

TEST(TemporaryFolders, APlantedTemporaryFolderGetsNothingOfTheRun) {
  Dir dir;
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "4"}, dir).status, 0);
  const std::string planted = dir.file("planted"), runtime = dir.file("runtime");
  std::filesystem::create_directory(planted);
  std::filesystem::create_directory(runtime);
  ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  const Result r = koru2({"run", "--destination", "MetaFile", "--output", "carta", "--preview", "close", "--trace",
                          "traza.txt"},
                         dir, {"TMPDIR=" + planted, "XDG_RUNTIME_DIR=" + runtime});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(fmt::format("koru2: TMPDIR {} is writable by others without the sticky bit; temporary "
                                          "files go to {} instead\n",
                                          planted, runtime)));
  EXPECT_TRUE(std::filesystem::is_empty(planted)) << "the planted folder got a file of the run";
  EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "the run's folder was left";
  EXPECT_TRUE(exists(dir.file("carta001.wmf")));
  EXPECT_TRUE(exists(dir.file("carta.wsy")));
}

TEST(TemporaryFolders, ALongPrintFileIsReachedThroughTmpWhenTmpdirIsTooLong) {
  Dir dir;
  ASSERT_EQ(koru2({"demo", "--db", "demo.db", "--employees", "2"}, dir).status, 0);
  const std::string long_tmp = dir.file(std::string(70, 't'));
  const std::string folder = dir.file(std::string(50, 's'));
  std::filesystem::create_directory(long_tmp);
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(long_tmp.c_str(), 0700), 0);
  const std::string print = folder + "/cartas.pdf";
  ASSERT_GT(print.size(), 60u);
  const Result r = koru2({"run", "--output", print, "--trace", "traza.txt"}, dir,
                         {"TMPDIR=" + long_tmp, "XDG_RUNTIME_DIR"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(fmt::format("koru2: TMPDIR {} is too long for the short name of the print file; "
                                          "temporary files go to /tmp instead\n",
                                          long_tmp)));
  EXPECT_GT(pdf_page_count(print, dir), 0) << r.err;
}

}  // namespace
}  // namespace koru2::e2e
