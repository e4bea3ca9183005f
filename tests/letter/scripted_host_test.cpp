// The tests' scripted host: a file answers the statements it was given rows for by their exact
// text, finds records by their key, and fails the test on a statement nobody gave it.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "common/scripted_host.h"
#include "common/temp_dir.h"

namespace koru2::test {
namespace {

TEST(ScriptedHost, AnswersAStatementByItsTextAndAStatementNotGivenFailsTheTest) {
  TempDir dir;
  ScriptedHost host(dir.path);
  host.answer(FileId::EMP, "SELECT * FROM EMP", {{{"EMPLEADO", "E2"}}, {{"EMPLEADO", "E1"}, {"APELLIDOS", "PE\xC3\x91" "A"}}});
  HostFile& emp = host.file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP"), 0);
  EXPECT_EQ(emp.count(), 2);
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(host.emp.EMPLEADO.str(), "E2");
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(host.emp.APELLIDOS.str(), "PE\xD1" "A");  // as the letter keeps text
  EXPECT_EQ(emp.next(), kEndOfRows);

  int answer = 0;
  EXPECT_NONFATAL_FAILURE(answer = emp.statement("SELECT * FROM EMP WHERE 1 = 0"),
                          "no rows were given for this statement on EMP: SELECT * FROM EMP WHERE 1 = 0");
  EXPECT_EQ(answer, kStatementRefused);
  EXPECT_EQ(emp.next(), kEndOfRows);
  EXPECT_EQ(host.statements(FileId::EMP),
            (std::vector<std::string>{"SELECT * FROM EMP", "SELECT * FROM EMP WHERE 1 = 0"}));
}

TEST(ScriptedHost, FindsARecordByItsKeyIgnoringTrailingBlanks) {
  TempDir dir;
  ScriptedHost host(dir.path);
  host.add_record(FileId::VAC, {{"EMPLEADO", "E1"}, {"ANO", "2024"}, {"CNS", "2"}, {"DIAS_P", "15"}});
  host.vac.clear();
  host.vac.EMPLEADO = "E1  ";
  host.vac.ANO = 2024;
  host.vac.CNS = 2;
  ASSERT_EQ(host.file(FileId::VAC).fetch(), 0);
  EXPECT_EQ(host.vac.DIAS_P, 15);
  host.vac.clear();
  host.vac.EMPLEADO = "E1";
  host.vac.ANO = 2024;
  host.vac.CNS = 3;
  EXPECT_EQ(host.file(FileId::VAC).fetch(), kRecordNotFound);
  EXPECT_EQ(host.vac.CNS, 3);  // left as the caller set it
}

TEST(ScriptedHost, ARefusedStatementGivesItsWords) {
  TempDir dir;
  ScriptedHost host(dir.path);
  host.refuse(FileId::MLQ, "SELECT * FROM MLQ", "no such table: MLQ", "(MLQ)");
  HostFile& mlq = host.file(FileId::MLQ);
  EXPECT_EQ(mlq.statement("SELECT * FROM MLQ"), kStatementRefused);
  EXPECT_EQ(mlq.error_text(), "no such table: MLQ");
  EXPECT_EQ(mlq.file_error_text(), "(MLQ)");
}

}  // namespace
}  // namespace koru2::test
