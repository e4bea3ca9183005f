// Copying a file that nobody changes any more (a finished page): the copy may share the
// source's data, but it must read and fail exactly as a copy does, and outlive its source.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/temp_dir.h"
#include "platform/files/file_service.h"

namespace koru2 {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::vector<FileOp>* g_seen = nullptr;
int g_fail_rename = 0;
int record(FileOp op, std::string_view, void*) {
  if (g_seen) g_seen->push_back(op);
  return op == FileOp::Rename ? g_fail_rename : 0;
}

class CopyUnchanging : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::unique_ptr<FileService> files = make_posix_file_service();
};

TEST_F(CopyUnchanging, TheCopyHasTheBytesAndOutlivesItsSource) {
  std::string page(250000, '\0');
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>(i * 7);
  write_file(dir.file("page0001.wmf"), page);
  write_file(dir.file("carta001.wmf"), "an older export, longer than nothing");
  ASSERT_TRUE(files->copy_unchanging(dir.file("page0001.wmf"), dir.file("carta001.wmf")));
  EXPECT_EQ(files->last_error(), kFileOk);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), page);
  ASSERT_EQ(::unlink(dir.file("page0001.wmf").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), page);
  // Nothing is left under a temporary name.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"carta001.wmf"});
}

// A destination that does not exist yet becomes a second name of the source's data at once,
// and one that exists is replaced the same way; either way the folder holds only the two names.
TEST_F(CopyUnchanging, NewAndExistingDestinationsShareTheSourcesData) {
  write_file(dir.file("page0001.wmf"), "page bytes");
  write_file(dir.file("carta002.wmf"), "an older export");
  for (const char* leaf : {"carta001.wmf", "carta002.wmf"}) {
    ASSERT_TRUE(files->copy_unchanging(dir.file("page0001.wmf"), dir.file(leaf))) << leaf;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(dir.file("page0001.wmf").c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.file(leaf).c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << leaf;
    EXPECT_EQ(read_file(dir.file(leaf)), "page bytes") << leaf;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"carta001.wmf", "carta002.wmf", "page0001.wmf"}));
}

TEST_F(CopyUnchanging, FailsAsACopyFails) {
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  write_file(dir.file("plain.txt"), "hello");
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"missing source", dir.file("missing.txt"), dir.file("c1.txt")},
      {"pipe source", dir.file("pipe"), dir.file("c2.txt")},
      {"folder source", dir.file("folder"), dir.file("c3.txt")},
      {"missing destination folder", dir.file("plain.txt"), dir.file("nowhere/c4.txt")},
      {"empty name", "", dir.file("c5.txt")},
  };
  for (const Case& c : cases) {
    const bool copied = files->copy(c.from, c.to);
    const int copy_error = files->last_error();
    EXPECT_EQ(files->copy_unchanging(c.from, c.to), copied) << c.what;
    EXPECT_EQ(files->last_error(), copy_error) << c.what;
    EXPECT_FALSE(fs::exists(c.to)) << c.what;
  }
}

TEST_F(CopyUnchanging, ShowsTheHookCopyThenRenameAndAFailedRenameLeavesNothing) {
  write_file(dir.file("plain.txt"), "hello");
  std::vector<FileOp> seen;
  g_seen = &seen;
  set_file_fault_hook(&record, nullptr);
  EXPECT_TRUE(files->copy_unchanging(dir.file("plain.txt"), dir.file("copy.txt")));
  EXPECT_EQ(seen, (std::vector<FileOp>{FileOp::Copy, FileOp::Rename}));
  g_fail_rename = kFileWriteFault;
  EXPECT_FALSE(files->copy_unchanging(dir.file("plain.txt"), dir.file("other.txt")));
  EXPECT_EQ(files->last_error(), kFileWriteFault);
  set_file_fault_hook(nullptr, nullptr);
  g_fail_rename = 0;
  g_seen = nullptr;
  EXPECT_FALSE(fs::exists(dir.file("other.txt")));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 2u);  // plain.txt and copy.txt
}

// Where the two names cannot share their data (here: another file system, when the machine
// has a memory file system besides the temporary folder's), the bytes are copied.
TEST_F(CopyUnchanging, AcrossFileSystemsTheBytesAreCopied) {
  struct stat tmp {}, shm {};
  if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to copy to";
  test::TempDir other{"/dev/shm"};
  write_file(dir.file("page.wmf"), "page bytes");
  ASSERT_TRUE(files->copy_unchanging(dir.file("page.wmf"), other.file("carta001.wmf")));
  EXPECT_EQ(read_file(other.file("carta001.wmf")), "page bytes");
}

}  // namespace
}  // namespace koru2
