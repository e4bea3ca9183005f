// A second program exporting to a prefix that another run is exporting to waits, says so, and
// exports whole once the other has finished: the index names the pages of one run only.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "e2e/e2e.h"
#include "platform/files/file_service.h"

namespace koru2::e2e {
namespace {

// Holds the export lock on a prefix inside the test process, then starts the real program on the
// same prefix as a child with its output sent to files. The child's error file is polled until the
// waiting line shows up, and the absence of pages and index is checked while the lock is still
// held. Only then is the lock released and the child reaped, so its exit status and its files can
// be judged.
TEST(ExportLockProgram, ASecondExportWaitsForTheFirstWithOneLine) {
  Dir dir;
  const Result demo = koru2({"demo", "--db", "demo.db", "--employees", "6"}, dir);
  ASSERT_EQ(demo.status, 0) << demo.err;
  std::unique_ptr<FileService> first = make_posix_file_service();
  ASSERT_TRUE(first->lock_name(dir.file("carta.wsy")));

  const std::string err = dir.file("second.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, dir.file("second.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Moves only the child, so its relative "demo.db" and "carta" resolve in the test folder, where
  // the lock was taken.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  std::vector<std::string> argv = std::vector<std::string>{KORU2_BINARY, "run", "--db", "demo.db"} + demo_period() +
                                  std::vector<std::string>{"--destination", "MetaFile", "--output", "carta",
                                                           "--preview", "close", "--trace", "trace.txt"};
  // These pointers borrow the strings of argv, which must stay unchanged until the spawn; the
  // array must end with a null.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The second program says that it waits; nothing of it is exported meanwhile.
  bool waiting = false;
  // Polls for at most 600 × 100 ms, about a minute, ending early once the message appears.
  for (int i = 0; i < 600 && !waiting; ++i) {
    waiting = contains(read_file(err), "koru2: another run is writing carta.wsy; waiting for it to finish");
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(waiting) << read_file(err);
  EXPECT_FALSE(exists(dir.file("carta.wsy")));
  EXPECT_FALSE(exists(dir.file("carta001.wmf")));
  // Must precede waitpid, which would otherwise block on a child still waiting for this lock.
  first->unlock_name();

  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
  const std::vector<std::string> index = lines(read_file(dir.file("carta.wsy")));
  ASSERT_GE(index.size(), 2u);
  // Entry 0 is not a page name, so k doubles as page number: index[1] must be "carta001.wmf" plus
  // the carriage return.
  for (std::size_t k = 1; k < index.size(); ++k) {
    EXPECT_EQ(index[k], fmt::format("carta{:03d}.wmf\r", k));
    EXPECT_TRUE(exists(dir.file(fmt::format("carta{:03d}.wmf", k))));
  }
}

}  // namespace
}  // namespace koru2::e2e
