/*
 * Runs the POSIX file service against real files, a folder and a named pipe in a temporary folder.
 * Operations return true or false and leave the reason in last_error, so most tests check both
 * after a call. size and append_line act on the file that open left open, until close. The fault
 * hook is shared by the whole process; tests install it through a scope guard, either to make one
 * kind of operation fail or to record the order of operations.
 */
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

#include "common/files.h"
#include "common/temp_dir.h"

namespace koru2 {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::TempDir;

// Fails one kind of operation with a given code while it is installed.
struct Fault {
  FileOp op;
  // Becomes last_error of the call that was stopped. With 0 nothing fails and the fault only
  // records.
  int code;
  // Operations in the order they reached the hook, including those it let through.
  std::vector<FileOp> seen;
};

// The context is the Fault that the guard registered. Returning 0 lets the operation go on;
// another value stops it and serves as its error code.
int fault_hook(FileOp op, std::string_view, void* context) {
  auto* f = static_cast<Fault*>(context);
  f->seen.push_back(op);
  return op == f->op ? f->code : 0;
}

// Takes the hook out on leaving the scope, even when a failed ASSERT returns early, so it cannot
// leak into the next test. The destructor clears the hook instead of putting back an earlier one,
// so guards must not be nested. The hook keeps a pointer to the Fault, which therefore has to
// outlive the guard.
class FaultGuard {
 public:
  explicit FaultGuard(Fault& f) { set_file_fault_hook(&fault_hook, &f); }
  ~FaultGuard() { set_file_fault_hook(nullptr, nullptr); }
  // The destructor of a copy would remove the hook while the first guard is still in use.
  FaultGuard(const FaultGuard&) = delete;
  FaultGuard& operator=(const FaultGuard&) = delete;
};

class FileServiceTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running without its pipe. Several tests rely on
  // these three entries and on plain.txt being five bytes long.
  void SetUp() override {
    write_file(dir.file("plain.txt"), "hello");
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo((dir.file("pipe")).c_str(), 0600), 0);
  }
  // Declared before files, so the service is destroyed first, while the folder still exists.
  TempDir dir;
  std::unique_ptr<FileService> files = make_posix_file_service();
};

// Only a regular file counts as existing. Trailing blanks are dropped from the name, which makes a
// name of blanks equal to an empty one.
TEST_F(FileServiceTest, Exists) {
  struct Case {
    const char* name;
    std::string file;
    bool expected;
  };
  const Case kCases[] = {
      {"regular file", dir.file("plain.txt"), true},
      {"trailing blanks of a fixed-width name", dir.file("plain.txt") + "   ", true},
      {"missing", dir.file("missing.txt"), false},
      {"folder is not a file", dir.file("folder"), false},
      {"named pipe is not a file", dir.file("pipe"), false},
      {"empty name", "", false},
      {"blank name", "   ", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(files->exists(c.file), c.expected) << c.name;
}

// A plain read-only open of a named pipe waits until a writer appears, so a service without a
// check for pipes would hang this test rather than fail it. The name with a zero byte is built
// with its length, since a string made from the bare literal would end after the first letter.
TEST_F(FileServiceTest, OpenErrors) {
  struct Case {
    const char* name;
    std::string file;
    ShareMode mode;
    int expected;
  };
  const Case kCases[] = {
      {"regular read-only", dir.file("plain.txt"), ShareMode::ReadOnlyExclusive, kFileOk},
      {"regular read-write", dir.file("plain.txt"), ShareMode::ReadWriteDenyWrite, kFileOk},
      {"missing", dir.file("missing.txt"), ShareMode::ReadOnlyExclusive, kFileNotFound},
      {"missing folder", dir.file("nowhere/x.txt"), ShareMode::ReadWriteDenyWrite, kFileNotFound},
      {"folder", dir.file("folder"), ShareMode::ReadOnlyExclusive, kFileAccessDenied},
      {"named pipe read-only does not wait", dir.file("pipe"), ShareMode::ReadOnlyExclusive, kFileAccessDenied},
      {"named pipe read-write does not wait", dir.file("pipe"), ShareMode::ReadWriteDenyWrite, kFileAccessDenied},
      {"empty name", "", ShareMode::ReadOnlyExclusive, kFileBadName},
      {"zero byte in the name", std::string("a\0b", 3), ShareMode::ReadOnlyExclusive, kFileBadName},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->open(c.file, c.mode), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
    // Gives the file back before the next row, which may name the same one. After a failed open
    // there is nothing to close, and the call must tolerate that.
    files->close();
  }
}

// With nothing open the size is -1, which cannot be mistaken for the length of a file.
TEST_F(FileServiceTest, SizeOfOpenFile) {
  EXPECT_EQ(files->size(), -1);
  ASSERT_TRUE(files->open(dir.file("plain.txt"), ShareMode::ReadOnlyExclusive));
  EXPECT_EQ(files->size(), 5);
  files->close();
  EXPECT_EQ(files->size(), -1);
}

// Both services live in one process. POSIX record locks belong to the process and would let the
// second open through, so the exclusion has to hold between open files. Even two read-only opens
// shut each other out.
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
    ASSERT_TRUE(files->open(dir.file("plain.txt"), c.first)) << c.name;
    EXPECT_FALSE(other->open(dir.file("plain.txt"), c.second)) << c.name;
    EXPECT_EQ(other->last_error(), kFileInUse) << c.name;
    files->close();
    // The same open that just failed must now succeed, which shows that close releases the hold.
    EXPECT_TRUE(other->open(dir.file("plain.txt"), c.second)) << c.name << ": free after close";
    other->close();
  }
}

