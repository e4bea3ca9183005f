// Something that is not a regular file where a run writes (the print file, an exported page,
// the index): it is never replaced, the run completes, and the host names the failed step. A
// link to a regular file is written through, the link staying a link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "apphost/fault_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The kinds of node a case puts in the run's way; LinkToNothing is a symbolic link whose target
// does not exist.
enum class Node { Fifo, Folder, Socket, CharDevice, LinkToNothing };

// The file type bits of the path itself. lstat does not follow a link, so a link counts as a link
// and not as its target; 0 means that nothing is there, which makes a node that vanished differ
// from its earlier type.
mode_t type_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Makes the node; false when this user cannot (a device node needs root).
bool make_node(Node node, const std::string& path) {
  switch (node) {
    case Node::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case Node::Folder: return std::filesystem::create_directory(path);
    case Node::CharDevice: return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    case Node::LinkToNothing:
      // The target is relative, so it is looked up beside the link, in the output folder that the
      // caller has just emptied.
      std::filesystem::create_symlink("nada", path);
      return true;
    case Node::Socket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // sun_path must also hold the closing zero, so a path exactly as long as the array is
      // already too long for the strcpy below.
      if (path.size() >= sizeof addr.sun_path) return false;
      std::strcpy(addr.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // bind is what creates the socket's node on disk, and closing the descriptor leaves the node
      // there for the run to meet.
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      return bound;
    }
  }
  return false;
}

using TargetTest = RunTest;

// Puts one node at a time under a name the run writes, then checks three things: the node keeps
// its type, a failure names the step, and no temporary file stays behind.
TEST_F(TargetTest, NothingButARegularFileIsReplaced) {
  small_staff(db);
  struct Case {
    const char* name;
    bool disco;
    const char* file;  // in the output folder
    Node node;
    // Text that at least one of the reported failures must contain; other failures may stand
    // beside it.
    std::string says;
  };
  const Case cases[] = {
      {"print file: named pipe", true, "cartas.pdf", Node::Fifo, "a named pipe (FIFO); only a regular file is replaced"},
      {"print file: folder", true, "cartas.pdf", Node::Folder, "a folder; only a regular file is replaced"},
      {"print file: socket", true, "cartas.pdf", Node::Socket, "a socket; only a regular file is replaced"},
      {"print file: device", true, "cartas.pdf", Node::CharDevice, "a character device; only a regular file is replaced"},
      {"print file: link to nothing", true, "cartas.pdf", Node::LinkToNothing, "a link to nothing"},
      {"exported page: named pipe", false, "carta001.wmf", Node::Fifo, "export: cannot write the page file"},
      {"exported page: folder", false, "carta002.wmf", Node::Folder, "export: cannot write the page file"},
      {"exported page: device", false, "carta001.wmf", Node::CharDevice, "export: cannot write the page file"},
      {"exported page: link to nothing", false, "carta001.wmf", Node::LinkToNothing, "export: cannot write the page file"},
      {"index: named pipe", false, "carta.wsy", Node::Fifo, "export: cannot create the index file"},
      {"index: device", false, "carta.wsy", Node::CharDevice, "export: cannot create the index file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the previous case's node too, so each case starts from an empty folder.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    const std::string path = out + "/" + c.file;
    if (!make_node(c.node, path)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": only root can make a device node\n";
      continue;
    }
    const mode_t before = type_of(path);
    auto h = host([&](HostConfig& cfg) {
      if (c.disco) disco(cfg, out);
      else metafile(cfg, out);
    });
    run_koru2();
    EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
    EXPECT_EQ(type_of(path), before) << "replaced";
    const auto& failures = (*h)->delivery().failures;
    ASSERT_FALSE(failures.empty()) << "no word of the failed step";
    bool named = false;
    for (const std::string& f : failures) named = named || f.find(c.says) != std::string::npos;
    EXPECT_TRUE(named) << failures.front();
    // files_in stores a marker for what is not a regular file instead of reading it; reading a
    // pipe without a writer would hang the test.
    for (const auto& [name, bytes] : files_in(out)) {
      EXPECT_THAT(name, Not(HasSubstr(".part"))) << "left: " << name;
      EXPECT_NE(name.front(), '.') << "left: " << name;
    }
    EXPECT_TRUE(tmp_is_empty());
  }
}

TEST_F(TargetTest, ALinkToARegularFileIsWrittenThrough) {
  small_staff(db);
  const std::string real = dir.file("real.pdf");
  {
    // The unnamed stream closes at the end of the statement, so the older bytes are on disk before
    // the run starts.
    std::ofstream(real) << "older";
  }
  std::filesystem::create_symlink(real, out + "/cartas.pdf");
  auto h = host([&](HostConfig& c) { disco(c, out); });
  run_koru2();
  EXPECT_TRUE((*h)->delivery().failures.empty()) << (*h)->delivery().failures.front();
  // The three checks belong together: the name is still a link, the new PDF went into the file
  // behind it, and the link still points there.
  EXPECT_EQ(type_of(out + "/cartas.pdf"), S_IFLNK);
  EXPECT_EQ(read_file(real).substr(0, 5), "%PDF-");
  EXPECT_EQ(std::filesystem::read_symlink(out + "/cartas.pdf"), real);
}

}  // namespace
}  // namespace koru2::test
