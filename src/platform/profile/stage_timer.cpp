/*
 * Adds up the time spent in each stage over all threads, charging a nested stage's time to that
 * stage and not to the one around it. Each thread has its own stack of open stages; enter() and
 * leave() charge the time since the last change to the innermost stage, so they must be paired on
 * the same thread. The sums are process-wide atomics, which totals() copies out.
 */
#include "platform/profile/stage_timer.h"

#include <vector>

namespace koru2::profile {

namespace detail {
std::atomic<bool> g_enabled{false};
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

// The stages open on one thread, innermost last, and since when the innermost is charged.
struct ThreadStack {
  std::vector<Stage> open;
  Clock::time_point since;
};

std::array<std::atomic<std::int64_t>, kStages> g_nanoseconds{};
std::array<std::atomic<std::uint64_t>, kStages> g_entries{};

ThreadStack& stack() {
  thread_local ThreadStack s;
  return s;
}

void charge(Stage stage, Clock::time_point now, Clock::time_point since) {
  g_nanoseconds[static_cast<std::size_t>(stage)].fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - since).count(),
      std::memory_order_relaxed);
}

}  // namespace

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::Data: return "data layer";
    case Stage::Layout: return "layout";
    case Stage::Metafile: return "metafile writing";
    case Stage::Export: return "page export";
    case Stage::Render: return "PDF rendering";
  }
  return "?";
}

void enable(bool on) {
  // Switching on starts from zero, while switching off keeps the sums for totals() to read.
  if (on) {
    for (auto& n : g_nanoseconds) n.store(0, std::memory_order_relaxed);
    for (auto& e : g_entries) e.store(0, std::memory_order_relaxed);
  }
  detail::g_enabled.store(on, std::memory_order_relaxed);
}

StageTotals totals() {
  StageTotals t;
  // The counters are read one after another, so a snapshot taken while stages run can mix moments,
  // and it lacks the time not yet charged for open stages.
  for (std::size_t i = 0; i < kStages; ++i) {
    t.time[i] = std::chrono::nanoseconds(g_nanoseconds[i].load(std::memory_order_relaxed));
    t.entries[i] = g_entries[i].load(std::memory_order_relaxed);
  }
  return t;
}

namespace detail {

void enter(Stage stage) {
  ThreadStack& s = stack();
  const Clock::time_point now = Clock::now();
  // The outer stage is paused here. With Data open from 0 to 50 ms and Layout inside it from 10 to
  // 30, Data is charged 10 + 20 ms and Layout 20.
  if (!s.open.empty()) charge(s.open.back(), now, s.since);
  s.open.push_back(stage);
  s.since = now;
  g_entries[static_cast<std::size_t>(stage)].fetch_add(1, std::memory_order_relaxed);
}

void leave() {
  ThreadStack& s = stack();
  if (s.open.empty()) return;
  const Clock::time_point now = Clock::now();
  charge(s.open.back(), now, s.since);
  s.open.pop_back();
  // Restarts the clock for the stage that is innermost again, so the time just charged is not
  // counted twice.
  s.since = now;
}

}  // namespace detail

}  // namespace koru2::profile