// The service takes names in Windows-1252 and stores them on disk in UTF-8: byte F1 becomes C3 B1,
// and 80 becomes E2 82 AC. A hex escape swallows every hex digit that follows it, so a letter from
// a to f right after one would change the byte.
TEST_F(FileServiceTest, WindowsNamesBecomeUtf8) {
  const std::string name = dir.file("a\xF1o \x80.txt");  // "año €.txt" in Windows-1252
  ASSERT_TRUE(files->create(name));
  EXPECT_TRUE(fs::is_regular_file(dir.file("a\xC3\xB1o \xE2\x82\xAC.txt")));
  EXPECT_TRUE(files->exists(name));
  EXPECT_TRUE(files->remove(name));
  EXPECT_FALSE(files->exists(name));
}

// An existing name is an error and its content stays, which the last check confirms by reading
// plain.txt again.
TEST_F(FileServiceTest, Create) {
  struct Case {
    const char* name;
    std::string file;
    int expected;
  };
  const Case kCases[] = {
      {"new file", dir.file("new.txt"), kFileOk},
      {"existing file is kept", dir.file("plain.txt"), kFileExists},
      {"existing folder", dir.file("folder"), kFileExists},
      {"missing folder", dir.file("nowhere/new.txt"), kFileNotFound},
      {"empty name", "", kFileBadName},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->create(c.file), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
  }
  EXPECT_EQ(fs::file_size(dir.file("new.txt")), 0u);
  EXPECT_EQ(read_file(dir.file("plain.txt")), "hello");
}

// The rows depend on their order: the second finds the file missing because the first removed it.
// A folder is refused even when it is empty.
TEST_F(FileServiceTest, Remove) {
  struct Case {
    const char* name;
    std::string file;
    int expected;
  };
  const Case kCases[] = {
      {"file", dir.file("plain.txt"), kFileOk},
      {"already gone", dir.file("plain.txt"), kFileNotFound},
      {"folder", dir.file("folder"), kFileAccessDenied},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->remove(c.file), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
  }
}

// Lines go after the existing content and get CR LF added, so an empty line writes just those two
// bytes. Unlike file names, the text is not converted: byte F1 arrives as F1.
TEST_F(FileServiceTest, AppendLine) {
  write_file(dir.file("trace.txt"), "first\r\n");
  ASSERT_TRUE(files->open(dir.file("trace.txt"), ShareMode::ReadWriteDenyWrite));
  EXPECT_TRUE(files->append_line("T1 se\xF1or"));
  EXPECT_TRUE(files->append_line(""));
  files->close();
  EXPECT_EQ(read_file(dir.file("trace.txt")), "first\r\nT1 se\xF1or\r\n\r\n");
}

// The two failures carry different codes: no open file gives kFileOther, a file opened read-only
// gives kFileAccessDenied.
TEST_F(FileServiceTest, AppendLineErrors) {
  EXPECT_FALSE(files->append_line("nothing open"));
  EXPECT_EQ(files->last_error(), kFileOther);
  ASSERT_TRUE(files->open(dir.file("plain.txt"), ShareMode::ReadOnlyExclusive));
  EXPECT_FALSE(files->append_line("read-only"));
  EXPECT_EQ(files->last_error(), kFileAccessDenied);
  files->close();
  EXPECT_EQ(read_file(dir.file("plain.txt")), "hello");
}

// The overwritten file is 24 bytes long and the new content 5, so a copy that did not replace the
// whole file would leave a tail. A null content marks a row that must fail and leave no
// destination behind.
TEST_F(FileServiceTest, Copy) {
  write_file(dir.file("old.txt"), "older and longer content");
  struct Case {
    const char* name;
    std::string from, to;
    int expected;
    const char* dest;
    const char* content;  // expected content of dest after the copy
  };
  const Case kCases[] = {
      {"new name", dir.file("plain.txt"), dir.file("copy.txt"), kFileOk, "copy.txt", "hello"},
      {"overwrites", dir.file("plain.txt"), dir.file("old.txt"), kFileOk, "old.txt", "hello"},
      {"missing source", dir.file("missing.txt"), dir.file("c2.txt"), kFileNotFound, "c2.txt", nullptr},
      {"pipe source", dir.file("pipe"), dir.file("c3.txt"), kFileAccessDenied, "c3.txt", nullptr},
      {"folder source", dir.file("folder"), dir.file("c4.txt"), kFileAccessDenied, "c4.txt", nullptr},
      {"missing destination folder", dir.file("plain.txt"), dir.file("nowhere/c5.txt"), kFileNotFound,
       "nowhere/c5.txt", nullptr},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(files->copy(c.from, c.to), c.expected == kFileOk) << c.name;
    EXPECT_EQ(files->last_error(), c.expected) << c.name;
    if (c.content) {
      EXPECT_EQ(read_file(dir.file(c.dest)), c.content) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dir.file(c.dest))) << c.name;
    }
  }
}

