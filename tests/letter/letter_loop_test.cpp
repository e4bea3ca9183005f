// The letter loop on a scripted host and the real report engine: the no-letter message, the
// letter date, the name, the cost centre, the company data of the division carried from letter
// to letter, and which bands each letter prints.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "letter_support.h"
#include "platform/date/day_number.h"
#include "run/koru2.h"

namespace koru2::test {
namespace {

using ::testing::Contains;

const std::string kNoLetters = "Atencion : No se imprimieron CARTAS DE VACACIONES ";

TEST(LetterLoop, NoEmployeeTellsTheUserAndEndsTheRun) {
  LetterRun f;
  f.open();
  EXPECT_FALSE(f.letters());
  EXPECT_EQ(f.app().messages(), std::vector<std::string>{kNoLetters});
  EXPECT_EQ(f.host().GLOBALRESPONSE, 2);
  EXPECT_EQ(f.run->rpt().pages_finished(), 0);
  EXPECT_TRUE(f.run->rpt().current_page().items.empty());  // no band was printed
}

TEST(LetterLoop, WholeRunWithoutQualifyingEmployeeAnswersCancelled) {
  LetterDb f;
  f.data.add(FileId::EMP, {{"EMPLEADO", "E1"}});  // no vacation record
  BoundHost h(f.data, f.dir);
  run_koru2();
  EXPECT_EQ(h->messages(), std::vector<std::string>{kNoLetters});
  EXPECT_EQ(h->GLOBALRESPONSE, 2);
  EXPECT_TRUE(h->recorded_printing().jobs.empty());
}

TEST(LetterLoop, LetterDateInWords) {
  struct Case {
    Date date;
    const char* month;
    const char* text;
  };
  const Case cases[] = {
      {day_number(5, 3, 2024), "Mayo", "Mayo3 de 2024"},
      {day_number(9, 30, 2024), "Septiembre", "Septiembre30 de 2024"},
      {day_number(1, 1, 2025), "Enero", "Enero1 de 2025"},
      {day_number(3, 5, 2024), "Marzo", "Marzo5 de 2024"},
      {day_number(12, 31, 1999), "Diciembre", "Diciembre31 de 1999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LetterRun f;
    insert(f.data, Employee{});
    f.open([&](ScriptedHost& host) { host.fixed_clock().day = c.date; });
    ASSERT_TRUE(f.letters());
    EXPECT_EQ(f.loc().MES_CARTA, ymd_of(c.date).month);
    EXPECT_EQ(f.loc().NOMBRE_MES.trimmed(), c.month);
    EXPECT_EQ(f.loc().FECHA.view(), c.text);
    ASSERT_EQ(f.pages().size(), 1u);
    EXPECT_TRUE(shows(f.pages()[0], c.text));
  }
}

TEST(LetterLoop, EmployeeName) {
  struct Case {
    const char* surnames;
    const char* names;
    std::string expected;
  };
  const Case cases[] = {
      {"PEREZ GOMEZ  ", "ANA MARIA ", "PEREZ GOMEZ ANA MARIA"},
      {"", "ANA", " ANA"},  // blank surnames: the name begins with one blank
      {"", "", " "},
      {"SURNAMES-OF-FORTY-CHARACTERS-XXXXXXXXXXX", "GIVEN-NAMES",
       "SURNAMES-OF-FORTY-CHARACTERS-XXXXXXXXXXX GIVEN-NAM"},  // cut to 50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    LetterRun f;
    Employee e;
    e.surnames = c.surnames;
    e.names = c.names;
    insert(f.data, e);
    f.open();
    ASSERT_TRUE(f.letters());
    EXPECT_EQ(f.loc().APENMB.view(), c.expected);
  }
}

// The host answers 1 when the description is in DTS, 2 when it looked in DTX.
TEST(LetterLoop, CostCentreDescriptionFromTheTableTheHostUsed) {
  struct Case {
    const char* code;
    Long origin;
    const char* description;
  };
  const Case cases[] = {
      {"CC1", 1, "Ventas Norte"},
      {"CC2", 2, "Bodega Central"},
      {"CC3", 2, ""},                                // in neither table
      {"CC4", 1, "Centro de costo de nombre muy l"},  // cut to 30
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    LetterRun f;
    insert_dts(f.data, "Ccosto", "CC1", "Ventas Norte");
    insert_dts(f.data, "Ccosto", "CC4", "Centro de costo de nombre muy largo");
    f.data.add(FileId::DTX, {{"ORIGEN", "EMP"}, {"TABLA", "Ccosto"}, {"CODIGO", "CC2"}, {"DESCRIPCION", "Bodega Central"}});
    f.data.add(FileId::DTX, {{"ORIGEN", "NOM"}, {"TABLA", "Ccosto"}, {"CODIGO", "CC3"}, {"DESCRIPCION", "Otro origen"}});
    Employee e;
    e.ccosto = c.code;
    insert(f.data, e);
    f.open();
    ASSERT_TRUE(f.letters());
    EXPECT_EQ(f.loc().ORIGEN_CC, c.origin);
    EXPECT_EQ(f.loc().CCOSTO.view(), std::string(c.description).substr(0, 30));
  }
}

// A copy of a demo logo in the test's folder.
std::string logo_file(const TempDir& dir, const char* name) {
  const std::string path = dir.file(name);
  std::filesystem::copy_file(std::string(KORU2_SOURCE_DIR) + "/assets/logo-norte.png", path);
  return path;
}

// The second employee's division has no company data: the second letter keeps the first's.
TEST(LetterLoop, DivisionDataCarriesOverToTheNextLetter) {
  LetterRun f;
  const std::string logo = logo_file(f.dir, "norte.png");
  insert_dts(f.data, "CIA", "D1", "Division uno", "Empresa Norte SA", "900.123.456", logo);
  Employee first;
  first.code = "E1";
  first.division = "D1";
  Employee second;
  second.code = "E2";
  second.division = "D2";
  insert(f.data, first);
  insert(f.data, second);
  koru2::Run& run = f.open();
  run.host.glo.TRCINDICECIA = "CIA  ";
  run.loc().EMPRESA = "Host SA";
  run.loc().NIT = "800";
  ASSERT_TRUE(f.letters());

  ASSERT_EQ(f.pages().size(), 2u);  // each letter begins a page
  for (const Page& page : f.pages()) {
    SCOPED_TRACE(page.number);
    EXPECT_TRUE(shows(page, "Empresa Norte SA"));
    EXPECT_TRUE(shows(page, "900.123.456"));
    EXPECT_FALSE(shows(page, "Host SA"));
    EXPECT_EQ(images(page), std::vector<std::string>{logo});
  }
  EXPECT_EQ(f.loc().EMPRESA.view(), "Empresa Norte SA");
  EXPECT_EQ(f.loc().NIT.view(), "900.123.456");
  EXPECT_EQ(f.loc().LOGO.view(), logo);
}

TEST(LetterLoop, DivisionDataReplacesOnlyWithNonBlankValues) {
  LetterRun f;
  const std::string logo = logo_file(f.dir, "norte.png");
  insert_dts(f.data, "CIA", "D1", "", "Empresa Norte SA", "900.1", logo);
  insert_dts(f.data, "CIA", "D2", "", "", "900.2", f.dir.file("missing.png"));
  insert_dts(f.data, "CIA", "D3", "", "Empresa Tres", "", "");
  const char* divisions[] = {"D1", "D2", "D3"};
  for (int i = 0; i < 3; ++i) {
    Employee e;
    e.code = "E" + std::to_string(i + 1);
    e.division = divisions[i];
    insert(f.data, e);
  }
  koru2::Run& run = f.open();
  run.host.glo.TRCINDICECIA = "CIA";
  ASSERT_TRUE(f.letters());
  ASSERT_EQ(f.pages().size(), 3u);
  struct Expected {
    const char* company;
    const char* tax_id;
  };
  const Expected expected[] = {{"Empresa Norte SA", "900.1"}, {"Empresa Norte SA", "900.2"}, {"Empresa Tres", "900.2"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(shows(f.pages()[i], expected[i].company));
    EXPECT_TRUE(shows(f.pages()[i], expected[i].tax_id));
    // A logo path naming no file leaves the image as it was.
    EXPECT_EQ(images(f.pages()[i]), std::vector<std::string>{logo});
  }
  EXPECT_EQ(f.loc().LOGO.view(), f.dir.file("missing.png"));
}

TEST(LetterLoop, NoCompanyTableKeepsTheRunsCompanyData) {
  LetterRun f;
  insert_dts(f.data, "CIA", "D1", "", "Empresa Norte SA", "900.1", "");
  Employee e;
  e.division = "D1";
  insert(f.data, e);
  koru2::Run& run = f.open();
  run.loc().EMPRESA = "Host SA";  // GLO:TRCINDICECIA stays blank
  ASSERT_TRUE(f.letters());
  ASSERT_EQ(f.pages().size(), 1u);
  EXPECT_TRUE(shows(f.pages()[0], "Host SA"));
  EXPECT_TRUE(images(f.pages()[0]).empty());
}

// A letter without concept lines has the header and body only: no totals band, and the filter
// description is not rebuilt. One with a line ends with the totals band and its description.
TEST(LetterLoop, TotalsBandOnlyAfterConceptLines) {
  LetterRun f;
  insert_dts(f.data, "Area", "V", "VENTAS");
  insert_dts(f.data, "Area", "B", "BODEGA");
  Employee without;
  without.code = "E1";
  without.area = "B";
  Employee with;
  with.code = "E2";
  with.area = "V";
  insert(f.data, without);
  insert(f.data, with);
  insert_movement(f.data, "E2");
  koru2::Run& run = f.open();
  run.host.glo.DESCPMTO = "sin cambio";
  add_criterion(run.host, 1, "Area");
  ASSERT_TRUE(f.letters());
  ASSERT_EQ(f.pages().size(), 2u);
  EXPECT_FALSE(shows(f.pages()[0], "Recibi Conforme"));
  EXPECT_FALSE(shows(f.pages()[0], "Area :"));
  EXPECT_TRUE(shows(f.pages()[1], "Recibi Conforme"));
  EXPECT_TRUE(shows(f.pages()[1], "Area : VENTAS"));
  EXPECT_EQ(run.host.glo.DESCPMTO.view(), "Area : VENTAS");
  EXPECT_EQ(f.loc().NRO_LINEAS, 1);
}

TEST(LetterLoop, DescriptionFollowsEachLettersEmployee) {
  LetterRun f;
  insert_dts(f.data, "Area", "V", "VENTAS");
  insert_dts(f.data, "Area", "B", "BODEGA");
  const char* areas[] = {"V", "B"};
  for (int i = 0; i < 2; ++i) {
    Employee e;
    e.code = "E" + std::to_string(i + 1);
    e.area = areas[i];
    insert(f.data, e);
    insert_movement(f.data, e.code);
  }
  koru2::Run& run = f.open();
  add_criterion(run.host, 1, "Area");
  ASSERT_TRUE(f.letters());
  ASSERT_EQ(f.pages().size(), 2u);
  EXPECT_TRUE(shows(f.pages()[0], "Area : VENTAS"));
  EXPECT_TRUE(shows(f.pages()[1], "Area : BODEGA"));
}

// A whole run prints one letter per qualifying employee and answers completed; employees with
// a state or without a vacation record get none.
TEST(LetterLoop, WholeRunPrintsTheQualifyingEmployees) {
  LetterDb f;
  Employee a;
  a.code = "E1";
  Employee retired;
  retired.code = "E2";
  retired.estado = "R";
  insert(f.data, a);
  insert(f.data, retired);
  f.data.add(FileId::EMP, {{"EMPLEADO", "E3"}});
  BoundHost h(f.data, f.dir, [](ScriptedHost& host) { host.recorded_previews().answer = scripted::PreviewReply::Print; });
  run_koru2();
  EXPECT_EQ(h->GLOBALRESPONSE, 1);
  EXPECT_TRUE(h->messages().empty());
  EXPECT_THAT(h->statements(FileId::EMP), Contains("SELECT * FROM EMP WHERE EMP.ESTADO = '' ORDER BY EMP.EMPLEADO"));
  // The pages went to the print service, to be printed into the device's file.
  ASSERT_EQ(h->recorded_printing().jobs.size(), 1u);
  const scripted::Printing::Job& job = h->recorded_printing().jobs[0];
  EXPECT_TRUE(job.printer.print_to_file);
  EXPECT_EQ(job.printer.file_name, f.dir.file("out.pdf"));
  EXPECT_EQ(job.document.bookmarks.size(), 1u);  // E1's letter only
}

}  // namespace
}  // namespace koru2::test
