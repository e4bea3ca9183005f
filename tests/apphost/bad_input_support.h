#pragma once
// Helpers of the bad-input tests: a whole run that exports its pages ("MetaFile"), with the
// texts and pictures of each exported page read back from the metafile records, so that a
// test sees exactly what the letter printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "apphost/fault_support.h"

namespace koru2::test {

// What a page picture holds: its texts (Windows-1252, as drawn) and how many pictures.
struct PageContent {
  std::vector<std::string> texts;
  int images = 0;
};

// Reads the records of a placeable metafile: ExtTextOut texts and StretchDIB pictures.
inline PageContent page_content(const std::string& wmf) {
  PageContent page;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return at + 2 <= wmf.size() ? static_cast<std::uint8_t>(wmf[at]) | static_cast<std::uint8_t>(wmf[at + 1]) << 8 : 0;
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
  constexpr std::size_t kPlaceable = 22;
  std::size_t at = kPlaceable + 2 * u16(kPlaceable + 2);  // past the standard header
  while (at + 6 <= wmf.size()) {
    const std::size_t size = 2 * static_cast<std::size_t>(u32(at));
    const std::uint32_t function = u16(at + 4);
    if (size < 6 || function == 0 || at + size > wmf.size()) break;
    if (function == 0x0A32) {  // ExtTextOut: y, x, count, options, [rectangle], text
      const std::size_t count = u16(at + 10);
      const std::size_t text = at + 14 + ((u16(at + 12) & 0x0006) ? 8 : 0);
      if (text + count <= wmf.size()) page.texts.push_back(wmf.substr(text, count));
    } else if (function == 0x0F43) {  // StretchDIB
      ++page.images;
    }
    at += size;
  }
  return page;
}

struct Letters {
  Byte response = 0;
  bool ended = false;
  std::vector<std::string> failures, messages;
  std::vector<PageContent> pages;
  std::string trace;
  std::string err;  // the host's standard error
  bool tmp_empty = false;

  bool shows(const std::string& text) const {
    for (const PageContent& p : pages) {
      for (const std::string& t : p.texts) {
        if (t.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  std::size_t longest_text() const {
    std::size_t n = 0;
    for (const PageContent& p : pages) {
      for (const std::string& t : p.texts) n = std::max(n, t.size());
    }
    return n;
  }
  int images() const {
    int n = 0;
    for (const PageContent& p : pages) n += p.images;
    return n;
  }
};

// A test with the small staff's database; each run exports its pages into the output folder.
struct BadInput : RunTest {
  void SetUp() override {
    RunTest::SetUp();
    small_staff(db);
  }

  // One whole run, on a thread of its own so that a hang fails the test instead of stopping
  // it. `values` sets host values after the host is open.
  Letters run(const std::function<void(Host&)>& values = {},
              const std::function<void(HostConfig&)>& tweak = {}) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    std::filesystem::remove(trace);
    auto h = host([&](HostConfig& c) {
      metafile(c, out);
      if (tweak) tweak(c);
    });
    if (values) values(**h);
    auto done = std::async(std::launch::async, [&] {
      bind_host(h->host.get());
      run_koru2();
      bind_host(nullptr);
    });
    Letters l;
    if (done.wait_for(std::chrono::minutes(3)) != std::future_status::ready) {
      ADD_FAILURE() << "the run hangs";
      std::abort();  // the run's thread cannot be stopped; nothing after this can be trusted
    }
    done.get();
    l.response = (*h)->GLOBALRESPONSE;
    l.ended = (*h)->application_ended();
    l.failures = (*h)->failures();
    l.messages = (*h)->messages();
    for (int k = 1;; ++k) {
      const std::string page = fmt::format("{}/carta{:03d}.wmf", out, k);
      if (!std::filesystem::exists(page)) break;
      l.pages.push_back(page_content(read_file(page)));
    }
    l.trace = read_file(trace);
    l.err = h->err.str();
    l.tmp_empty = tmp_is_empty();
    return l;
  }
};

// The run completed with letters, no failure, no message box, and its page folder gone.
inline void expect_letters(const Letters& l, std::size_t pages = 2) {
  EXPECT_EQ(l.response, 1);
  EXPECT_FALSE(l.ended);
  EXPECT_TRUE(l.failures.empty()) << ::testing::PrintToString(l.failures);
  EXPECT_TRUE(l.messages.empty()) << ::testing::PrintToString(l.messages);
  EXPECT_EQ(l.pages.size(), pages);
  EXPECT_TRUE(l.tmp_empty);
}

}  // namespace koru2::test