// The letters repeat every 26 bytes, so blocks of a size such as 4096 that were swapped or written
// twice would show: 4096 is 14 more than a multiple of 26.
TEST_F(FileServiceTest, LargeCopyIsWhole) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 26);
  write_file(dir.file("big.bin"), big);
  ASSERT_TRUE(files->copy(dir.file("big.bin"), dir.file("big2.bin")));
  EXPECT_EQ(read_file(dir.file("big2.bin")), big);
}

// Every operation consults the hook first; a fault leaves nothing half done.
TEST_F(FileServiceTest, Faults) {
  write_file(dir.file("old.txt"), "old");
  struct Case {
    const char* name;
    FileOp op;
    int code;
    std::function<bool()> run;
    // Runs after the hook is gone and looks at the real state, to tell that the stopped operation
    // changed nothing.
    std::function<bool()> unchanged;
  };
  const Case kCases[] = {
      {"open", FileOp::Open, kFileInUse,
       [&] { return files->open(dir.file("plain.txt"), ShareMode::ReadOnlyExclusive); },
       [&] { return files->size() == -1; }},
      {"copy", FileOp::Copy, kFileWriteFault,
       [&] { return files->copy(dir.file("plain.txt"), dir.file("copy.txt")); },
       [&] { return !fs::exists(dir.file("copy.txt")); }},
      {"rename step of a copy", FileOp::Rename, kFileWriteFault,
       [&] { return files->copy(dir.file("plain.txt"), dir.file("copy.txt")); },
       [&] { return !fs::exists(dir.file("copy.txt")); }},
      {"rename step of an overwriting copy", FileOp::Rename, kFileAccessDenied,
       [&] { return files->copy(dir.file("plain.txt"), dir.file("old.txt")); },
       [&] { return read_file(dir.file("old.txt")) == "old"; }},
      {"remove", FileOp::Remove, kFileAccessDenied, [&] { return files->remove(dir.file("plain.txt")); },
       [&] { return fs::exists(dir.file("plain.txt")); }},
      {"create", FileOp::Create, kFileAccessDenied, [&] { return files->create(dir.file("new.txt")); },
       [&] { return !fs::exists(dir.file("new.txt")); }},
  };
  for (const auto& c : kCases) {
    // A fresh fault for each row, declared outside the inner block so that it outlives the guard.
    Fault fault{c.op, c.code, {}};
    {
      FaultGuard guard(fault);
      EXPECT_FALSE(c.run()) << c.name;
      // The hook's code must come through unchanged as the error of the whole call, also when it
      // was the rename inside a copy that failed.
      EXPECT_EQ(files->last_error(), c.code) << c.name;
    }
    EXPECT_TRUE(c.unchanged()) << c.name;
    files->close();
  }
  // No temporary file stays behind either.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Sorted first because a directory is listed in no fixed order. A rename fault strikes after the
  // copy has begun, so a leftover under another name would appear here.
  EXPECT_EQ(left, (std::vector<std::string>{"folder", "old.txt", "pipe", "plain.txt"}));
}

// The failed line leaves no bytes in the file, and the service keeps the file open, so the next
// append works without a new open.
TEST_F(FileServiceTest, WriteFault) {
  write_file(dir.file("trace.txt"), "");
  ASSERT_TRUE(files->open(dir.file("trace.txt"), ShareMode::ReadWriteDenyWrite));
  Fault fault{FileOp::Write, kFileWriteFault, {}};
  {
    FaultGuard guard(fault);
    EXPECT_FALSE(files->append_line("lost"));
    EXPECT_EQ(files->last_error(), kFileWriteFault);
  }
  EXPECT_TRUE(files->append_line("kept"));
  files->close();
  EXPECT_EQ(read_file(dir.file("trace.txt")), "kept\r\n");
}

TEST_F(FileServiceTest, CopyShowsTheHookCopyThenRename) {
  Fault fault{FileOp::Open, 0, {}};  // fails nothing, records
  {
    FaultGuard guard(fault);
    ASSERT_TRUE(files->copy(dir.file("plain.txt"), dir.file("copy.txt")));
  }
  // The steps inside a copy are not announced as Open or Write; a copy shows up as exactly these
  // two operations, with the rename last.
  EXPECT_EQ(fault.seen, (std::vector<FileOp>{FileOp::Copy, FileOp::Rename}));
  EXPECT_EQ(file_fault(FileOp::Copy, "x"), 0);  // cleared
}

}  // namespace
}  // namespace koru2
