#include "platform/files/file_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace koru2 {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "koru2-files-XXXXXX").string();
    const char* made = ::mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A name inside the folder as the letter code passes it (Windows-1252 bytes).
  std::string name(const std::string& leaf) const { return (path_ / leaf).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fails one kind of operation with a given code while it is installed.
struct Fault {
  FileOp op;
  int code;
  std::vector<FileOp> seen;
};

int fault_hook(FileOp op, std::string_view, void* context) {
  auto* f = static_cast<Fault*>(context);
  f->seen.push_back(op);
  return op == f->op ? f->code : 0;
}

class FaultGuard {
 public:
  explicit FaultGuard(Fault& f) { set_file_fault_hook(&fault_hook, &f); }
  ~FaultGuard() { set_file_fault_hook(nullptr, nullptr); }
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;
};

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.path() / "plain.txt", "hello");
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  }
  TempDir dir;
  std::unique_ptr<FileService> files = make_posix_file_service();
};

TEST_F(FileServiceTest, Exists) {
  struct Case {
    const char* name;
    std::string file;
    bool expected;
  };
  const Case kCases[] = {
      {"regular file", dir.name("plain.txt"), true},
      {"trailing blanks of a fixed-width name", dir.name("plain.txt") + "   ", true},
      {"missing", dir.name("missing.txt"), false},
      {"folder is not a file", dir.name("folder"), false},
      {"named pipe is not a file", dir.name("pipe"), false},
      {"empty name", "", false},
      {"blank name", "   ", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(files->exists(c.file), c.expected) << c.name;
}

TEST_F(FileServiceTest, OpenErrors) {
  struct Case {
    const char* name;
    std::string file;
    ShareMode mode;
    int expected;
  };
  const Case kCases[] = {
      {"regular read-only", dir.name("plain.txt"), ShareMode::ReadOnlyExclusive, kFileOk},
      {"regular read-write", dir.name("plain.txt"), ShareMode::ReadWriteDenyWrite, kFileOk},
      {"missing", dir.name("missing.txt"), ShareMode::ReadOnlyExclusive, kFileNotFound},
      {"missing folder", dir.name("nowhere/x.txt"), ShareMode::ReadWriteDenyWrite, kFileNotFound},
      {"folder", dir.name("folder"), ShareMode::ReadOnlyExclusive, kFileAccessDenied},
      {"named pipe read-only does not wait", dir.name("pipe"), ShareMode::ReadOnlyExclusive, kFileAccessDenied},
      {"named pipe read-write does not wait", dir.name("pipe"), ShareMode::ReadWriteDenyWrite, kFileAccessDenied},
      {"empty name", "", ShareMode::ReadOnlyExclusive, kFileBadName},
      {"zero byte in the name", std::string("a\0b", 3), ShareMode::ReadOnlyExclusive, kFileBadName},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->open(c.file, c.mode), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
    files->close();
  }
}

TEST_F(FileServiceTest, SizeOfOpenFile) {
  EXPECT_EQ(files->size(), -1);
  ASSERT_TRUE(files->open(dir.name("plain.txt"), ShareMode::ReadOnlyExclusive));
  EXPECT_EQ(files->size(), 5);
  files->close();
  EXPECT_EQ(files->size(), -1);
}

TEST_F(FileServiceTest, SecondOpenFailsWhileTheFirstHoldsTheFile) {
  struct Case {
    const char* name;
    ShareMode first, second;
  };
  constexpr Case kCases[] = {
      {"exclusive then exclusive", ShareMode::ReadOnlyExclusive, ShareMode::ReadOnlyExclusive},
      {"exclusive then read-write", ShareMode::ReadOnlyExclusive, ShareMode::ReadWriteDenyWrite},
      {"read-write then exclusive", ShareMode::ReadWriteDenyWrite, ShareMode::ReadOnlyExclusive},
      {"read-write then read-write", ShareMode::ReadWriteDenyWrite, ShareMode::ReadWriteDenyWrite},
  };
  for (const auto& c : kCases) {
    auto other = make_posix_file_service();
    ASSERT_TRUE(files->open(dir.name("plain.txt"), c.first)) << c.name;
    EXPECT_FALSE(other->open(dir.name("plain.txt"), c.second)) << c.name;
    EXPECT_EQ(other->last_error(), kFileInUse) << c.name;
    files->close();
    EXPECT_TRUE(other->open(dir.name("plain.txt"), c.second)) << c.name << ": free after close";
    other->close();
  }
}

TEST_F(FileServiceTest, WindowsNamesBecomeUtf8) {
  const std::string name = dir.name("a\xF1o \x80.txt");  // "año €.txt" in Windows-1252
  ASSERT_TRUE(files->create(name));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "a\xC3\xB1o \xE2\x82\xAC.txt"));
  EXPECT_TRUE(files->exists(name));
  EXPECT_TRUE(files->remove(name));
  EXPECT_FALSE(files->exists(name));
}

