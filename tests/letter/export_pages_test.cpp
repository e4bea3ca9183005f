// The export of the pages as numbered picture files with their index file, driven on a run whose
// preview queue holds page files made by the test: which pages are copied, how the copies and
// the index file are named, the index file's bytes, and file errors that the run goes past.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/scripted_host.h"
#include "common/temp_dir.h"
#include "platform/files/file_service.h"
#include "run/devices.h"
#include "run/run.h"

namespace koru2::test {
namespace {

// Fills a preview queue with small page files, runs export_pages on it and compares the copies and
// the index file on disk with the expected bytes. The ExportPages fixture holds the folder, host
// and run that the tests share; each test sets the prefix in dvc.TMPFILE and, unless the queue is
// to stay empty, fills it before the export. The table of cases covers skipped pages and
// numbering, the single tests cover name lengths, blank prefixes and empty exports, and the last
// two make one file operation fail through a hook.
constexpr const char* kFirstLine =
    "#REPORT,AT(354,10,7781,10448),PAPER(256,8500,11000)#DETAIL,AT(10,,7771,2917)";

// The index file the export must write for these copy names.
std::string index_bytes(const std::vector<std::string>& names) {
  std::string bytes = std::string(kFirstLine) + "\r\n";
  // The last name ends with CRLF too. With the single name 001.wmf the file is 76 + 2 + 7 + 2 = 87
  // bytes long.
  for (const std::string& n : names) bytes += n + "\r\n";
  return bytes;
}

// The name of the k-th exported page: the prefix, three digits (more above 999), ".wmf".
std::string numbered(const std::string& prefix, int k) {
  std::string digits = std::to_string(k);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return prefix + digits + ".wmf";
}

// The names of the files in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A page of the queue as the test makes it.
enum class Kind { Picture, Empty, Missing, Locked };

struct ExportPages : ::testing::Test {
  TempDir dir;
  ScriptedHost host{dir.path};
  std::unique_ptr<koru2::Run> run = std::make_unique<koru2::Run>(host);
  std::unique_ptr<FileService> holder = make_posix_file_service();  // keeps a locked page open

