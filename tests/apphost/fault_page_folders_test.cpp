// Page folders left behind by runs that were killed: the next run removes those of processes
// that no longer exist, and leaves alone the folders of live processes and everything else
// in the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apphost/fault_support.h"

namespace koru2::test {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t ended_process() {
  // The child leaves through _exit, so it runs none of the test program's exit handlers. The wait
  // matters as well: until the parent has collected it, an ended child still counts as an existing
  // process.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

enum class Entry { Folder, File, Link, OtherUsersFolder };

struct Case {
  const char* name;
  std::string entry;  // its name in the temporary folder
  Entry kind;
  bool removed;
};

struct StalePageFolders : RunTest {
  void make(const Case& c) {
    const std::string path = tmp + "/" + c.entry;
    switch (c.kind) {
      case Entry::Folder:
      // Another user's folder has the same contents as an ordinary one, so its owner is the only
      // thing that can save it from removal. Changing the owner needs root.
      case Entry::OtherUsersFolder:
        fs::create_directories(path + "/inner");
        std::ofstream(path + "/page0001.wmf") << "page";
        std::ofstream(path + "/inner/file") << "x";
        if (c.kind == Entry::OtherUsersFolder) {
          ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        break;
      case Entry::File:
        std::ofstream(path) << "not a folder";
        break;
      // The link points at a folder outside the temporary one, with a file in it that would be
      // lost if the cleaning followed the link.
      case Entry::Link:
        fs::create_directories(dir.file("target"));
        std::ofstream(dir.file("target/keep")) << "keep";
        fs::create_directory_symlink(dir.file("target"), path);
        break;
    }
  }
};

TEST_F(StalePageFolders, ARunRemovesOnlyTheFoldersOfEndedProcesses) {
  small_staff(db);
  const std::string gone = std::to_string(ended_process());
  const std::string live = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  // A folder goes only when its name is koru2-, the id of an ended process without leading zeros,
  // a dash and exactly six letters or digits. Each case that stays breaks one of these conditions.
  // The file and the link have well-formed names, with suffixes of six characters, so only their
  // kind protects them. The id of twenty digits does not fit in 64 bits and must not be taken for
  // some other process.
  std::vector<Case> cases = {
      {"ended process", "koru2-" + gone + "-aB3xYz", Entry::Folder, true},
      {"ended process, digits", "koru2-" + gone + "-123456", Entry::Folder, true},
      {"live process", "koru2-" + live + "-aB3xYz", Entry::Folder, false},
      {"this process", "koru2-" + self + "-aB3xYz", Entry::Folder, false},
      {"short suffix", "koru2-" + gone + "-aB3", Entry::Folder, false},
      {"long suffix", "koru2-" + gone + "-aB3xYzQ", Entry::Folder, false},
      {"suffix with a dot", "koru2-" + gone + "-aB3.Yz", Entry::Folder, false},
      {"leading zero", "koru2-0" + gone + "-aB3xYz", Entry::Folder, false},
      {"no process id", "koru2--aB3xYz", Entry::Folder, false},
      {"huge process id", "koru2-99999999999999999999-aB3xYz", Entry::Folder, false},
      {"a test folder", "koru2-test-aB3xYz", Entry::Folder, false},
      {"another prefix", "koru3-" + gone + "-aB3xYz", Entry::Folder, false},
      {"a file", "koru2-" + gone + "-file01", Entry::File, false},
      {"a link to a folder", "koru2-" + gone + "-link01", Entry::Link, false},
  };
  if (::geteuid() == 0) cases.push_back({"another user's", "koru2-" + gone + "-user01", Entry::OtherUsersFolder, false});
  for (const Case& c : cases) make(c);

  auto h = host([&](HostConfig& c) { metafile(c, out); });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status looks at the link itself; exists() on the plain path would follow it and
    // answer for the target.
    EXPECT_EQ(fs::exists(fs::symlink_status(tmp + "/" + c.entry)), !c.removed);
    if (!c.removed && c.kind == Entry::Folder) {
      // A folder that was emptied but not removed would pass the check above, so its page is read
      // as well.
      EXPECT_EQ(read_file(tmp + "/" + c.entry + "/page0001.wmf"), "page");
    }
  }
  EXPECT_EQ(read_file(dir.file("target/keep")), "keep");
  // What is left is what was there before: the run's own folder went with the run.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()),
            static_cast<long>(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.removed; })));
}

}  // namespace
}  // namespace koru2::test