TEST_F(FileServiceTest, Create) {
  struct Case {
    const char* name;
    std::string file;
    int expected;
  };
  const Case kCases[] = {
      {"new file", dir.name("new.txt"), kFileOk},
      {"existing file is kept", dir.name("plain.txt"), kFileExists},
      {"existing folder", dir.name("folder"), kFileExists},
      {"missing folder", dir.name("nowhere/new.txt"), kFileNotFound},
      {"empty name", "", kFileBadName},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->create(c.file), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
  }
  EXPECT_EQ(fs::file_size(dir.path() / "new.txt"), 0u);
  EXPECT_EQ(read_file(dir.path() / "plain.txt"), "hello");
}

TEST_F(FileServiceTest, Remove) {
  struct Case {
    const char* name;
    std::string file;
    int expected;
  };
  const Case kCases[] = {
      {"file", dir.name("plain.txt"), kFileOk},
      {"already gone", dir.name("plain.txt"), kFileNotFound},
      {"folder", dir.name("folder"), kFileAccessDenied},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->remove(c.file), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
  }
}

TEST_F(FileServiceTest, AppendLine) {
  write_file(dir.path() / "trace.txt", "first\r\n");
  ASSERT_TRUE(files->open(dir.name("trace.txt"), ShareMode::ReadWriteDenyWrite));
  EXPECT_TRUE(files->append_line("T1 se\xF1or"));
  EXPECT_TRUE(files->append_line(""));
  files->close();
  EXPECT_EQ(read_file(dir.path() / "trace.txt"), "first\r\nT1 se\xF1or\r\n\r\n");
}

TEST_F(FileServiceTest, AppendLineErrors) {
  EXPECT_FALSE(files->append_line("nothing open"));
  EXPECT_EQ(files->last_error(), kFileOther);
  ASSERT_TRUE(files->open(dir.name("plain.txt"), ShareMode::ReadOnlyExclusive));
  EXPECT_FALSE(files->append_line("read-only"));
  EXPECT_EQ(files->last_error(), kFileAccessDenied);
  files->close();
  EXPECT_EQ(read_file(dir.path() / "plain.txt"), "hello");
}

TEST_F(FileServiceTest, Copy) {
  write_file(dir.path() / "old.txt", "older and longer content");
  struct Case {
    const char* name;
    std::string from, to;
    int expected;
    const char* dest;
    const char* content;  // expected content of dest after the copy
  };
  const Case kCases[] = {
      {"new name", dir.name("plain.txt"), dir.name("copy.txt"), kFileOk, "copy.txt", "hello"},
      {"overwrites", dir.name("plain.txt"), dir.name("old.txt"), kFileOk, "old.txt", "hello"},
      {"missing source", dir.name("missing.txt"), dir.name("c2.txt"), kFileNotFound, "c2.txt", nullptr},
      {"pipe source", dir.name("pipe"), dir.name("c3.txt"), kFileAccessDenied, "c3.txt", nullptr},
      {"folder source", dir.name("folder"), dir.name("c4.txt"), kFileAccessDenied, "c4.txt", nullptr},
      {"missing destination folder", dir.name("plain.txt"), dir.name("nowhere/c5.txt"), kFileNotFound,
       "nowhere/c5.txt", nullptr},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->copy(c.from, c.to), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
    if (c.content) {
      EXPECT_EQ(read_file(dir.path() / c.dest), c.content) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dir.path() / c.dest)) << c.name;
    }
  }
}