  // Makes the pages in a folder of their own and queues their names; answers their contents.
  std::vector<std::string> queue(const std::vector<Kind>& kinds) {
    std::filesystem::create_directory(dir.file("pages"));
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const std::string name = dir.file("pages/p" + std::to_string(i + 1) + ".wmf");
      std::string bytes = "page " + std::to_string(i + 1) + " picture bytes";
      switch (kinds[i]) {
        case Kind::Picture: write_file(name, bytes); break;
        case Kind::Empty: bytes.clear(); write_file(name, bytes); break;
        case Kind::Missing: bytes.clear(); break;
        case Kind::Locked:
          write_file(name, bytes);
          EXPECT_TRUE(holder->open(name, ShareMode::ReadOnlyExclusive));
          break;
      }
      run->preview_queue.push_back(name);
      contents.push_back(bytes);
    }
    return contents;
  }
};

struct Case {
  const char* name;
  std::vector<Kind> pages;
  const char* prefix_tail;          // after the test folder; trailing blanks stay in DVC:TMPFILE
  // Copies are numbered by their place in this list, not in the queue: with {0, 2} and prefix
  // carta, page 1 becomes carta001.wmf and page 3 becomes carta002.wmf, without a gap.
  std::vector<std::size_t> copied;  // queue positions (0-based) of the copies, in order
};

const Case kCases[] = {
    {"second_page_empty", {Kind::Picture, Kind::Empty, Kind::Picture}, "carta", {0, 2}},
    {"missing_page", {Kind::Picture, Kind::Missing, Kind::Picture}, "carta", {0, 2}},
    {"page_in_use_elsewhere", {Kind::Locked, Kind::Picture, Kind::Picture}, "carta", {1, 2}},
    {"prefix_with_trailing_blanks", {Kind::Picture, Kind::Picture}, "CARTA      ", {0, 1}},
    {"single_page", {Kind::Picture}, "x", {0}},
};

class ExportCases : public ExportPages, public ::testing::WithParamInterface<Case> {};

TEST_P(ExportCases, CopiesTheNonEmptyPagesAndIndexesThem) {
  const Case& c = GetParam();
  const std::string tmpfile = dir.file(c.prefix_tail);
  ASSERT_LE(tmpfile.size(), 60u) << "the test folder's path is too long for DVC:TMPFILE";
  const std::string prefix(rtrim(tmpfile));
  host.dvc.TMPFILE = tmpfile;
  // An earlier, longer index file is replaced, not overwritten in place.
  write_file(prefix + ".wsy", std::string(2000, 'x'));
  const std::vector<std::string> contents = queue(c.pages);

  EXPECT_EQ(export_pages(*run), static_cast<int>(c.copied.size()));

  std::vector<std::string> names;
  for (std::size_t k = 1; k <= c.copied.size(); ++k) {
    names.push_back(numbered(prefix, static_cast<int>(k)));
    EXPECT_EQ(read_file(names.back()), contents[c.copied[k - 1]]) << names.back();
  }
  EXPECT_FALSE(std::filesystem::exists(numbered(prefix, static_cast<int>(c.copied.size()) + 1)));
  EXPECT_EQ(read_file(prefix + ".wsy"), index_bytes(names));
  EXPECT_EQ(host.notices.str(), "");
}

// GoogleTest builds the test names from these, so each case name must be unique and have only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Export, ExportCases, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExportPages, FirstLineOfTheIndexIsTheFixedPageDescription) {
  EXPECT_EQ(std::string(kFirstLine).size(), 76u);
  host.dvc.TMPFILE = dir.file("carta");
  queue({Kind::Picture});
  ASSERT_EQ(export_pages(*run), 1);
  const std::string index = read_file(dir.file("carta.wsy"));
  EXPECT_EQ(index.substr(0, 78), std::string(kFirstLine) + "\r\n");
}

TEST_F(ExportPages, QueueEntriesAreUsedWithoutTheirTrailingBlanks) {
  host.dvc.TMPFILE = dir.file("carta");
  const std::vector<std::string> contents = queue({Kind::Picture, Kind::Picture});
  for (std::string& e : run->preview_queue) e.resize(256, ' ');  // STRING(256) entries
  EXPECT_EQ(export_pages(*run), 2);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), contents[0]);
  EXPECT_EQ(read_file(dir.file("carta002.wmf")), contents[1]);
}

TEST_F(ExportPages, QueueEntryIsCutTo254Characters) {
  // A page whose full name is exactly 254 characters, queued with more characters after it.
  const std::string base = dir.path + "/";
  ASSERT_LT(base.size(), 200u);
  const std::string page = base + std::string(254 - base.size(), 'p');
  write_file(page, "long named page");
  run->preview_queue.push_back(page + "-and-more");
  host.dvc.TMPFILE = dir.file("carta");
  EXPECT_EQ(export_pages(*run), 1);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), "long named page");
}

TEST_F(ExportPages, BlankPrefixWritesIntoTheWorkingFolder) {
  const std::string work = dir.file("work");
  std::filesystem::create_directory(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before};

  host.dvc.TMPFILE = "";
  const std::vector<std::string> contents = queue({Kind::Picture, Kind::Picture});
  EXPECT_EQ(export_pages(*run), 2);
  EXPECT_EQ(read_file(work + "/001.wmf"), contents[0]);
  EXPECT_EQ(read_file(work + "/002.wmf"), contents[1]);
  EXPECT_EQ(read_file(work + "/.wsy"), index_bytes({"001.wmf", "002.wmf"}));
  EXPECT_EQ(names_in(work), (std::vector<std::string>{".wsy", "001.wmf", "002.wmf"}));
}

