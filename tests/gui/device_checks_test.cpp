// The device dialog's checks before the run, made without a display: a folder that cannot be
// written, a long path from the file chooser, a printer that cannot take the job.
#include "common/matchers.h"
#include "gui/device_checks.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gui/printers.h"
#include "common/printing_scheduler.h"
#include "run_support.h"

namespace koru2::test {
namespace {

// A folder nothing can be written to, not even by root: a read-only file system mounted on it,
// inside the test's own folder (another user gets a folder without the right to write).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.c_str(), 0555) == 0;
      return;
    }
    mounted_ = ok_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount(path_.c_str());
    ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false, mounted_ = false;
};

// The current folder for a while.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : was_(std::filesystem::current_path()) { std::filesystem::current_path(path); }
  ~InFolder() { std::filesystem::current_path(was_); }

 private:
  std::filesystem::path was_;
};

// A path of exactly `length` characters: `folder`, a subfolder named to fill, and `name`.
std::string path_of_length(const std::string& folder, const std::string& name, std::size_t length) {
  const std::size_t fixed = folder.size() + 2 + name.size();
  const std::string sub = folder + "/" + std::string(length > fixed ? length - fixed : 1, 'c');
  std::filesystem::create_directories(sub);
  return sub + "/" + name;
}

DeviceChoice choice_of(const std::string& destination, const std::string& output) {
  DeviceChoice d;
  d.destination = destination;
  d.output = output;
  return d;
}

TEST(GuiDeviceChecksTest, AFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
  TempDir dir;
  ReadOnlyFolder folder(dir.file("solo-lectura"));
  if (!folder.ok()) GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_FALSE(gui::folder_write_problem(dir.file("solo-lectura")).empty());
  EXPECT_TRUE(gui::folder_write_problem(dir.path).empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("solo-lectura")));
  for (const char* destination : {"Disco", "MetaFile"}) {
    gui::ShortNames names;
    DeviceChoice d = choice_of(destination, dir.file("solo-lectura/cartas.pdf"));
    const gui::DialogRefusal r = gui::check_before_run(d, "", {}, names);
    EXPECT_EQ(r.field, gui::DialogField::File) << destination;
    EXPECT_THAT(r.text, HasSubstr("cannot be written")) << destination << ": " << r.text;
  }
  std::error_code ec;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path, ec), {}), 1) << "a check file was left";
}

// A 90-character path, as the file chooser gives it: relative to the current folder when that
// fits the field, else through a short name; either names the same place.
TEST(GuiDeviceChecksTest, ANinetyCharacterChooserPathFitsTheField) {
  TempDir dir, elsewhere;
  // The clerk's folder, deep enough that a path under it is long and its relative part short.
  const std::string work = dir.file("la-carpeta-de-trabajo-del-oficinista");
  std::filesystem::create_directories(work);
  const std::string inside = path_of_length(work, "carta", 90);
  const std::string outside = path_of_length(elsewhere.path, "carta", 90);
  ASSERT_EQ(inside.size(), 90u);
  InFolder here(work);
  struct Case {
    const char* name;
    std::string path;
    bool relative;
  };
  const Case cases[] = {{"under the current folder", inside, true}, {"elsewhere", outside, false}};
  for (const Case& c : cases) {
    for (const char* destination : {"MetaFile", "Disco"}) {
      gui::ShortNames names;
      DeviceChoice d = choice_of(destination, c.path);
      const gui::DialogRefusal r = gui::check_before_run(d, "", {}, names);
      EXPECT_FALSE(r) << c.name << ", " << destination << ": " << r.text;
      EXPECT_LE(d.output.size(), 60u) << c.name << ", " << destination;
      EXPECT_EQ(d.output.front() != '/', c.relative) << c.name << ": " << d.output;
      EXPECT_EQ(names.long_name_of(d.output), c.path) << c.name;
      EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(d.output).parent_path()),
                std::filesystem::canonical(std::filesystem::path(c.path).parent_path()))
          << c.name << ", " << destination << ": " << d.output;
    }
  }
}

TEST(GuiDeviceChecksTest, ThePrinterMustBeThereAndTakeJobs) {
  TempDir dir;
  {
    CupsServerScope scope(dir.file("no-print-service"));
    gui::ShortNames names;
    DeviceChoice d = choice_of("Impresora", "");
    const gui::DialogRefusal r = gui::check_before_run(d, "", {}, names);
    EXPECT_EQ(r.field, gui::DialogField::Printer);
    EXPECT_FALSE(r.text.empty());
    EXPECT_FALSE(gui::printer_problem("nadie").empty());
  }
  PrivateScheduler scheduler(dir.path);
  if (!scheduler.running()) GTEST_SKIP() << scheduler.why_not();
  CupsServerScope scope(scheduler.server());
  EXPECT_EQ(gui::printer_problem(""), "") << "the default printer takes jobs";
  EXPECT_EQ(gui::printer_problem(PrivateScheduler::kPrinter), "");
  EXPECT_NE(gui::printer_problem("no-such-printer"), "");
}

}  // namespace
}  // namespace koru2::test
