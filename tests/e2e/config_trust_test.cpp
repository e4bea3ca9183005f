// Which configuration file a run trusts: ./koru2.toml and the user's own koru2.toml only when
// they are the user's (owned by the user or root, writable by nobody else, in a folder that is
// likewise the user's or sticky, never through a link); --config FILE unless every user may
// write it. Another user's file is cases run as root (chown) and as an ordinary user (setpriv).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <optional>

#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2::e2e {
namespace {

// What a test writes into a file, beside the two lines --print-config may answer with: a value is
// shown with its origin after a #, so the same text tells whether the file or the built-in default
// won.
const char kPlanted[] = "output = \"planted.pdf\"\n";
const char kFromFile[] = "output = \"planted.pdf\"  # koru2.toml";
const char kDefault[] = "output = \"cartas.pdf\"  # default";

struct User {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

// Copies the entry out, since getpwnam may reuse its storage on the next call and one test looks
// up two users in a row. Nothing comes back when the lookup finds no such user, and callers test
// for that before they use the uid.
std::optional<User> user_named(const char* name) {
  const passwd* pw = ::getpwnam(name);
  if (pw == nullptr) return std::nullopt;
  return User{pw->pw_uid, pw->pw_gid, pw->pw_name};
}

std::string owner_words(const User& u) { return fmt::format("{} (uid {})", u.name, u.uid); }

// The line of --print-config for output, and standard error.
struct Shown {
  // Keeps standard error whole, so a test can compare it exactly.
  std::string line, err;
  int status = -1;
};

// The prefix goes before the program, so that another command can start it under a different user;
// args follow --print-config. A run that prints no output line leaves "(not shown)", which is what
// a refused --config is expected to give.
Shown output_shown(const std::vector<std::string>& prefix, const std::vector<std::string>& args, const Dir& dir) {
  Result r = run(prefix + std::vector<std::string>{KORU2_BINARY, "run", "--print-config"} + args, dir);
  Shown s{"(not shown)", r.err, r.status};
  for (const std::string& line : lines(r.out)) {
    if (line.starts_with("output = ")) s.line = line;
  }
  return s;
}

// Points XDG_CONFIG_HOME at an empty folder for each test, so that a koru2.toml of whoever runs
// the tests cannot change what is shown. The programs started by a test inherit the variable.
class ConfigTrust : public ::testing::Test {
 protected:
  Dir dir, home;
  std::optional<std::string> saved;
  void SetUp() override {
    // The value is copied before setenv, which may invalidate the pointer. An unset variable stays
    // distinct from an empty one, so TearDown can put back exactly what was there.
    const char* before = std::getenv("XDG_CONFIG_HOME");
    saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
  }
  void TearDown() override {
    if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
};

// What stands under the name koru2.toml in the current folder of a case.
enum class Node { File, Link, LinkToShadow, Fifo, Folder };

// Each case builds one koru2.toml in a fresh folder, gives file and folder their modes and owners,
// and runs without --config. The reason expected in the message also decides the expected value:
// no reason means the planted one, any reason the default.
TEST_F(ConfigTrust, OnlyTheUsersOwnFileInTheUsersOwnFolderIsRead) {
  const bool root = ::geteuid() == 0;
  const std::optional<User> nobody = user_named("nobody");
  struct Case {
    std::string name;
    Node node = Node::File;
    mode_t file_mode = 0644, folder_mode = 0755;
    bool file_of_nobody = false, folder_of_nobody = false;  // as root only
    std::string why;  // empty: read
  };
  // Mode 0664 opens the file to its group only and 0646 to the others only, so each message must
  // come from its own bit. Folder mode 0777 has both bits and is reported as open to every user;
  // 01777 adds the sticky bit, and the same folder is accepted.
  std::vector<Case> cases = {
      {"the user's own", Node::File, 0644, 0755, false, false, ""},
      {"read by the user only", Node::File, 0600, 0700, false, false, ""},
      {"writable by its group", Node::File, 0664, 0755, false, false, "writable by its group"},
      {"writable by every user", Node::File, 0646, 0755, false, false, "writable by every user"},
      {"in a folder every user may write", Node::File, 0644, 0777, false, false,
       "its folder is writable by every user and not sticky"},
      {"in a folder its group may write", Node::File, 0644, 0775, false, false,
       "its folder is writable by its group and not sticky"},
      {"the user's own in a sticky shared folder", Node::File, 0644, 01777, false, false, ""},
      {"a link to the user's own file", Node::Link, 0644, 0755, false, false, "a symbolic link"},
      {"a link to the password file", Node::LinkToShadow, 0644, 0755, false, false, "a symbolic link"},
      {"a named pipe", Node::Fifo, 0644, 0755, false, false, "not a regular file"},
      {"a folder", Node::Folder, 0755, 0755, false, false, "not a regular file"},
  };
  // The run's own user is root here, so the reason ends in "not by root"; an ordinary user gets a
  // longer wording, tested further down.
  if (root && nobody) {
    const std::string owned = "owned by " + owner_words(*nobody) + ", not by root";
    // The sticky folder passes the folder rule, which leaves the file's owner as the only ground
    // for skipping it.
    cases.push_back({"another user's in a sticky shared folder", Node::File, 0644, 01777, true, false, owned});
    cases.push_back({"another user's in the user's folder", Node::File, 0644, 0755, true, false, owned});
    // The file is root's own and closed to others, yet the owner of a folder can replace what is
    // in it, so the folder's owner counts too.
    cases.push_back({"the user's own in another user's folder", Node::File, 0644, 0755, false, true,
                     "its folder is " + owned});
  } else {
    std::cout << "[ SKIPPED  ] the cases of another user's file need root (chown)\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: no node, mode or owner carries over from the case before.
    const Dir folder;  // the current folder of the run
    const std::string file = folder.file("koru2.toml");
    switch (c.node) {
      case Node::File: write_file(file, kPlanted); break;
      case Node::Link:
        // The target is the user's own file with good modes, so the link itself is the only ground
        // for skipping. In home it sits outside koru2/, where the user's configuration is looked
        // up, and cannot be read by that way.
        write_file(home.file("real.toml"), kPlanted);
        ASSERT_EQ(::symlink(home.file("real.toml").c_str(), file.c_str()), 0);
        break;
      case Node::LinkToShadow: ASSERT_EQ(::symlink("/etc/shadow", file.c_str()), 0); break;
      // Opening a pipe for reading normally waits for a writer, and there is none here: the
      // program has to find out the type without waiting.
      case Node::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); break;
      case Node::Folder: ASSERT_EQ(::mkdir(file.c_str(), 0755), 0); break;
    }
    // Sets the mode outright, because the one given at creation is cut by the umask. Plain files
    // only: chmod follows links, and as root it would change the mode of /etc/shadow in the link
    // case.
    if (c.node == Node::File) {
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    }
    if (c.file_of_nobody) {
      ASSERT_EQ(::chown(file.c_str(), nobody->uid, nobody->gid), 0);
    }
    if (c.folder_of_nobody) {
      ASSERT_EQ(::chown(folder.path.c_str(), nobody->uid, nobody->gid), 0);
    }
    // Done after the files are made and the owner is set, so the folder has its final mode and
    // owner when the program looks at it.
    ASSERT_EQ(::chmod(folder.path.c_str(), c.folder_mode), 0);
    const Shown s = output_shown({}, {}, folder);
    // A skipped file is not an error: the run goes on with the defaults and ends with 0.
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.line, c.why.empty() ? kFromFile : kDefault);
    EXPECT_EQ(s.err, c.why.empty() ? std::string()
                                   : "koru2: koru2.toml skipped: " + c.why +
                                         " (give it with --config to read it all the same)\n");
    EXPECT_THAT(s.err, Not(HasSubstr("root:")));  // nothing of the password file
    ::chmod(folder.path.c_str(), 0700);
  }
}

// A skipped file of the folder leaves the user's own koru2.toml to be read, which is checked
// the same way.
TEST_F(ConfigTrust, TheUsersOwnFileIsCheckedTheSameWay) {
  std::filesystem::create_directories(home.file("koru2"));
  const std::string own = home.file("koru2/koru2.toml");
  write_file(own, "output = \"own.pdf\"\n");
  write_file(dir.file("koru2.toml"), kPlanted);
  // 0666 sets the write bits of group and others alike; the message expected below names the wider
  // one, every user.
  ASSERT_EQ(::chmod(dir.file("koru2.toml").c_str(), 0666), 0);
  Shown s = output_shown({}, {}, dir);
  // For the user's own file the origin is its full path, where the current folder's file shows as
  // plain koru2.toml.
  EXPECT_EQ(s.line, "output = \"own.pdf\"  # " + own);
  EXPECT_EQ(s.err, "koru2: koru2.toml skipped: writable by every user (give it with --config to read it all the same)\n");
  // 0620 gives the group write and the others nothing, so now the second file fails as well, for a
  // different reason than the first.
  ASSERT_EQ(::chmod(own.c_str(), 0620), 0);
  s = output_shown({}, {}, dir);
  EXPECT_EQ(s.line, kDefault);
  // One line for each skipped file: the one in the current folder is still open to every user.
  EXPECT_EQ(lines(s.err).size(), 2u) << s.err;
  EXPECT_THAT(s.err, HasSubstr("koru2: " + own + " skipped: writable by its group"));
}

// --config FILE is the user's choice: read whoever owns it and through a link, but never one
// that every user may write.
TEST_F(ConfigTrust, AFileNamedOnTheCommandLineIsReadUnlessEveryUserMayWriteIt) {
  const std::optional<User> nobody = user_named("nobody");
  write_file(dir.file("given.toml"), kPlanted);
  // The target is relative to the link's own folder, so it reaches given.toml in dir.
  ASSERT_EQ(::symlink("given.toml", dir.file("link.toml").c_str()), 0);
  write_file(dir.file("open.toml"), kPlanted);
  ASSERT_EQ(::chmod(dir.file("open.toml").c_str(), 0646), 0);
  write_file(dir.file("theirs.toml"), kPlanted);
  // Without root the file keeps the user as its owner, and its case then checks no more than
  // given.toml does.
  if (::geteuid() == 0 && nobody) {
    ASSERT_EQ(::chown(dir.file("theirs.toml").c_str(), nobody->uid, nobody->gid), 0);
  }
  // The origin shown is the name as typed, link.toml and not its target. A refused file ends the
  // run with 2 and no output line: a file asked for by name is not quietly replaced by the
  // defaults.
  struct Case {
    std::string file, line, err;
    int status;
  } cases[] = {
      {"given.toml", "output = \"planted.pdf\"  # given.toml", "", 0},
      {"link.toml", "output = \"planted.pdf\"  # link.toml", "", 0},
      {"theirs.toml", "output = \"planted.pdf\"  # theirs.toml", "", 0},
      {"open.toml", "(not shown)",
       "koru2: run: --config open.toml: writable by every user, not read (chmod o-w open.toml to use it)\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Shown s = output_shown({}, {"--config", c.file}, dir);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.line, c.line);
    EXPECT_EQ(s.err, c.err);
  }
}

// As an ordinary user: the user's own file and root's are read, another user's is not.
TEST_F(ConfigTrust, AnOrdinaryUserReadsOwnAndRootsFilesOnly) {
  const std::optional<User> nobody = user_named("nobody"), daemon = user_named("daemon");
  if (::geteuid() != 0 || !nobody || !daemon) GTEST_SKIP() << "needs root and the users nobody and daemon";
  // Drops user, group and the extra groups of root, so that none of root's rights remain. The env
  // step replaces the fixture's folder, which is root's, with a path that does not exist, leaving
  // only the current folder's file to find.
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=" + std::to_string(nobody->uid),
                                              "--regid=" + std::to_string(nobody->gid), "--clear-groups", "env",
                                              "XDG_CONFIG_HOME=" + home.file("none")};
  // The folder remains root's; the sticky bit lets it pass the folder rule for nobody, so the
  // cases differ in the file's owner alone.
  ASSERT_EQ(::chmod(dir.path.c_str(), 01777), 0);  // a shared folder, as /tmp is
  // A trial run first: setpriv may be absent, or the program may lie in a folder nobody cannot
  // enter. Either would otherwise look like a failure of the trust rules.
  if (run(as_nobody + std::vector<std::string>{KORU2_BINARY, "--version"}, dir).status != 0)
    GTEST_SKIP() << "the user nobody cannot run " << KORU2_BINARY;
  struct Case {
    std::string name;
    // Points into the two optionals above, which outlive the cases; null leaves the file with
    // root, who writes it.
    const User* owner;
    std::string why;
  } cases[] = {
      {"the user's own", &*nobody, ""},
      {"root's", nullptr, ""},
      {"another user's", &*daemon,
       "owned by " + owner_words(*daemon) + ", not by you (" + owner_words(*nobody) + ") or root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed rather than overwritten: writing into an existing file keeps its owner, and root's
    // case would still belong to nobody.
    std::filesystem::remove(dir.file("koru2.toml"));
    write_file(dir.file("koru2.toml"), kPlanted);
    if (c.owner) {
      ASSERT_EQ(::chown(dir.file("koru2.toml").c_str(), c.owner->uid, c.owner->gid), 0);
    }
    const Shown s = output_shown(as_nobody, {}, dir);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.line, c.why.empty() ? kFromFile : kDefault);
    EXPECT_EQ(s.err, c.why.empty() ? std::string()
                                   : "koru2: koru2.toml skipped: " + c.why +
                                         " (give it with --config to read it all the same)\n");
  }
  ASSERT_EQ(::chmod(dir.path.c_str(), 0700), 0);
}

// The whole attack: another user's koru2.toml in a shared folder points the print file at a
// file of root's, and the trace and the statement log at others. The run prints to its own
// default file and touches none of them.
TEST_F(ConfigTrust, AnotherUsersFileCannotRedirectARun) {
  const std::optional<User> nobody = user_named("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root (chown) and the user nobody";
  // The database and the files at risk live apart from dir, the shared folder the run starts in.
  Dir data;
  ASSERT_EQ(koru2({"demo", "--db", data.file("demo.db"), "--employees", "2"}, data).status, 0);
  write_file(data.file("notes.txt"), "root's notes\n");
  write_file(dir.file("koru2.toml"), "db = " + fmt::format("\"{}\"", data.file("demo.db")) +
                                         "\noutput = \"" + data.file("notes.txt") + "\"\ntrace = \"" +
                                         data.file("profile") + "\"\nsql-log = \"" + data.file("bashrc") + "\"\n");
  ASSERT_EQ(::chown(dir.file("koru2.toml").c_str(), nobody->uid, nobody->gid), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 01777), 0);
  // Gives neither --output, --trace nor --sql-log, so the planted values would take effect if the
  // file were read.
  const Result r = koru2({"run", "--db", data.file("demo.db"), "--date", "2024-07-12"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, StartsWith("koru2: koru2.toml skipped: owned by nobody"));
  EXPECT_EQ(read_file(data.file("notes.txt")), "root's notes\n");
  // Neither file existed before the run, so finding one would mean that a planted path was used.
  EXPECT_FALSE(exists(data.file("profile")));
  EXPECT_FALSE(exists(data.file("bashrc")));
  EXPECT_TRUE(exists(dir.file("cartas.pdf")));
  ASSERT_EQ(::chmod(dir.path.c_str(), 0700), 0);
}

}  // namespace
}  // namespace koru2::e2e
