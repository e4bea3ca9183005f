// The page writer (a letter page to metafile bytes) and the player (page files to PDF).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_page.h"
#include "platform/render/output.h"
#include "platform/render/page_pictures.h"

namespace koru2 {
namespace {

// The same page again and again: every text's measurements come from the caches.
void BM_WriteLetterPage(benchmark::State& state) {
  auto metrics = make_pango_metrics();
  const Page page = bench::letter_page(1, *metrics);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string wmf = write_wmf(page, *metrics);
    bytes = wmf.size();
    benchmark::DoNotOptimize(wmf.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteLetterPage);

// A new employee on every page, as in a run: the employee's texts are measured anew.
void BM_WriteLetterPageNewEmployee(benchmark::State& state) {
  auto metrics = make_pango_metrics();
  int employee = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Page page = bench::letter_page(++employee, *metrics);
    state.ResumeTiming();
    benchmark::DoNotOptimize(write_wmf(page, *metrics).data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLetterPageNewEmployee);

// A private folder for the page files and the output, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "koru2-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Letter pages (one per employee) played into one PDF; items are pages.
void BM_PlayPagesToPdf(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  Scratch scratch;
  auto metrics = make_pango_metrics();
  std::vector<std::string> files;
  for (int i = 1; i <= pages; ++i) {
    const std::string name = scratch.path() + "/page" + std::to_string(i) + ".wmf";
    std::ofstream(name, std::ios::binary) << write_wmf(bench::letter_page(i, *metrics), *metrics);
    files.push_back(name);
  }
  const std::string out = scratch.path() + "/letters.pdf";
  for (auto _ : state) {
    std::string error;
    if (!play_pages(files, OutputFormat::Pdf, out, 1, error)) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_PlayPagesToPdf)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koru2
