/*
 * Covers the temporary folder that holds page files and the sink that writes finished pages into
 * it. A PageFolder picks its place from TMPDIR and deletes itself with its contents; the sink
 * numbers each page file and appends its path to a queue, which play_pages can then print. Faults
 * injected into writing or renaming show that a lost page keeps its place in the queue, so
 * printing fails instead of silently skipping it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_service.h"
#include "platform/render/render.h"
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
  // Empty when the variable was not set at all, which differs from being set to an empty text; the
  // destructor restores either state.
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
    // Declared before the folders so that they are created under base. Destruction runs in
    // reverse, so both are gone before TMPDIR is restored.
    TmpdirScope scope(base.path);
    PageFolder folder;
    PageFolder other;
    ASSERT_TRUE(folder.ok());
    path = folder.path();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(base.path));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The process number keeps programs running at the same time apart.
    EXPECT_EQ(
        fs::path(path).filename().string().rfind("koru2-" + std::to_string(::getpid()) + "-", 0),
        0u);
    EXPECT_NE(other.path(), path);
    // Enough pages for the folder to be emptied by several removers at once.
    for (int page = 1; page <= 3000; ++page) test::write_file(path + "/page" + std::to_string(page) + ".wmf", "x");
    // The sink makes no subfolders, but removal must cope with one that still has a file in it.
    fs::create_directory(path + "/inner");
    test::write_file(path + "/inner/file", "y");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(names_in(base.path).empty());
}

// A folder that does not exist, a relative path and an empty value must all lead to /tmp, and the
// folder must still be usable.
TEST(PageFolder, FallsBackWhenTheTemporaryFolderIsUnusable) {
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
  // A page can fail while its bytes are written or when the finished file is renamed into place.
  // Both must look the same from outside, with no temporary file left over.
  for (FileOp op : {FileOp::Write, FileOp::Rename}) {
    PageFolder folder;
    std::vector<std::string> queue;
    MetafilePageSink sink(folder, queue, *metrics);
    FaultAt fault{op, "/page0002.wmf"};
    set_file_fault_hook(&fault_at, &fault);
    for (int n = 1; n <= 3; ++n) sink.page_finished(test::sample_page(*metrics));
    // Removed before printing, so that the failure of play_pages below comes from the absent page
    // and not from the injected fault.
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
    EXPECT_NE(error.find("page0002.wmf"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace koru2
