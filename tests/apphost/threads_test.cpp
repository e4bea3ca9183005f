// Two runs at once: two threads, each with a host of its own on the same database, run the
// letters at the same time. A "MetaFile" run exports exactly the pages, index and trace it
// exports alone. Each host binding has its own current printer, so two "Disco" runs at once
// each print their own file, and each thread's printer keeps what its run left.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apphost/fault_support.h"
#include "platform/front/printer.h"

namespace koru2::test {
namespace {

// What one run left: its response, failures and the files of its output folder and trace.
struct Result {
  Byte response = 0;
  std::vector<std::string> failures, messages;
  Files files;
  std::string trace;
  PrinterSettings printer;  // the thread's current printer after the run
};

struct Threads : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }

  // One run's configuration: its own output folder and trace file.
  struct Side {
    std::string name, out, trace;
    std::function<void(HostConfig&, const std::string&)> device;
  };

  Side side(const std::string& name, bool disco) {
    Side s{name, dir.file("out-" + name), dir.file("trace-" + name + ".txt"),
           disco ? &RunTest::disco : &RunTest::metafile};
    return s;
  }

  std::unique_ptr<AppHost> open(const Side& s) {
    std::filesystem::remove_all(s.out);
    std::filesystem::create_directory(s.out);
    std::filesystem::remove(s.trace);
    HostConfig c;
    c.db = db.path;
    s.device(c, s.out);
    c.trace_file = s.trace;
    c.today = day_number(3, 5, 2024);
    streams_.push_back(std::make_unique<std::ostringstream>());  // a host's console, its own
    c.err = streams_.back().get();
    c.out = streams_.back().get();
    std::string error;
    auto h = AppHost::open(c, error);
    EXPECT_TRUE(h) << error;
    h->glo.TIPO_NOM = "Q";
    h->glo.CLASE_NOM = "01";
    return h;
  }

  static Result result_of(const AppHost& h, const Side& s) {
    return {h.GLOBALRESPONSE, h.failures(), h.messages(), files_in(s.out), read_file(s.trace), {}};
  }

  // The runs of `sides` alone, one after the other.
  std::vector<Result> alone(const std::vector<Side>& sides) {
    std::vector<Result> out;
    for (const Side& s : sides) {
      auto h = open(s);
      bind_host(h.get());
      run_koru2();
      const PrinterSettings left = current_printer().get();
      bind_host(nullptr);
      out.push_back(result_of(*h, s));
      out.back().printer = left;
    }
    return out;
  }

  // The runs of `sides` at the same time, each on its own thread with its own host; every
  // host is open before the first run starts (opening a host sets the process's printer).
  std::vector<Result> together(const std::vector<Side>& sides) {
    std::vector<std::unique_ptr<AppHost>> hosts;
    for (const Side& s : sides) hosts.push_back(open(s));
    std::barrier start(static_cast<std::ptrdiff_t>(sides.size()));
    std::vector<std::thread> threads;
    std::vector<PrinterSettings> left(sides.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      threads.emplace_back([&start, host = hosts[i].get(), &printer = left[i]] {
        bind_host(host);
        start.arrive_and_wait();
        run_koru2();
        printer = current_printer().get();  // the host's later printing sees this
        bind_host(nullptr);
      });
    }
    for (std::thread& t : threads) t.join();
    std::vector<Result> out;
    for (std::size_t i = 0; i < sides.size(); ++i) {
      out.push_back(result_of(*hosts[i], sides[i]));
      out.back().printer = left[i];
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<std::ostringstream>> streams_;
};

TEST_F(Threads, TwoMetaFileRunsAtOnceExportWhatEachExportsAlone) {
  const std::vector<Side> sides = {side("a", false), side("b", false)};
  const std::vector<Result> ref = alone(sides);
  ASSERT_EQ(ref[0].response, 1);
  ASSERT_EQ(ref[0].files.size(), 3u);  // two pages and the index
  ASSERT_FALSE(ref[0].trace.empty());
  EXPECT_EQ(ref[1].files.at("carta001.wmf"), ref[0].files.at("carta001.wmf"));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Result> got = together(sides);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      SCOPED_TRACE(sides[i].name);
      EXPECT_EQ(got[i].response, 1);
      EXPECT_TRUE(got[i].failures.empty()) << ::testing::PrintToString(got[i].failures);
      EXPECT_TRUE(got[i].messages.empty()) << ::testing::PrintToString(got[i].messages);
      EXPECT_EQ(got[i].files, ref[i].files);
      EXPECT_EQ(got[i].trace, ref[i].trace);
    }
    EXPECT_TRUE(tmp_is_empty());
  }
}

TEST_F(Threads, TwoDiscoRunsAtOncePrintEachItsOwnFile) {
  const std::vector<Side> sides = {side("a", true), side("b", true)};
  const std::vector<Result> ref = alone(sides);
  ASSERT_EQ(ref[0].files.size(), 1u);
  const std::string letters = pdf_without_date(ref[0].files.at("cartas.pdf"));
  EXPECT_EQ(pdf_without_date(ref[1].files.at("cartas.pdf")), letters);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Result> got = together(sides);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      SCOPED_TRACE(sides[i].name);
      EXPECT_EQ(got[i].response, 1);
      EXPECT_TRUE(got[i].messages.empty()) << ::testing::PrintToString(got[i].messages);
      EXPECT_TRUE(got[i].failures.empty()) << ::testing::PrintToString(got[i].failures);
      EXPECT_EQ(got[i].trace, ref[i].trace);
      ASSERT_EQ(got[i].files.size(), 1u);
      EXPECT_EQ(pdf_without_date(got[i].files.at("cartas.pdf")), letters);
      // What the run left on its thread's printer: its own print-to-file name, printing to a
      // file switched off again.
      EXPECT_EQ(got[i].printer.file_name, sides[i].out + "/cartas.pdf");
      EXPECT_FALSE(got[i].printer.print_to_file);
      EXPECT_EQ(got[i].printer.device, ref[i].printer.device);
    }
    EXPECT_TRUE(tmp_is_empty());
  }
}

}  // namespace
}  // namespace koru2::test
