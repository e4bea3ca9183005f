#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <fmt/format.h>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <vector>

#include "common/matchers.h"
#include "platform/files/file_service.h"
#include "platform/files/temp_folder.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"
#include "platform/render/page_player.h"
#include "platform/render/page_spool.h"
#include "render_test_support.h"
#include "sample_page.h"

namespace koru2 {
namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for the life of the object.
class TmpdirScope {
 public:
  explicit TmpdirScope(const std::string& value) {
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirScope() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// An environment variable set while the object lives (unset with nullptr).
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PageFolder, OwnFolderUnderTheTemporaryFolderRemovedWithItsFiles) {
  test::TempDir base;
  std::string path;
  {
    TmpdirScope scope(base.path);
    PageFolder folder;
    PageFolder other;
    ASSERT_TRUE(folder.ok());
    path = folder.path();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(base.path));
    EXPECT_THAT(fs::path(path).filename().string(), StartsWith("koru2-" + std::to_string(::getpid()) + "-"));
    EXPECT_NE(other.path(), path);
    // Enough pages for the folder to be emptied by several removers at once.
    for (int page = 1; page <= 3000; ++page) test::write_file(path + "/page" + std::to_string(page) + ".wmf", "x");
    fs::create_directory(path + "/inner");
    test::write_file(path + "/inner/file", "y");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(names_in(base.path).empty());
}

TEST(PageFolder, FallsBackWhenTheTemporaryFolderIsUnusable) {
  EnvScope xdg("XDG_RUNTIME_DIR", nullptr);
  for (const char* value : {"/no/such/folder", "relative/folder", ""}) {
    TmpdirScope scope(value);
    PageFolder folder;
    ASSERT_TRUE(folder.ok()) << value;
    EXPECT_EQ(fs::path(folder.path()).parent_path(), fs::path("/tmp")) << value;
  }
}

struct FaultAt {
  FileOp op;
  std::string name;  // the end of the file name that fails
};

// Matching the end of the name avoids depending on the folder's changing path. Each matching
// operation fails, without a count.
int fault_at(FileOp op, std::string_view name, void* context) {
  auto* f = static_cast<FaultAt*>(context);
  return op == f->op && name.ends_with(f->name) ? kFileWriteFault : 0;
}

TEST(MetafilePageSink, WritesNumberedPagesAndQueuesThem) {
  auto metrics = make_pango_metrics();
  PageFolder folder;
  std::vector<std::string> queue;
  MetafilePageSink sink(folder, queue, *metrics);
  std::vector<Page> pages;
  for (int n = 1; n <= 3; ++n) {
    // The pages are kept so that each file can be compared with a fresh write_wmf of the same
    // page.
    pages.push_back(test::sample_page(*metrics));
    pages.back().number = n;
    sink.page_finished(pages.back());
  }
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{"page0001.wmf", "page0002.wmf", "page0003.wmf"}));
  ASSERT_EQ(queue.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(queue[n], folder.path() + "/page000" + std::to_string(n + 1) + ".wmf");
    EXPECT_EQ(test::read_file(queue[n]), write_wmf(pages[n], *metrics));
  }
  EXPECT_EQ(sink.failed_pages(), 0);
  EXPECT_EQ(sink.last_error(), "");
}

TEST(MetafilePageSink, AFailedPageLeavesNoFileButKeepsItsPlace) {
  auto metrics = make_pango_metrics();
  for (FileOp op : {FileOp::Write, FileOp::Rename}) {
    PageFolder folder;
    std::vector<std::string> queue;
    MetafilePageSink sink(folder, queue, *metrics);
    FaultAt fault{op, "/page0002.wmf"};
    set_file_fault_hook(&fault_at, &fault);
    for (int n = 1; n <= 3; ++n) sink.page_finished(test::sample_page(*metrics));
    set_file_fault_hook(nullptr, nullptr);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"page0001.wmf", "page0003.wmf"}));
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[1], folder.path() + "/page0002.wmf");
    EXPECT_EQ(sink.failed_pages(), 1);
    EXPECT_EQ(sink.last_error(),
              folder.path() + "/page0002.wmf: cannot write the page: write fault");
    // Printing the queue names the missing page.
    std::string error;
    EXPECT_FALSE(play_pages(queue, OutputFormat::Pdf, folder.path() + "/out.pdf", 1, error));
    EXPECT_THAT(error, HasSubstr("page0002.wmf"));
  }
}

