// A host that runs the letters a hundred times in one process: every run starts from the same
// state, so the hundredth exports, traces and answers exactly what the first did, and the runs
// leave nothing behind (in a build with the address sanitizer, its leak check finds nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apphost/fault_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace koru2::test {
namespace {

struct Repeat : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }
};

struct Outcome {
  Byte response = 0;
  Host::RunSummary summary;
  std::vector<std::string> failures, messages;
  Files files;
  std::string trace;  // the lines this run added

  bool operator==(const Outcome& o) const {
    return response == o.response && summary.letters == o.summary.letters && summary.pages == o.summary.pages &&
           summary.exported == o.summary.exported && summary.printed == o.summary.printed &&
           failures == o.failures && messages == o.messages && files == o.files && trace == o.trace;
  }
};

TEST_F(Repeat, AHundredRunsInOneProcessAllAlike) {
  auto h = host([&](HostConfig& c) { metafile(c, out); });
  AppHost& app = **h;
  std::size_t messages_before = 0;
  auto once = [&] {
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    const std::size_t trace_before = read_file(trace).size();
    run_koru2();
    Outcome o;
    o.response = app.GLOBALRESPONSE;
    o.summary = app.last_run;
    o.failures = app.failures();
    o.messages.assign(app.messages().begin() + static_cast<std::ptrdiff_t>(messages_before), app.messages().end());
    messages_before = app.messages().size();
    o.files = files_in(out);
    o.trace = read_file(trace).substr(trace_before);
    return o;
  };
  const Outcome first = once();
  ASSERT_EQ(first.response, 1);
  ASSERT_EQ(first.files.size(), 3u);
  ASSERT_FALSE(first.trace.empty());
  for (int run = 2; run <= 100; ++run) {
    const Outcome o = once();
    ASSERT_TRUE(o == first) << "run " << run << " differs from the first";
    ASSERT_TRUE(tmp_is_empty()) << "run " << run << " left its page folder";
  }
  h.reset();
#if defined(__SANITIZE_ADDRESS__)
  // Finds nothing unless leak detection is on (scripts/test turns it on for these tests).
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory of the runs was never freed";
#endif
}

}  // namespace
}  // namespace koru2::test
