// File faults swept over whole runs: for each kind of file operation the k-th one fails, for
// k = 1, 2, ... until a run meets no more of them, in a "MetaFile" run and in a "Disco" run that
// prints. Whatever fails, the run completes (response 1) without a message box; the host
// reports after the run each export that is not whole (its lines begin "export: "), a print
// that cannot be made is one line; nothing half-written is left under a final name, the page
// folder is gone and the trace keeps whole lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "apphost/fault_support.h"

namespace koru2::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

enum class Kind { MetaFile, Disco };

struct SweepCase {
  const char* name;
  Kind kind;
  FileOp op;
  int error;
};

const SweepCase kSweeps[] = {
    {"metafile_open", Kind::MetaFile, FileOp::Open, kFileInUse},
    {"metafile_write", Kind::MetaFile, FileOp::Write, kFileWriteFault},
    {"metafile_copy", Kind::MetaFile, FileOp::Copy, kFileWriteFault},
    {"metafile_rename", Kind::MetaFile, FileOp::Rename, kFileAccessDenied},
    {"metafile_remove", Kind::MetaFile, FileOp::Remove, kFileAccessDenied},
    {"metafile_create", Kind::MetaFile, FileOp::Create, kFileAccessDenied},
    {"disco_open", Kind::Disco, FileOp::Open, kFileInUse},
    {"disco_write", Kind::Disco, FileOp::Write, kFileWriteFault},
    {"disco_copy", Kind::Disco, FileOp::Copy, kFileWriteFault},
    {"disco_rename", Kind::Disco, FileOp::Rename, kFileAccessDenied},
    {"disco_remove", Kind::Disco, FileOp::Remove, kFileAccessDenied},
    {"disco_create", Kind::Disco, FileOp::Create, kFileAccessDenied},
};

constexpr const char* kEarlierIndex = "an index of an earlier run\r\n";

// What one run left behind.
struct Outcome {
  Byte response = 0;
  bool ended = false;
  std::vector<std::string> failures, messages;
  Files files;  // of the output folder
  std::string trace;
  bool tmp_empty = false;
};

class FaultSweep : public RunTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }

  Outcome run_once(Kind kind, FaultPlan* plan) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    std::filesystem::remove(trace);
    // An earlier index, which the export replaces, so that a replacement gone wrong shows.
    if (kind == Kind::MetaFile) {
      std::ofstream(out + "/carta.wsy", std::ios::binary) << kEarlierIndex;
    }
    auto h = host([&](HostConfig& c) {
      if (kind == Kind::MetaFile) metafile(c, out);
      else disco(c, out);
    });
    {
      std::optional<FaultScope> faults;
      if (plan) faults.emplace(*plan);
      run_koru2();
    }
    Outcome o;
    o.response = (*h)->GLOBALRESPONSE;
    o.ended = (*h)->application_ended();
    o.failures = (*h)->failures();
    o.messages = (*h)->messages();
    o.files = files_in(out);
    o.trace = read_file(trace);
    o.tmp_empty = tmp_is_empty();
    return o;
  }
};

// Which operations to fail out of `total`: every one of the first few, then a spread over the
// rest up to the last one (a print makes hundreds of writes, all through the same code), and
// one past the last, where nothing fails any more.
std::vector<int> sweep_points(int total) {
  constexpr int kEvery = 24, kSpread = 12;
  std::vector<int> ks;
  for (int k = 1; k <= total && k <= kEvery; ++k) ks.push_back(k);
  if (total > kEvery) {
    for (int i = 1; i <= kSpread; ++i) ks.push_back(kEvery + (total - kEvery) * i / kSpread);
  }
  ks.push_back(total + 1);
  ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
  return ks;
}

// The index the export writes for `count` pages under the prefix.
std::string index_of(const std::string& prefix, int count) {
  std::string text = "#REPORT,AT(354,10,7781,10448),PAPER(256,8500,11000)#DETAIL,AT(10,,7771,2917)\r\n";
  for (int k = 1; k <= count; ++k) text += fmt::format("{}{:03d}.wmf\r\n", prefix, k);
  return text;
}

