// The diagnostic trace: the lines the scan and the day counts write with the switch on, none
// with it off, and a trace file that does not take a line never stopping the run.
#include <string>
#include <vector>

#include "letter/vacation_fixture.h"
#include "run/koru2.h"

namespace koru2::test {
namespace {

// The path starts at the source folder fixed at compile time, so the working directory does not
// matter. The text is compared with trace lines converted to UTF-8.
std::string golden() { return read_file(KORU2_SOURCE_DIR "/tests/letter/trace_golden_three_employees.txt"); }

// Three employees: E1 with two qualifying records, the second paid in money and marked
// additional; E2 without a qualifying record; E3 with a single period paid in money.
void three_employees(LetterData& db) {
  insert(db, EmpRow{"E1", "01", "", ""});
  insert(db, EmpRow{"E2", "03", "", ""});
  insert(db, EmpRow{"E3", "02", "", ""});
  insert(db, VacRow{.empleado = "E1", .ano = 2023, .cns = 1, .f_sal_p = "2024-03-15", .f_sal_r = "2024-07-01",
                    .f_reg_r = "2024-07-16", .dias_p = 15, .dias_vac = 10, .ind_dinero = "0"});
  // The additional mark on record 3 also asks for record 2 of that year in the balance, and E1 has
  // no such record, so the trace covers a key without a record too.
  insert(db, VacRow{.empleado = "E1", .ano = 2023, .cns = 3, .f_sal_p = "2024-03-15", .f_sal_r = "2024-08-01",
                    .f_reg_r = "2024-08-03", .dias_p = 0.5, .dias_dinero = 1.5, .ind_dinero = "1",
                    .dias_din = 2, .indiad = "S"});
  insert(db, VacRow{.empleado = "E2", .ano = 2023, .cns = 1, .f_sal_r = "2024-05-01", .f_reg_r = "2024-05-03",
                    .estado = "0", .ind_dinero = "0"});
  insert(db, VacRow{.empleado = "E3", .ano = 2024, .cns = 1, .f_sal_r = "2024-12-23", .f_reg_r = "2025-01-02",
                    .dias_p = 15, .dias_vac = 7, .ind_dinero = "1", .dias_din = 3});
  // The first two dates fall in E1's July leave. 24 December falls in E3's leave but belongs to
  // class 01, while E3 has class 02; E3's own two holidays lie on either side of the year's end.
  insert_holiday(db, "01", "2024-07-07");
  insert_holiday(db, "01", "2024-07-14");
  insert_holiday(db, "01", "2024-12-24");
  insert_holiday(db, "02", "2024-12-25");
  insert_holiday(db, "02", "2025-01-01");
}

TEST(Trace, LinesOfThreeEmployees) {
  ScanFixture f;
  three_employees(f.data);
  f.open();
  // The fixture's open() does not read the letter's settings, so the switch is set by hand, after
  // open() has created the run that holds it.
  f.loc().DEBUG = 1;
  f.select_employees();
  // This call drives the scan to its end, and the trace lines are written on the way. The trace
  // can be compared only after it.
  EXPECT_EQ(f.letters(), (std::vector<std::string>{"E1", "E3"}));
  EXPECT_EQ(f.trace(), golden());
}

TEST(Trace, SwitchOffWritesNoLine) {
  ScanFixture f;
  three_employees(f.data);
  f.open();
  f.loc().DEBUG = 0;
  f.select_employees();
  EXPECT_EQ(f.letters(), (std::vector<std::string>{"E1", "E3"}));
  EXPECT_EQ(f.trace(), "");
  // A direct call shows that the switch is tested inside trace_line itself, not just by its
  // callers.
  trace_line(*f.run, "a line");
  EXPECT_EQ(f.trace(), "");
}

// Runs the whole letter instead of the scan alone, with the switch coming from the stored setting.
// It is held to the same golden file, so the letter's own employee selection must lead to the same
// lines as the fixture's statement.
TEST(Trace, TheRunWritesTheLinesWhenTheSettingAsksForThem) {
  struct Case {
    const char* name;
    const char* setting;
    bool traced;
  };
  const Case cases[] = {{"on", "1", true}, {"off", "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LetterData data;
    three_employees(data);
    data.settings["KORU:Debug"] = c.setting;
    ScriptedHost host(dir.path);
    script(host, data);
    bind_host(&host);
    run_koru2();
    // The host is a local of this loop, so it is unbound before it goes out of scope.
    bind_host(nullptr);
    EXPECT_EQ(host.GLOBALRESPONSE, 1) << ::testing::PrintToString(host.messages());
    std::string trace;
    for (const std::string& line : host.trace()) trace += cp1252_to_utf8(line) + "\n";
    EXPECT_EQ(trace, c.traced ? golden() : "");
  }
}

TEST(Trace, LineIsCutAndTheFileKeepsNoTrailingBlanks) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // The last text has 1501 characters: 1499 x, then y as the 1500th, which stays, and z, which is
  // dropped. Leading blanks are kept, as the first case shows.
  const Case cases[] = {
      {"plain", " FIN DIAS_ EMPLEADO E1", " FIN DIAS_ EMPLEADO E1\n"},
      {"one blank is an empty line", " ", "\n"},
      {"trailing blanks dropped", " A  ", " A\n"},
      {"cut at 1500", std::string(1499, 'x') + "yz", std::string(1499, 'x') + "y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    koru2::Run& run = f.open();
    f.loc().DEBUG = 1;
    trace_line(run, c.text);
    EXPECT_EQ(f.trace(), c.written);
  }
}

TEST(Trace, AFileThatTakesNoLineDoesNotStopTheScan) {
  ScanFixture f;
  three_employees(f.data);
  f.open();
  // Set after open(), because open() creates the scripted host.
  f.scripted->data(FileId::RRU).append_answer = kStatementRefused;  // the file takes no line
  f.loc().DEBUG = 1;
  f.select_employees();
  EXPECT_EQ(f.letters(), (std::vector<std::string>{"E1", "E3"}));
  // The count is still made for E3, the last employee with a letter: the ten days from 23 December
  // to 1 January less the two holidays of class 02 give 8.
  EXPECT_EQ(f.loc().DIA_H, 8);
  EXPECT_EQ(f.trace(), "");
}

}  // namespace
}  // namespace koru2::test
