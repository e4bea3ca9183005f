// The run's frame: what a cancelled, a completed and an empty run leave in the host, the single
// way out, and two runs in a row starting alike.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "letter/letter_data.h"
#include "platform/front/printer.h"
#include "run/koru2.h"

namespace koru2 {
namespace {

using test::BoundHost;
using test::LetterData;
using test::ScriptedHost;
using test::TempDir;

// Page folders go under a temporary folder of the test's own, so that the test sees them.
struct Lifecycle : ::testing::Test {
  TempDir dir;
  LetterData db;
  std::string tmp = dir.file("tmp");
  std::string old_tmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  void SetUp() override {
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp); }
  // A host whose current printer before the run is `printer`.
  static std::function<void(ScriptedHost&)> on_printer(const std::string& printer) {
    return [printer](ScriptedHost& h) { set_printer(h, printer); };
  }
  static void set_printer(ScriptedHost& h, const std::string& printer) {
    PrinterSettings settings;
    settings.device = printer;
    set_printer_settings(h, settings);
  }
  // A host whose device dialog exports the pages as carta001.wmf, ... with the index carta.wsy.
  std::function<void(ScriptedHost&)> metafile(const std::string& printer = "") {
    return [this, printer](ScriptedHost& h) {
      if (!printer.empty()) set_printer(h, printer);
      h.device.DESTINO = "MetaFile";
      h.device.TMPFILE = dir.file("carta");
    };
  }
  void add_employee() {
    db.add(FileId::EMP, {{"EMPLEADO", "1001"}, {"APELLIDOS", "PEREZ"}, {"NOMBRES", "ANA"}, {"TIPO_NOM", "Q"},
                         {"CLASE_NOM", "01"}});
    db.add(FileId::VAC, {{"EMPLEADO", "1001"}, {"ANO", "2024"}, {"CNS", "1"}, {"F_SAL_P", "2024-03-15"},
                         {"F_SAL_R", "2024-07-01"}, {"F_REG_R", "2024-07-16"}, {"ESTADO", "1"}});
  }
};

TEST_F(Lifecycle, NoDeviceLeavesAtOnceWithResponseTwo) {
  BoundHost h(db, dir, [](ScriptedHost& host) { host.device_chosen = false; });
  h->GLOBALREQUEST = 7;
  h->glo.TIPO_NOM = "QUINC";  // cut to the 4 characters the period field keeps
  h->glo.ANO = "2024";
  h->glo.MES = "07";
  h->glo.PRD = "1";
  run_koru2();
  EXPECT_EQ(h->GLOBALRESPONSE, 2);
  EXPECT_EQ(h->GLOBALREQUEST, 7);
  EXPECT_EQ(h->glo.FECHA, day_number(3, 5, 2024));
  EXPECT_NE(h->glo.HORA, 0);
  EXPECT_EQ(h->mlq.TIPO_NOM.view(), "QUIN");
  EXPECT_EQ(h->mlq.ANO.view(), "2024");
  EXPECT_EQ(h->mlq.MES.view(), "07");
  EXPECT_EQ(h->mlq.PERIODO.view(), "1");
  EXPECT_TRUE(h->messages().empty());
  EXPECT_TRUE(h->failures.empty());
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_FALSE(h->setting("RPT:Logo"));  // the logo setting was not read
}

TEST_F(Lifecycle, NoQualifyingEmployeeTellsTheUserAndRestoresThePrinter) {
  BoundHost h(db, dir, on_printer("Oficina"));
  run_koru2();
  EXPECT_EQ(h->GLOBALRESPONSE, 2);
  ASSERT_EQ(h->messages().size(), 1u);
  EXPECT_EQ(h->messages()[0], "Atencion : No se imprimieron CARTAS DE VACACIONES ");
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_FALSE(current_printer().get().print_to_file);
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_TRUE(h->recorded_printing().jobs.empty());
}

TEST_F(Lifecycle, CompletedRunAnswersOneAndReleasesItsPages) {
  add_employee();
  BoundHost h(db, dir, metafile("Oficina"));
  h->GLOBALREQUEST = 7;
  h->glo.TIPO_NOM = "Q";
  h->glo.CLASE_NOM = "01";
  run_koru2();
  EXPECT_EQ(h->GLOBALRESPONSE, 1) << testing::PrintToString(h->failures);
  EXPECT_EQ(h->GLOBALREQUEST, 0);
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_TRUE(h->setting("RPT:Logo"));
}

TEST_F(Lifecycle, TwoRunsInARowOnOneThreadBehaveAlike) {
  add_employee();
  BoundHost h(db, dir, metafile());
  h->glo.TIPO_NOM = "Q";
  h->glo.CLASE_NOM = "01";
  run_koru2();
  const std::string first_page = test::read_file(dir.file("carta001.wmf"));
  const std::string first_index = test::read_file(dir.file("carta.wsy"));
  const Byte first = h->GLOBALRESPONSE;
  std::filesystem::remove(dir.file("carta001.wmf"));
  run_koru2();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(h->GLOBALRESPONSE, first);
  EXPECT_FALSE(first_page.empty());
  EXPECT_EQ(test::read_file(dir.file("carta001.wmf")), first_page);
  EXPECT_EQ(test::read_file(dir.file("carta.wsy")), first_index);
}

}  // namespace
}  // namespace koru2