TEST_F(ExportPages, NothingToExportLeavesAnEarlierIndexAlone) {
  host.dvc.TMPFILE = dir.file("carta");
  write_file(dir.file("carta.wsy"), "earlier index\r\n");
  queue({Kind::Empty, Kind::Missing, Kind::Empty});
  EXPECT_EQ(export_pages(*run), 0);
  EXPECT_EQ(read_file(dir.file("carta.wsy")), "earlier index\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("carta001.wmf")));
}

TEST_F(ExportPages, EmptyQueueWritesNothing) {
  host.dvc.TMPFILE = dir.file("carta");
  EXPECT_EQ(export_pages(*run), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("carta.wsy")));
}

TEST_F(ExportPages, NumbersAbove999KeepAllTheirDigits) {
  host.dvc.TMPFILE = dir.file("c");
  std::vector<Kind> kinds(1001, Kind::Picture);
  const std::vector<std::string> contents = queue(kinds);
  ASSERT_EQ(export_pages(*run), 1001);
  EXPECT_EQ(read_file(dir.file("c999.wmf")), contents[998]);
  EXPECT_EQ(read_file(dir.file("c1000.wmf")), contents[999]);
  EXPECT_EQ(read_file(dir.file("c1001.wmf")), contents[1000]);
  const std::string index = read_file(dir.file("c.wsy"));
  const std::string tail = dir.file("c1000.wmf") + "\r\n" + dir.file("c1001.wmf") + "\r\n";
  ASSERT_GE(index.size(), tail.size());
  EXPECT_EQ(index.substr(index.size() - tail.size()), tail);
}

// File errors of the export are not reported; the export goes on past them.
struct Fault {
  FileOp op;
  std::string name_ends;
  static int hook(FileOp op, std::string_view name, void* context) {
    const auto* f = static_cast<const Fault*>(context);
    // The length is compared first so that the subtraction cannot wrap. Matching on the end of the
    // name lets a test give carta002.wmf without its folder.
    const bool match = op == f->op && name.size() >= f->name_ends.size() &&
                       name.substr(name.size() - f->name_ends.size()) == f->name_ends;
    return match ? kFileWriteFault : 0;
  }
};

// The hook keeps a pointer to the Fault, so the Fault must be declared before this object and
// outlive it. The destructor clears the hook rather than restoring an earlier one, so these do not
// nest.
struct FaultHook {
  explicit FaultHook(Fault& f) { set_file_fault_hook(&Fault::hook, &f); }
  ~FaultHook() { set_file_fault_hook(nullptr, nullptr); }
};

TEST_F(ExportPages, FailedCopyKeepsItsNumberAndTheExportGoesOn) {
  host.dvc.TMPFILE = dir.file("carta");
  const std::vector<std::string> contents = queue({Kind::Picture, Kind::Picture, Kind::Picture});
  Fault fault{FileOp::Copy, "carta002.wmf"};
  FaultHook on(fault);
  EXPECT_EQ(export_pages(*run), 3);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), contents[0]);
  EXPECT_FALSE(std::filesystem::exists(dir.file("carta002.wmf")));
  EXPECT_EQ(read_file(dir.file("carta003.wmf")), contents[2]);
  EXPECT_EQ(read_file(dir.file("carta.wsy")),
            index_bytes({dir.file("carta001.wmf"), dir.file("carta002.wmf"), dir.file("carta003.wmf")}));
  EXPECT_EQ(host.notices.str(), "");
}

TEST_F(ExportPages, IndexThatCannotBeCreatedIsNotReported) {
  host.dvc.TMPFILE = dir.file("carta");
  write_file(dir.file("carta.wsy"), "earlier index\r\n");
  const std::vector<std::string> contents = queue({Kind::Picture});
  Fault fault{FileOp::Create, "carta.wsy"};
  FaultHook on(fault);
  EXPECT_EQ(export_pages(*run), 1);
  EXPECT_EQ(read_file(dir.file("carta001.wmf")), contents[0]);
  EXPECT_FALSE(std::filesystem::exists(dir.file("carta.wsy")));  // removed, then not created
  EXPECT_EQ(host.notices.str(), "");
  EXPECT_TRUE(host.messages().empty());
}

}  // namespace
}  // namespace koru2::test
