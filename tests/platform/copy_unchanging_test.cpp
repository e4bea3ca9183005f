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

#include "platform/files/file_service.h"

namespace koru2 {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  explicit Folder(const fs::path& base) {
    std::string templ = (base / "koru2-unchanging-XXXXXX").string();
    EXPECT_NE(::mkdtemp(templ.data()), nullptr);
    path_ = templ;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string name(const std::string& leaf) const { return (path_ / leaf).string(); }

 private:
  fs::path path_;
};

void write_file(const std::string& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<FileOp>* g_seen = nullptr;
int g_fail_rename = 0;
int record(FileOp op, std::string_view, void*) {
  if (g_seen) g_seen->push_back(op);
  return op == FileOp::Rename ? g_fail_rename : 0;
}

class CopyUnchanging : public ::testing::Test {
 protected:
  Folder dir{fs::temp_directory_path()};
  std::unique_ptr<FileService> files = make_posix_file_service();
};

TEST_F(CopyUnchanging, TheCopyHasTheBytesAndOutlivesItsSource) {
  std::string page(250000, '\0');
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>(i * 7);
  write_file(dir.name("page0001.wmf"), page);
  write_file(dir.name("carta001.wmf"), "an older export, longer than nothing");
  ASSERT_TRUE(files->copy_unchanging(dir.name("page0001.wmf"), dir.name("carta001.wmf")));
  EXPECT_EQ(files->last_error(), kFileOk);
  EXPECT_EQ(read_file(dir.name("carta001.wmf")), page);
  ASSERT_EQ(::unlink(dir.name("page0001.wmf").c_str()), 0);
  EXPECT_EQ(read_file(dir.name("carta001.wmf")), page);
  // Nothing is left under a temporary name.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(fs::path(dir.name("")))) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"carta001.wmf"});
}

// A destination that does not exist yet becomes a second name of the source's data at once,
// and one that exists is replaced the same way; either way the folder holds only the two names.
TEST_F(CopyUnchanging, NewAndExistingDestinationsShareTheSourcesData) {
  write_file(dir.name("page0001.wmf"), "page bytes");
  write_file(dir.name("carta002.wmf"), "an older export");
  for (const char* leaf : {"carta001.wmf", "carta002.wmf"}) {
    ASSERT_TRUE(files->copy_unchanging(dir.name("page0001.wmf"), dir.name(leaf))) << leaf;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(dir.name("page0001.wmf").c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.name(leaf).c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << leaf;
    EXPECT_EQ(read_file(dir.name(leaf)), "page bytes") << leaf;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(fs::path(dir.name("")))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"carta001.wmf", "carta002.wmf", "page0001.wmf"}));
}

TEST_F(CopyUnchanging, FailsAsACopyFails) {
  fs::create_directory(dir.name("folder"));
  ASSERT_EQ(::mkfifo(dir.name("pipe").c_str(), 0600), 0);
  write_file(dir.name("plain.txt"), "hello");
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"missing source", dir.name("missing.txt"), dir.name("c1.txt")},
      {"pipe source", dir.name("pipe"), dir.name("c2.txt")},
      {"folder source", dir.name("folder"), dir.name("c3.txt")},
      {"missing destination folder", dir.name("plain.txt"), dir.name("nowhere/c4.txt")},
      {"empty name", "", dir.name("c5.txt")},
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
  write_file(dir.name("plain.txt"), "hello");
  std::vector<FileOp> seen;
  g_seen = &seen;
  set_file_fault_hook(&record, nullptr);
  EXPECT_TRUE(files->copy_unchanging(dir.name("plain.txt"), dir.name("copy.txt")));
  EXPECT_EQ(seen, (std::vector<FileOp>{FileOp::Copy, FileOp::Rename}));
  g_fail_rename = kFileWriteFault;
  EXPECT_FALSE(files->copy_unchanging(dir.name("plain.txt"), dir.name("other.txt")));
  EXPECT_EQ(files->last_error(), kFileWriteFault);
  set_file_fault_hook(nullptr, nullptr);
  g_fail_rename = 0;
  g_seen = nullptr;
  EXPECT_FALSE(fs::exists(dir.name("other.txt")));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(dir.name("")))) ++entries;
  EXPECT_EQ(entries, 2u);  // plain.txt and copy.txt
}

// Where the two names cannot share their data (here: another file system, when the machine
// has a memory file system besides the temporary folder's), the bytes are copied.
TEST_F(CopyUnchanging, AcrossFileSystemsTheBytesAreCopied) {
  struct stat tmp {}, shm {};
  if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to copy to";
  Folder other{"/dev/shm"};
  write_file(dir.name("page.wmf"), "page bytes");
  ASSERT_TRUE(files->copy_unchanging(dir.name("page.wmf"), other.name("carta001.wmf")));
  EXPECT_EQ(read_file(other.name("carta001.wmf")), "page bytes");
}

}  // namespace
}  // namespace koru2
