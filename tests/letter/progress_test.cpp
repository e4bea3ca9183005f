// The progress indicator: the share of employee rows read, and when the bar is redrawn.
#include <memory>
#include <string>
#include <vector>

#include "common/scripted_host.h"
#include "common/temp_dir.h"
#include "run/progress.h"
#include "run/run.h"

namespace koru2::test {
namespace {

// A progress window that remembers the values it was redrawn with.
class RecordingProgress : public ProgressWindow {
 public:
  explicit RecordingProgress(std::vector<int>& redraws) : redraws_(redraws) {}
  void open() override {}
  void set_title(std::string_view) override {}
  void set_text(int, std::string_view) override {}
  void redraw(std::uint8_t thermometer) override { redraws_.push_back(thermometer); }
  void close() override {}

 private:
  std::vector<int>& redraws_;
};

struct Case {
  const char* name;
  Long total;
  int rows;
  int first_redraw_row;  // the row after which the bar first moved; 0: never
  int redraws;
  int percent;           // LOC:PORCENTAJE and the bar at the end
};

const Case kCases[] = {
    {"first percent at the fifth row of 500", 500, 4, 0, 0, 0},
    {"fifth row of 500", 500, 5, 5, 1, 1},
    {"all of 500", 500, 500, 5, 100, 100},
    {"one row of one", 1, 1, 1, 1, 100},
    {"rows after the only one only count", 1, 7, 1, 1, 100},
    {"50 of 200", 200, 50, 2, 25, 25},
    {"rows beyond the total", 10, 25, 1, 10, 100},
    {"thirds", 3, 3, 1, 3, 100},
    {"every percent of 1000", 1000, 1000, 10, 100, 100},
    {"more rows than percents", 150, 400, 2, 100, 100},
    {"fewer rows than percents", 7, 7, 1, 7, 100},
    {"no row read", 50, 0, 0, 0, 0},
};

TEST(ProgressStep, CountsRowsAndRedrawsOnlyOnAChangeOfTheWholePercentage) {
  TempDir dir;
  ScriptedHost host(dir.path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    koru2::Run run(host);
    std::vector<int> redraws;
    run.progress = std::make_unique<RecordingProgress>(redraws);
    run.loc().REG_TOTAL = c.total;
    int first_redraw_row = 0;
    int previous = 0;
    for (int row = 1; row <= c.rows; ++row) {
      const std::size_t before = redraws.size();
      progress_step(run);
      EXPECT_EQ(run.loc().REG_PROCESADOS, row);
      EXPECT_LE(run.loc().PORCENTAJE, 100);
      EXPECT_GE(run.loc().PORCENTAJE, previous) << "row " << row;  // only grows
      previous = run.loc().PORCENTAJE;
      if (redraws.size() != before) {
        ASSERT_EQ(redraws.size(), before + 1) << "one redraw a step at most";
        EXPECT_EQ(redraws.back(), run.loc().PORCENTAJE);
        if (first_redraw_row == 0) first_redraw_row = row;
      }
      EXPECT_EQ(run.state.thermometer, run.loc().PORCENTAJE);
    }
    EXPECT_EQ(first_redraw_row, c.first_redraw_row);
    EXPECT_EQ(static_cast<int>(redraws.size()), c.redraws);
    EXPECT_LE(redraws.size(), 100u);
    EXPECT_EQ(run.loc().PORCENTAJE, c.percent);
    EXPECT_EQ(run.state.thermometer, c.percent);
    EXPECT_EQ(run.loc().REG_PROCESADOS, c.rows);
  }
}

// 1 of 3 is 33 and 2 of 3 is 66: the fraction is dropped, not rounded.
TEST(ProgressStep, PercentageDropsTheFraction) {
  TempDir dir;
  ScriptedHost host(dir.path);
  koru2::Run run(host);
  std::vector<int> redraws;
  run.progress = std::make_unique<RecordingProgress>(redraws);
  run.loc().REG_TOTAL = 3;
  for (int i = 0; i < 3; ++i) progress_step(run);
  EXPECT_EQ(redraws, (std::vector<int>{33, 66, 100}));

  run.loc().REG_PROCESADOS = 0;
  run.loc().PORCENTAJE = 0;
  run.state.thermometer = 0;
  run.loc().REG_TOTAL = 100;
  redraws.clear();
  for (int i = 0; i < 29; ++i) progress_step(run);
  EXPECT_EQ(run.loc().PORCENTAJE, 29);
  EXPECT_EQ(redraws.size(), 29u);
}

// The total counts every row of EMP, not only the selected employees.
TEST(ProgressStep, StartTakesTheTotalFromTheEmployeeFile) {
  TempDir dir;
  ScriptedHost host(dir.path);
  for (int i = 0; i < 8; ++i) {
    host.add_record(FileId::EMP, {{"EMPLEADO", "E" + std::to_string(i)}, {"ESTADO", i % 2 ? "R" : ""}});
  }
  koru2::Run run(host);
  run.loc().REG_PROCESADOS = 9;
  run.loc().PORCENTAJE = 40;
  start_progress(run);
  EXPECT_EQ(run.loc().REG_TOTAL, 8);
  EXPECT_EQ(run.loc().REG_PROCESADOS, 0);
  EXPECT_EQ(run.loc().PORCENTAJE, 0);
}

// A total of 0 (no row counted at the start, yet a row read): the bar goes to 100 at once.
TEST(ProgressStep, EmptyTotalGoesToTheEnd) {
  TempDir dir;
  ScriptedHost host(dir.path);
  koru2::Run run(host);
  std::vector<int> redraws;
  run.progress = std::make_unique<RecordingProgress>(redraws);
  run.loc().REG_TOTAL = 0;
  progress_step(run);
  progress_step(run);
  EXPECT_EQ(run.loc().PORCENTAJE, 100);
  EXPECT_EQ(redraws, (std::vector<int>{100}));
}

}  // namespace
}  // namespace koru2::test
