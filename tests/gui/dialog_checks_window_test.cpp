// The device dialog says in itself what stops a choice before the run: an unwritable folder
// keeps the dialog open with the reason, and a 90-character path for MetaFile is taken. A path
// too long even relative to the current folder is reached through a short name of the run's
// own, and what outlasts the run (the index, the summary) names the path given.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "common/matchers.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// The file field is reached by its mnemonic, and ctrl+a selects what it holds so that the typed
// text replaces it. The type command names no window: the text goes to whatever has the focus,
// which the key() calls before it gave to the dialog.
void type_into_file_field(const Desktop& desktop, const std::string& dialog, const std::string& text) {
  EXPECT_TRUE(desktop.key(dialog, "alt+f"));  // "_File:" focuses the file field
  EXPECT_TRUE(desktop.key(dialog, "ctrl+a"));
  EXPECT_EQ(run_tool({find_program("xdotool"), "type", "--delay", "2", text}, desktop.environment()).status, 0);
}

TEST(GuiDialogChecksTest, AnUnwritableFolderIsSaidInTheDialogBeforeTheRun) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string folder = run.file("solo-lectura");
  std::filesystem::create_directories(folder);
  // Root is not held back by permission bits, so for root the folder gets a read-only tmpfs
  // mounted over it; any other user gets mode 0555 instead. Root without the mount has no way
  // left, and the test is skipped.
  const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  if (!mounted && (::geteuid() == 0 || ::chmod(folder.c_str(), 0555) != 0))
    GTEST_SKIP() << "no read-only folder can be made here";
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog();
  ASSERT_FALSE(dialog.empty()) << run.err();
  // Taken before the bad path is entered: the reason adds to the dialog, so growth over this
  // height shows that it appeared.
  const int before = desktop.geometry(dialog).height;
  type_into_file_field(desktop, dialog, folder + "/c.pdf");
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  // has_window looks once and does not wait, so a progress window or box that was about to open
  // needs this second to show itself.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(desktop.settled(dialog).empty());
  // find_window answers a window id, so equality means the very same dialog, not a second one with
  // the same title.
  EXPECT_EQ(desktop.find_window("^Output device$"), dialog) << "the dialog stays";
  EXPECT_GT(desktop.geometry(dialog).height, before) << "the reason is said in the dialog";
  EXPECT_FALSE(desktop.has_window("^Generando Reporte$")) << "the run did not start";
  EXPECT_FALSE(desktop.has_window("^koru2$")) << "no box after the dialog";
  EXPECT_TRUE(desktop.key(dialog, "Escape"));
  EXPECT_EQ(run.finish(), 3) << run.err();
  if (mounted) ::umount(folder.c_str());
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(GuiDialogChecksTest, ANinetyCharacterPathForMetaFileIsTaken) {
  KORU2_NEED_DISPLAY();
  GuiRun run;
  const std::string fixed = run.file("/carta");
  // The padding brings the prefix to exactly 90: if the run's path with "/carta" has 40
  // characters, the folder gets 50 letters. A run path already too long gets one letter, and the
  // ASSERT below stops the test.
  const std::string sub = run.file(std::string(fixed.size() < 90 ? 90 - fixed.size() : 1, 'p'));
  std::filesystem::create_directories(sub);
  const std::string prefix = sub + "/carta";
  ASSERT_EQ(prefix.size(), 90u);
  const Desktop& desktop = run.desktop();
  const std::string dialog = run.start_at_device_dialog({"--destination", "MetaFile"});
  ASSERT_FALSE(dialog.empty()) << run.err();
  type_into_file_field(desktop, dialog, prefix);
  EXPECT_TRUE(desktop.key(dialog, "Return"));
  const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(desktop.key(preview, "Escape"));
  EXPECT_EQ(run.finish(), 0) << run.err();
  // The path typed is a prefix: page numbers of three digits and the extension are added to it.
  // The first and last of the three pages stand for the set.
  for (const char* name : {"carta001.wmf", "carta003.wmf", "carta.wsy"}) {
    EXPECT_TRUE(std::filesystem::exists(sub + "/" + name)) << name << "\n" << run.out() << run.err();
  }
}

// The index's lines without the first, its CR LF endings removed.
std::vector<std::string> index_pages(const std::string& index) {
  std::istringstream lines(read_file(index));
  std::vector<std::string> pages;
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // getline takes off only the LF; a CR left on would make each comparison with a path fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pages.push_back(line);
  }
  return pages;
}

struct LongPathCase {
  const char* name;
  const char* destination;
  const char* file;  // under the long folder
};

TEST(GuiDialogChecksTest, APathTooLongEvenRelativeIsNamedByItselfAfterTheRun) {
  KORU2_NEED_DISPLAY();
  const LongPathCase cases[] = {
      {"MetaFile", "MetaFile", "carta"},
      {"Disco", "Disco", "cartas.pdf"},
  };
  for (const LongPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuiRun run;
    // From this folder's name on, the path has 70 + 1 + 5 = 76 characters for "carta" and 81 for
    // "cartas.pdf".
    const std::string folder = run.file(std::string(70, 'l'));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + c.file;
    const Desktop& desktop = run.desktop();
    const std::string dialog = run.start_at_device_dialog({"--destination", c.destination});
    ASSERT_FALSE(dialog.empty()) << run.err();
    type_into_file_field(desktop, dialog, path);
    EXPECT_TRUE(desktop.key(dialog, "Return"));
    const std::string preview = run.settled_window("^Preview - Page 1 of 3$").first;
    ASSERT_FALSE(preview.empty()) << run.err();
    // Disco writes its file when the preview is told to print, while the MetaFile pages are
    // expected even after Escape.
    const bool disco = std::string(c.destination) == "Disco";
    EXPECT_TRUE(desktop.key(preview, disco ? "ctrl+p" : "Escape"));
    EXPECT_EQ(disco ? run.finish_printed() : run.finish(), 0) << run.err();
    if (std::string(c.destination) == "MetaFile") {
      const std::vector<std::string> pages = index_pages(path + ".wsy");
      ASSERT_EQ(pages.size(), 3u) << read_file(path + ".wsy");
      for (std::size_t k = 0; k < pages.size(); ++k) {
        // Exact equality, so a short name left in the index fails here. For k = 0 the entry is the
        // path followed by 001.wmf; the fixed "00" holds for up to nine pages.
        EXPECT_EQ(pages[k], path + "00" + std::to_string(k + 1) + ".wmf");
        EXPECT_TRUE(std::filesystem::exists(pages[k])) << pages[k];
      }
      EXPECT_THAT(run.out(), HasSubstr("with the index " + path + ".wsy"));
    } else {
      EXPECT_TRUE(std::filesystem::exists(path));
      EXPECT_THAT(run.out(), HasSubstr("printed to " + path + " ("));
    }
  }
}

}  // namespace
}  // namespace koru2::test
