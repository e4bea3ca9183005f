#pragma once
// Process-wide stage times for `koru2 run --profile`: how long a run spends in the data layer,
// in laying out bands, in writing page metafiles, in copying the exported pages and in rendering
// the pages to PDF or PostScript.
//
// A StageScope charges the time until it ends to its stage. Scopes nest: while an inner stage
// runs, the outer one is not charged, so the stage times never overlap and add up to at most
// the time measured. With profiling off (the default) a scope costs one relaxed load.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace koru2::profile {

enum class Stage : std::uint8_t { Data, Layout, Metafile, Export, Render };
inline constexpr std::size_t kStages = 5;

std::string_view stage_name(Stage stage);

struct StageTotals {
  std::array<std::chrono::nanoseconds, kStages> time{};
  std::array<std::uint64_t, kStages> entries{};
};

// Turns the timing on or off for the whole process; turning it on clears the totals.
void enable(bool on);
// The totals so far. Scopes still open are not included.
StageTotals totals();

namespace detail {
extern std::atomic<bool> g_enabled;
void enter(Stage stage);
void leave();
}  // namespace detail

class StageScope {
 public:
  explicit StageScope(Stage stage) : on_(detail::g_enabled.load(std::memory_order_relaxed)) {
    if (on_) detail::enter(stage);
  }
  ~StageScope() {
    if (on_) detail::leave();
  }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  bool on_;
};

}  // namespace koru2::profile