TEST_F(FileServiceTest, LargeCopyIsWhole) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 26);
  write_file(dir.path() / "big.bin", big);
  ASSERT_TRUE(files->copy(dir.name("big.bin"), dir.name("big2.bin")));
  EXPECT_EQ(read_file(dir.path() / "big2.bin"), big);
}

// Every operation consults the hook first; a fault leaves nothing half done.
TEST_F(FileServiceTest, Faults) {
  write_file(dir.path() / "old.txt", "old");
  struct Case {
    const char* name;
    FileOp op;
    int code;
    std::function<bool()> run;
    std::function<bool()> unchanged;
  };
  const Case kCases[] = {
      {"open", FileOp::Open, kFileInUse,
       [&] { return files->open(dir.name("plain.txt"), ShareMode::ReadOnlyExclusive); },
       [&] { return files->size() == -1; }},
      {"copy", FileOp::Copy, kFileWriteFault,
       [&] { return files->copy(dir.name("plain.txt"), dir.name("copy.txt")); },
       [&] { return !fs::exists(dir.path() / "copy.txt"); }},
      {"rename step of a copy", FileOp::Rename, kFileWriteFault,
       [&] { return files->copy(dir.name("plain.txt"), dir.name("copy.txt")); },
       [&] { return !fs::exists(dir.path() / "copy.txt"); }},
      {"rename step of an overwriting copy", FileOp::Rename, kFileAccessDenied,
       [&] { return files->copy(dir.name("plain.txt"), dir.name("old.txt")); },
       [&] { return read_file(dir.path() / "old.txt") == "old"; }},
      {"remove", FileOp::Remove, kFileAccessDenied, [&] { return files->remove(dir.name("plain.txt")); },
       [&] { return fs::exists(dir.path() / "plain.txt"); }},
      {"create", FileOp::Create, kFileAccessDenied, [&] { return files->create(dir.name("new.txt")); },
       [&] { return !fs::exists(dir.path() / "new.txt"); }},
  };
  for (const auto& c : kCases) {
    Fault fault{c.op, c.code, {}};
    {
      FaultGuard guard(fault);
      EXPECT_FALSE(c.run()) << c.name;
      EXPECT_EQ(files->last_error(), c.code) << c.name;
    }
    EXPECT_TRUE(c.unchanged()) << c.name;
    files->close();
  }
  // No temporary file stays behind either.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder", "old.txt", "pipe", "plain.txt"}));
}

TEST_F(FileServiceTest, WriteFault) {
  write_file(dir.path() / "trace.txt", "");
  ASSERT_TRUE(files->open(dir.name("trace.txt"), ShareMode::ReadWriteDenyWrite));
  Fault fault{FileOp::Write, kFileWriteFault, {}};
  {
    FaultGuard guard(fault);
    EXPECT_FALSE(files->append_line("lost"));
    EXPECT_EQ(files->last_error(), kFileWriteFault);
  }
  EXPECT_TRUE(files->append_line("kept"));
  files->close();
  EXPECT_EQ(read_file(dir.path() / "trace.txt"), "kept\r\n");
}

TEST_F(FileServiceTest, CopyShowsTheHookCopyThenRename) {
  Fault fault{FileOp::Open, 0, {}};  // fails nothing, records
  {
    FaultGuard guard(fault);
    ASSERT_TRUE(files->copy(dir.name("plain.txt"), dir.name("copy.txt")));
  }
  EXPECT_EQ(fault.seen, (std::vector<FileOp>{FileOp::Copy, FileOp::Rename}));
  EXPECT_EQ(file_fault(FileOp::Copy, "x"), 0);  // cleared
}

}  // namespace
}  // namespace koru2