TEST_P(FaultSweep, EveryRunEndsAsItShould) {
  const SweepCase& c = GetParam();
  const Outcome ref = run_once(c.kind, nullptr);
  ASSERT_EQ(ref.response, 1);
  ASSERT_TRUE(ref.failures.empty()) << ref.failures.front();
  ASSERT_FALSE(ref.trace.empty());
  std::set<std::string> ref_pages;
  if (c.kind == Kind::MetaFile) {
    ASSERT_EQ(ref.files.size(), 3u);  // two pages and the index
    ASSERT_EQ(ref.files.at("carta.wsy"), index_of(out + "/carta", 2));
    for (const auto& [name, bytes] : ref.files) {
      if (name != "carta.wsy") ref_pages.insert(bytes);
    }
    ASSERT_EQ(ref_pages.size(), 2u);
  } else {
    ASSERT_EQ(ref.files.size(), 1u);
    ASSERT_TRUE(ref.files.count("cartas.pdf"));
  }

  // How many operations of the kind a run makes; a fault-free run, counted.
  FaultPlan count{c.op, 0, c.error, {}, {}, {}};
  run_once(c.kind, &count);
  const int total = count.seen;

  for (int k : sweep_points(total)) {
    SCOPED_TRACE(fmt::format("{} number {} of {} fails", op_name(c.op), k, total));
    FaultPlan plan{c.op, k, c.error, {}, {}, {}};
    const Outcome o = run_once(c.kind, &plan);
    if (!plan.fired) {
      // Past the last operation of this kind: the run is the fault-free one again.
      EXPECT_EQ(k, total + 1);
      EXPECT_EQ(o.files.size(), ref.files.size());
      EXPECT_EQ(o.trace, ref.trace);
      EXPECT_TRUE(o.failures.empty());
      continue;
    }
    SCOPED_TRACE("the operation on " + plan.failed_name);
    EXPECT_EQ(o.response, 1);
    EXPECT_FALSE(o.ended);
    EXPECT_TRUE(o.messages.empty()) << o.messages.front();
    EXPECT_TRUE(o.tmp_empty) << "the page folder is left";
    EXPECT_TRUE(whole_lines_in_order(o.trace, ref.trace)) << o.trace;

    if (c.kind == Kind::MetaFile) {
      // Both pages and a new index written: nothing to report; anything less is reported.
      const bool whole_export = o.files.size() == 3 && o.files.count("carta001.wmf") && o.files.count("carta002.wmf") &&
                                o.files.count("carta.wsy") && o.files.at("carta.wsy") == index_of(out + "/carta", 2);
      if (whole_export) {
        EXPECT_TRUE(o.failures.empty()) << o.failures.front();
      } else {
        EXPECT_FALSE(o.failures.empty()) << "an export that is not whole, without a word";
      }
      for (const std::string& line : o.failures) {
        EXPECT_THAT(line, StartsWith("export: "));
        EXPECT_THAT(line, Not(HasSubstr("\n")));
      }
      int highest = 0;
      for (const auto& [name, bytes] : o.files) {
        if (name == "carta.wsy") continue;
        static const std::regex page_name(R"(carta(\d{3})\.wmf)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, page_name)) << "a file under a temporary name: " << name;
        highest = std::max(highest, std::stoi(m[1]));
        EXPECT_TRUE(ref_pages.count(bytes)) << name << " is not a whole page";
      }
      if (o.files.count("carta.wsy")) {
        const std::string& index = o.files.at("carta.wsy");
        // The earlier index, untouched, or a whole new one naming every number handed out.
        const bool earlier = index == kEarlierIndex;
        const bool whole = index == index_of(out + "/carta", 2) ||
                           (highest <= 1 && index == index_of(out + "/carta", 1));
        EXPECT_TRUE(earlier || whole) << index;
      }
    } else {
      ASSERT_LE(o.failures.size(), 1u) << o.failures[0] << "\n" << o.failures[1];
      for (const auto& [name, bytes] : o.files) {
        EXPECT_EQ(name, "cartas.pdf") << "a file under a temporary name";
      }
      if (o.files.count("cartas.pdf")) {
        EXPECT_TRUE(o.failures.empty()) << o.failures.front();
        EXPECT_EQ(pdf_without_date(o.files.at("cartas.pdf")), pdf_without_date(ref.files.at("cartas.pdf")));
      } else {
        // One line naming the print-to-file name, or the page the print lacked, and the cause.
        ASSERT_EQ(o.failures.size(), 1u) << "the print failed without a word";
        const std::string& line = o.failures[0];
        EXPECT_THAT(line, Not(HasSubstr("\n")));
        EXPECT_TRUE(line.find("cartas.pdf: ") != std::string::npos ||
                    line.find("cannot write the page: ") != std::string::npos)
            << line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSweep, ::testing::ValuesIn(kSweeps),
                         [](const auto& p) { return std::string(p.param.name); });

// A real full disk under the trace and the statement log: the lines are lost, nothing else.
struct FullDisk : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }
};

TEST_F(FullDisk, TraceAndStatementLogLoseTheirLinesOnly) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto h = host([&](HostConfig& c) {
    metafile(c, out);
    c.trace_file = "/dev/full";
    c.sql_log = "/dev/full";
  });
  run_koru2();
  EXPECT_EQ((*h)->GLOBALRESPONSE, 1);
  EXPECT_TRUE((*h)->failures().empty()) << (*h)->failures().front();
  EXPECT_TRUE((*h)->messages().empty()) << (*h)->messages().front();
  EXPECT_EQ(files_in(out).size(), 3u);
  EXPECT_TRUE(tmp_is_empty());
}

}  // namespace
}  // namespace koru2::test