// Pages kept in the folder's spool, in memory or in its file, are what their files would be to
// every reader of the renderer: the same queued names, the same PDF, the page player's page, and
// a page that failed missing alike. The spool is the folder's one file, and goes with it.
TEST(PageSpool, SpooledPagesReadAsTheirFilesWould) {
  auto metrics = make_pango_metrics();
  test::TempDir base;
  TmpdirScope scope(base.path);
  struct Case {
    const char* name;
    bool spool;
    std::size_t memory;  // the spool's bound in memory
    std::vector<std::string> folder_holds;
    bool in_the_file;  // the spool's file holds the pages
  } cases[] = {
      {"a file each", false, 0, {"page0001.wmf", "page0003.wmf"}, false},
      {"one spool, in memory", true, render::kPagesInMemory, {"pages.spool"}, false},
      {"one spool, in its file", true, 0, {"pages.spool"}, true},
  };
  std::vector<std::string> pdfs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      PageFolder folder;
      ASSERT_TRUE(folder.ok());
      std::string error;
      if (c.spool) {
        ASSERT_TRUE(folder.keep_pages_in_spool(error)) << error;
        folder.spool()->set_memory(c.memory);
      }
      std::vector<std::string> queue;
      MetafilePageSink sink(folder, queue, *metrics);
      FaultAt fault{FileOp::Write, "/page0002.wmf"};
      set_file_fault_hook(&fault_at, &fault);
      std::vector<Page> pages;
      for (int n = 1; n <= 3; ++n) {
        pages.push_back(test::sample_page(*metrics));
        pages.back().number = n;
        sink.page_finished(pages.back());
      }
      set_file_fault_hook(nullptr, nullptr);
      EXPECT_EQ(names_in(folder.path()), c.folder_holds);
      if (c.spool) {
        EXPECT_EQ(fs::file_size(folder.path() + "/pages.spool") > 0, c.in_the_file);
      }
      ASSERT_EQ(queue.size(), 3u);
      for (int n = 0; n < 3; ++n) EXPECT_EQ(queue[n], folder.path() + "/page000" + std::to_string(n + 1) + ".wmf");
      EXPECT_EQ(sink.failed_pages(), 1);

      const std::string out = base.file("out.pdf");
      ASSERT_TRUE(play_pages({queue[0], queue[2]}, OutputFormat::Pdf, out, 2, error)) << error;
      pdfs.push_back(test::read_file(out));
      fs::remove(out);
      EXPECT_FALSE(play_pages(queue, OutputFormat::Pdf, out, 1, error));
      EXPECT_EQ(error, queue[1] + ": cannot read the page: No such file or directory");
      EXPECT_FALSE(fs::exists(out));

      PagePlayer player;
      EXPECT_TRUE(player.load(queue[2], error)) << error;
      EXPECT_GT(player.width_inches(), 0);
      EXPECT_FALSE(player.load(queue[1], error));
    }
    EXPECT_TRUE(names_in(base.path).empty());
  }
  ASSERT_EQ(pdfs.size(), 3u);
  EXPECT_EQ(pdfs[0], pdfs[1]);
  EXPECT_EQ(pdfs[0], pdfs[2]);
}

