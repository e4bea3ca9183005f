// Picture formatting: the amounts, hours and dates of every letter.
#include <benchmark/benchmark.h>

#include "platform/picture/picture.h"

namespace koru2 {
namespace {

// Amounts as the concept lines and totals print them, the picture parsed once.
void BM_FormatNumberParsed(benchmark::State& state) {
  const Picture picture = *parse_picture("n-11b");
  double value = 1234567;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_number(picture, value));
    value += 1013;
    if (value > 99999999) value = -value;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberParsed);

// Hours with decimals, from the code each time (as the letter code formats them).
void BM_FormatPictureDecimals(benchmark::State& state) {
  double value = 8.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_picture("n9.2", value));
    value += 0.75;
    if (value > 9999) value = 0.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPictureDecimals);

void BM_FormatDate(benchmark::State& state) {
  const Picture picture = *parse_picture("d6.");
  std::int32_t day = 81000;  // the 2020s
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_date(picture, day));
    day = day < 84000 ? day + 1 : 81000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDate);

// A formatted amount read back, as the report does for hours held as text.
void BM_DeformatNumber(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(deformat_number("  1,234,567.50"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeformatNumber);

}  // namespace
}  // namespace koru2
