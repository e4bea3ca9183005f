// What the device dialog remembers between runs: written whole for the user alone, read back
// as far as it is sound, and not read when another user could have written it.
#include "common/matchers.h"
#include "gui/remembered.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/files.h"
#include "common/temp_dir.h"

namespace koru2::test {
namespace {

using gui::Remembered;
using gui::WrittenFile;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller reads or stats it. An existing file is truncated first.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives -1,
// which equals no mode a test expects.
int mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

Remembered sample() {
  Remembered r;
  r.destination = "MetaFile";
  r.file = "/home/nómina/cartas\nde julio\\.pdf";  // a line break and a backslash survive
  r.driver = "PostScript";
  r.copies = 3;
  r.printer = "Oficina 2";
  r.split = "/home/nómina/cartas/{codigo}-{apellidos}.pdf";
  // The long number is past 2^53, so a trip through a double would lose digits. The second path
  // holds a space, which splitting the line at every space would break.
  r.written = {{"/home/nómina/cartas.pdf", 1234, 1'700'000'000'123'456'789}, {"/tmp/b c.wsy", 0, 5}};
  return r;
}

TEST(RememberedTest, WrittenForTheUserAloneAndReadBack) {
  TempDir dir;
  // Neither "state" nor "koru2" exists yet: the write has to make both, and each is checked for
  // 0700 below.
  const std::string folder = dir.file("state/koru2");
  std::string why;
  ASSERT_TRUE(gui::write_remembered(folder, sample(), why)) << why;
  EXPECT_EQ(mode_of(folder), 0700);
  EXPECT_EQ(mode_of(dir.file("state")), 0700);
  EXPECT_EQ(mode_of(folder + "/device-dialog"), 0600);
  EXPECT_EQ(gui::read_remembered(folder, why), sample());
  EXPECT_EQ(why, "");
  // Written again, only the file is there: no temporary is left behind.
  ASSERT_TRUE(gui::write_remembered(folder, Remembered{}, why)) << why;
  // A default-constructed iterator is the end, so the distance counts the folder's entries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  // The defaults replace the sample entirely; none of its values is merged in.
  EXPECT_EQ(gui::read_remembered(folder, why), Remembered{});
}

TEST(RememberedTest, AMissingOrDamagedFileReadsAsFarAsItIsSound) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    Remembered expected;
  };
  // Shared by the last three cases: what follows or precedes a bad line still counts. In the cut
  // one, "printer=Ofi" has no line break, so the printer keeps its default.
  Remembered partial;
  partial.destination = "Disco";
  partial.copies = 2;
  const Case cases[] = {
      {"no file", nullptr, {}},
      {"empty", "", {}},
      {"bytes of nothing", "\x01\x02\xff\xfe garbage", {}},
      {"bad lines passed over", "destination=Disco\ncopies=many\ncopies=2\nwritten=x y /a\nwritten=1 2 relative\nnonsense\n", partial},
      {"copies out of range", "destination=Disco\ncopies=0\ncopies=1000\ncopies=2\n", partial},
      {"a last line cut short", "destination=Disco\ncopies=2\nprinter=Ofi", partial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.text != nullptr) write(dir.file("device-dialog"), c.text);
    ::chmod(dir.path.c_str(), 0700);
    std::string why;
    EXPECT_EQ(gui::read_remembered(dir.path, why), c.expected);
    // Damage is passed over in silence; only a refusal, as in the next test, gives a reason.
    EXPECT_EQ(why, "");
  }
}

TEST(RememberedTest, AFileAnotherUserCouldHaveWrittenIsNotRead) {
  struct Case {
    const char* name;
    int file_mode, folder_mode;
    bool other_owner;
  };
  // Each row departs from a 0600 file in the user's own 0700 folder in one respect, so a failure
  // points at one check.
  const Case cases[] = {
      {"writable by every user", 0606, 0700, false},
      {"writable by its group", 0620, 0700, false},
      {"in a folder every user can write", 0600, 0777, false},
      {"owned by another user", 0600, 0700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a file away
    TempDir dir;
    const std::string file = dir.file("device-dialog");
    write(file, "destination=MetaFile\n");
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), c.folder_mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    }
    std::string why;
    EXPECT_EQ(gui::read_remembered(dir.path, why), Remembered{});
    // The reason tells a refusal from a missing file, which also reads as the defaults but leaves
    // it empty.
    EXPECT_THAT(why, HasSubstr("device-dialog is not read"));
    // A folder any user can write is not written to either.
    if (c.folder_mode == 0777) {
      EXPECT_FALSE(gui::write_remembered(dir.path, sample(), why));
    }
  }
  // A link in the file's place is not followed.
  TempDir dir;
  write(dir.file("elsewhere"), "destination=MetaFile\n");
  std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("device-dialog"));
  ::chmod(dir.path.c_str(), 0700);
  std::string why;
  EXPECT_EQ(gui::read_remembered(dir.path, why), Remembered{});
  EXPECT_NE(why, "");
}

TEST(RememberedTest, AFileIsTheDialogsOwnWhileItIsAsItsRunLeftIt) {
  TempDir dir;
  const std::string file = dir.file("cartas.pdf");
  Remembered r;
  EXPECT_FALSE(gui::foreign_file(r, file)) << "nothing there: nothing to replace";
  write(file, "%PDF-1.7 someone else's\n");
  EXPECT_TRUE(gui::foreign_file(r, file));
  gui::remember_written(r, gui::file_as_it_is(file));
  EXPECT_FALSE(gui::foreign_file(r, file));
  // 35 bytes instead of 24: the size differs even if both writes get the same timestamp.
  write(file, "%PDF-1.7 changed since, and longer\n");
  EXPECT_TRUE(gui::foreign_file(r, file));
}

TEST(RememberedTest, OnlyTheNewestWrittenFilesAreKept) {
  Remembered r;
  for (std::size_t i = 0; i < gui::kWrittenFilesKept + 5; ++i) {
    gui::remember_written(r, WrittenFile{"/f" + std::to_string(i), 1, 1});
  }
  // Renewing must drop the old entry: a second "/f10" would push "/f5" out and leave "/f6" in
  // front. This needs a limit of at least 6, or the loop never adds "/f10".
  gui::remember_written(r, WrittenFile{"/f10", 2, 2});  // renewed: now the newest
  ASSERT_EQ(r.written.size(), gui::kWrittenFilesKept);
  EXPECT_EQ(r.written.back(), (WrittenFile{"/f10", 2, 2}));
  EXPECT_EQ(r.written.front().path, "/f5");  // f0 to f4 forgotten
}

TEST(RememberedTest, TheStateFolderFollowsTheUsersSetting) {
  struct Case {
    const char* state;  // null: unset
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/s", "/h", "/s/koru2"},
      {nullptr, "/h", "/h/.local/state/koru2"},
      {"relative/s", "/h", "/h/.local/state/koru2"},  // a relative setting is ignored
      {nullptr, nullptr, ""},
  };
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // Copied because setenv and unsetenv may invalidate what getenv returned. Afterwards the
  // pointers serve only to tell unset from set.
  const std::string saved_state = state ? state : "", saved_home = home ? home : "";
  for (const Case& c : cases) {
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    // EXPECT rather than ASSERT, so that a failing case still reaches the lines that restore the
    // environment.
    EXPECT_EQ(gui::state_folder(), c.expected);
  }
  // A variable that was set but empty comes back empty, not unset.
  state ? ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace koru2::test
