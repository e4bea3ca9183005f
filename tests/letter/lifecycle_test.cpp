// The run's frame: what a cancelled, a completed and an empty run leave in the host, the single
// way out, and two runs in a row starting alike.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/fixture.h"
#include "platform/front/printer.h"
#include "run/koru2.h"

namespace koru2 {
namespace {

using test::HostFixture;
using test::TempDir;
using test::TestDb;

// Page folders go under a temporary folder of the test's own, so that the test sees them.
struct Lifecycle : ::testing::Test {
  TempDir dir;
  TestDb db{dir};
  std::string tmp = dir.file("tmp");
  // An empty string stands for an unset TMPDIR, and TearDown then unsets it again. The value is
  // taken while the fixture is built, before SetUp overwrites it.
  std::string old_tmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  void SetUp() override {
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }
  // The folder must exist, since is_empty throws on a missing path; SetUp creates it.
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp); }
  // Counts the rows of a setting through a host of its own on the same database, and takes the
  // number from the CONCEPTO field that the column alias names. Callers reset their own host
  // first, so the two are not open together.
  int settings_count(const char* key) {
    HostFixture h(db, dir);
    HostFile& f = h->file(FileId::CPT);
    f.statement(std::string("SELECT count(*) AS CONCEPTO FROM VSV WHERE CLAVE = '") + key + "'");
    f.next();
    return std::stoi(h->cpt.CONCEPTO.str());
  }
  // Type Q and class 01 match the TIPO_NOM and CLASE_NOM that the tests put in the host before the
  // run.
  void add_employee() {
    db.exec("INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRES, TIPO_NOM, CLASE_NOM) VALUES ('1001', 'PEREZ', 'ANA', 'Q', '01');"
            "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, F_SAL_R, F_REG_R, ESTADO) VALUES"
            " ('1001', 2024, 1, '2024-03-15', '2024-07-01', '2024-07-16', '1');"
            "INSERT INTO VSY (MANEJO_VAC) VALUES ('C')");
  }
};

TEST_F(Lifecycle, NoDeviceLeavesAtOnceWithResponseTwo) {
  HostFixture h(db, dir, [](HostConfig& c) { c.device.chosen = false; });
  // 7 is a marker: a run that leaves at the device choice must keep it, while a completed run sets
  // GLOBALREQUEST to 0.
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
  EXPECT_EQ(h.err.str(), "");
  EXPECT_TRUE(tmp_is_empty());
  h.host.reset();
  EXPECT_EQ(settings_count("RPT:Logo"), 0);  // the logo setting was not read
}

TEST_F(Lifecycle, NoQualifyingEmployeeTellsTheUserAndRestoresThePrinter) {
  HostFixture h(db, dir, [](HostConfig& c) { c.printer = "Oficina"; });
  run_koru2();
  // No employee was inserted. The answer is 2, as for a cancelled device, so the message is what
  // tells the two endings apart.
  EXPECT_EQ(h->GLOBALRESPONSE, 2);
  ASSERT_EQ(h->messages().size(), 1u);
  EXPECT_EQ(h->messages()[0], "Atencion : No se imprimieron CARTAS DE VACACIONES ");
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_FALSE(current_printer().get().print_to_file);
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
}

TEST_F(Lifecycle, CompletedRunAnswersOneAndReleasesItsPages) {
  add_employee();
  HostFixture h(db, dir, [&](HostConfig& c) {
    c.printer = "Oficina";
    c.device.destination = "MetaFile";
    c.device.output = dir.file("carta");
  });
  h->GLOBALREQUEST = 7;
  h->glo.TIPO_NOM = "Q";
  h->glo.CLASE_NOM = "01";
  run_koru2();
  EXPECT_EQ(h->GLOBALRESPONSE, 1) << h.err.str();
  EXPECT_EQ(h->GLOBALREQUEST, 0);
  EXPECT_EQ(current_printer().device(), "Oficina");
  EXPECT_TRUE(tmp_is_empty());
  h.host.reset();
  // The test inserts no such setting, so the one row comes from the run; the cancelled run leaves
  // none.
  EXPECT_EQ(settings_count("RPT:Logo"), 1);
}

TEST_F(Lifecycle, TwoRunsInARowOnOneThreadBehaveAlike) {
  add_employee();
  HostFixture h(db, dir, [&](HostConfig& c) {
    c.device.destination = "MetaFile";
    c.device.output = dir.file("carta");
  });
  h->glo.TIPO_NOM = "Q";
  h->glo.CLASE_NOM = "01";
  run_koru2();
  // Both outputs are read into memory now because the second run uses the same file names.
  const std::string first_page = test::read_file(dir.file("carta001.wmf"));
  const std::string first_index = test::read_file(dir.file("carta.wsy"));
  const Byte first = h->GLOBALRESPONSE;
  // With the first page left in place, a second run that wrote no page would still pass the
  // comparison below.
  std::filesystem::remove(dir.file("carta001.wmf"));
  run_koru2();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(h->GLOBALRESPONSE, first);
  // Two empty pages would compare equal, so the first must hold something.
  EXPECT_FALSE(first_page.empty());
  EXPECT_EQ(test::read_file(dir.file("carta001.wmf")), first_page);
  EXPECT_EQ(test::read_file(dir.file("carta.wsy")), first_index);
}

}  // namespace
}  // namespace koru2
