// Text measurement: a text met before comes from the cache, a new one from the font's tables
// (or, for comparison, laid out by pango).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/page_pictures.h"

namespace koru2 {
namespace {

std::vector<std::string> captions() {
  return {"Dias Dinero :", "Periodo de Causaci\xF3n :", "Salario Mensual", "Con la presente le informamos que",
          "Total ....", "Recibi Conforme", "VoBo Director Relaciones Industriales", "Observaciones :"};
}

void BM_TextWidthCached(benchmark::State& state) {
  auto metrics = make_pango_metrics();
  const std::vector<std::string> texts = captions();
  FontSpec font;
  for (const std::string& t : texts) metrics->width(font, t);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(metrics->width(font, texts[i]));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextWidthCached);

// Every text is new: a name and a code no letter had before.
void text_width_new(benchmark::State& state, std::unique_ptr<TextMetrics> metrics) {
  FontSpec font;
  font.bold = true;
  int n = 0;
  for (auto _ : state) {
    const std::string text = fmt::format("Restrepo G\xF3mez Juan Carlos {}", ++n);
    benchmark::DoNotOptimize(metrics->width(font, text));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_TextWidthNew(benchmark::State& state) { text_width_new(state, make_pango_metrics()); }
BENCHMARK(BM_TextWidthNew);
void BM_TextWidthNewLaidOut(benchmark::State& state) { text_width_new(state, make_pango_layout_metrics()); }
BENCHMARK(BM_TextWidthNewLaidOut);

void BM_LineHeight(benchmark::State& state) {
  auto metrics = make_pango_metrics();
  FontSpec font;
  for (auto _ : state) benchmark::DoNotOptimize(metrics->line_height(font));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineHeight);

}  // namespace
}  // namespace koru2