// A page held without a file is exported as its file would be: the same bytes and mode under
// the export name, an earlier file there replaced, a page that failed skipped, a failed copy
// leaving nothing, and no other name left in the export's folder.
TEST(PageSpool, HeldPagesExportAsTheirFilesWould) {
  auto metrics = make_pango_metrics();
  test::TempDir base;
  TmpdirScope scope(base.path);
  enum class Kept { Files, Spool, Memory };
  struct Case {
    const char* name;
    Kept kept;
    std::size_t memory;
    std::vector<std::string> folder_holds;  // before the export
  } cases[] = {
      {"a file each", Kept::Files, 0, {"page0001.wmf", "page0003.wmf", "page0004.wmf"}},
      {"held in memory", Kept::Memory, render::kPagesInMemory, {}},
      {"a file each past the memory", Kept::Memory, 0, {"page0001.wmf", "page0003.wmf", "page0004.wmf"}},
      {"held in the spool's file", Kept::Spool, 0, {"pages.spool"}},
  };
  using Outcome = PageExport::Outcome;
  std::vector<std::vector<std::string>> exported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = base.file(fmt::format("out-{}", &c - cases));
    fs::create_directory(out);
    test::write_file(out + "/carta003.wmf", "an earlier page\n");
    {
      PageFolder folder;
      ASSERT_TRUE(folder.ok());
      std::string error;
      if (c.kept != Kept::Files) {
        ASSERT_TRUE(c.kept == Kept::Spool ? folder.keep_pages_in_spool(error) : folder.keep_pages_in_memory(error))
            << error;
        folder.spool()->set_memory(c.memory);
      }
      std::vector<std::string> queue;
      MetafilePageSink sink(folder, queue, *metrics, BitmapForm::Plain);
      FaultAt page_fault{FileOp::Write, "/page0002.wmf"};
      set_file_fault_hook(&fault_at, &page_fault);
      std::vector<Page> pages;
      for (int n = 1; n <= 4; ++n) {
        pages.push_back(test::sample_page(*metrics));
        pages.back().number = n;
        sink.page_finished(pages.back());
      }
      set_file_fault_hook(nullptr, nullptr);
      EXPECT_EQ(names_in(folder.path()), c.folder_holds);
      auto files = make_posix_file_service();
      auto* exporter = dynamic_cast<PageExport*>(files.get());
      ASSERT_NE(exporter, nullptr);
      EXPECT_TRUE(exporter->exports_held_pages());
      // As the export does: a held page from its bytes, any other from its file.
      auto export_one = [&](const std::string& name, const std::string& to) {
        std::string bytes;
        bool found = false;
        const bool read = held_page(name, bytes, found);
        return found ? exporter->export_held_page(name, read ? bytes : std::string(), to)
                     : exporter->export_page(name, to);
      };
      EXPECT_EQ(export_one(queue[0], out + "/carta001.wmf"), Outcome::Copied);
      EXPECT_EQ(export_one(queue[1], out + "/carta002.wmf"), Outcome::Skipped);
      EXPECT_EQ(export_one(queue[2], out + "/carta003.wmf"), Outcome::Copied);
      FaultAt copy_fault{FileOp::Copy, "/carta004.wmf"};
      set_file_fault_hook(&fault_at, &copy_fault);
      EXPECT_EQ(export_one(queue[3], out + "/carta004.wmf"), Outcome::Failed);
      set_file_fault_hook(nullptr, nullptr);
    }
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"carta001.wmf", "carta003.wmf"}));
    std::vector<std::string> seen;
    for (const char* n : {"/carta001.wmf", "/carta003.wmf"}) {
      seen.push_back(test::read_file(out + n));
      seen.push_back(fmt::format("{:o}", static_cast<unsigned>(fs::status(out + n).permissions())));
    }
    EXPECT_NE(seen[0], "an earlier page\n");
    exported.push_back(seen);
    for (const std::string& n : names_in(base.path)) EXPECT_TRUE(n.starts_with("out-")) << "left: " << n;
  }
  ASSERT_EQ(exported.size(), 4u);
  for (std::size_t i = 1; i < exported.size(); ++i) EXPECT_EQ(exported[0], exported[i]) << cases[i].name;
}

// A folder another user could use to redirect the run's files is passed over, with one line;
// the run's folders go to $XDG_RUNTIME_DIR, then /tmp.
TEST(TemporaryBase, AFolderOthersCanReplaceFilesInIsPassedOverWithALine) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    bool other_owner;  // owned by "nobody" (root only)
    const char* why;   // empty: the folder is used
  } cases[] = {
      {"the user's own", 0700, false, ""},
      {"sticky and writable by all", 01777, false, ""},
      {"writable by all without the sticky bit", 0777, false, "is writable by others without the sticky bit"},
      {"writable by its group", 0770, false, "is writable by its group without the sticky bit"},
      {"another user's", 0755, true, "belongs to another user"},
      {"unwritable", 0500, false, "cannot be written: Permission denied"},
  };
  test::TempDir dir;
  const std::string runtime = dir.file("runtime");
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  EnvScope xdg("XDG_RUNTIME_DIR", runtime.c_str());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && !root) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root to give a folder to another user\n";
      continue;
    }
    if (root && c.mode == 0500) continue;  // root writes anywhere
    const std::string base = dir.file("base" + std::to_string(++n));
    fs::create_directory(base);
    ::chmod(base.c_str(), c.mode);
    if (c.other_owner) {
      ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
    }
    EnvScope tmpdir("TMPDIR", base.c_str());
    std::string note;
    const std::string chosen = choose_temp_base(note);
    if (*c.why == '\0') {
      EXPECT_EQ(chosen, base);
      EXPECT_EQ(note, "");
    } else {
      EXPECT_EQ(chosen, runtime);
      EXPECT_EQ(note, fmt::format("TMPDIR {} {}; temporary files go to {} instead", base, c.why, runtime));
      PageFolder folder;
      ASSERT_TRUE(folder.ok());
      EXPECT_EQ(fs::path(folder.path()).parent_path(), fs::path(runtime));
    }
    ::chmod(base.c_str(), 0700);
  }
}

TEST(TemporaryBase, ANameTooLongForTheCallerGoesToTheNextFolder) {
  test::TempDir dir;
  EnvScope tmpdir("TMPDIR", dir.path.c_str());
  EnvScope xdg("XDG_RUNTIME_DIR", nullptr);
  std::string note;
  EXPECT_EQ(choose_temp_base(note, [](const std::string& base) { return base == "/tmp"; }), "/tmp");
  EXPECT_EQ(note, fmt::format("TMPDIR {} is too long for the short name of the print file; temporary files go to "
                              "/tmp instead", dir.path));
}

// The run's folder is held open: a folder renamed away and replaced by another takes the pages
// with it; the one put in its place neither receives a page nor hands one over, and stays.
TEST(PageFolder, ARenamedFolderCannotRedirectOrHandOverAPage) {
  auto metrics = make_pango_metrics();
  test::TempDir base;
  TmpdirScope scope(base.path);
  std::string path, moved;
  {
    PageFolder folder;
    ASSERT_TRUE(folder.ok());
    path = folder.path();
    moved = path + ".moved";
    std::vector<std::string> queue;
    MetafilePageSink sink(folder, queue, *metrics);
    sink.page_finished(test::sample_page(*metrics));
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    fs::create_directory(path);
    test::write_file(path + "/page0001.wmf", "planted");
    sink.page_finished(test::sample_page(*metrics));
    EXPECT_EQ(sink.failed_pages(), 0) << sink.last_error();
    EXPECT_EQ(names_in(path), std::vector<std::string>{"page0001.wmf"});
    EXPECT_EQ(names_in(moved), (std::vector<std::string>{"page0001.wmf", "page0002.wmf"}));
    // The pages read for printing are the run's own: the planted one is no page at all.
    std::string error;
    EXPECT_TRUE(play_pages(queue, OutputFormat::Pdf, base.file("out.pdf"), 1, error)) << error;
    // A link put in the folder in place of a page is never followed.
    ASSERT_EQ(::symlink(base.file("out.pdf").c_str(), (moved + "/page0003.wmf").c_str()), 0);
    sink.page_finished(test::sample_page(*metrics));
    EXPECT_EQ(sink.failed_pages(), 1);
  }
  EXPECT_EQ(test::read_file(path + "/page0001.wmf"), "planted");  // the other folder stays
  EXPECT_TRUE(names_in(moved).empty());
  EXPECT_TRUE(fs::exists(base.file("out.pdf")));
  fs::remove_all(path);
  fs::remove_all(moved);
}

}  // namespace
}  // namespace koru2
