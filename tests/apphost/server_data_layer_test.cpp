// What only the PostgreSQL data layer has: the server's own words and SQLSTATE on a refusal,
// one consistent view while others write, connection URIs that keep their password out of
// every message, and a server database without the schema.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <fstream>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "common/matchers.h"
#include "common/silent_port.h"
#include "host/host.h"

namespace koru2 {
namespace {

using test::HostFixture;
using test::PgLayerDb;
using test::PgServer;
using test::TempDir;

struct ServerLayer : ::testing::Test {
  void SetUp() override { KORU2_NEEDS_SERVER(); }
  TempDir dir;
};

TEST_F(ServerLayer, ARefusalCarriesTheServersTextAndItsSqlstate) {
  PgLayerDb db;
  HostFixture h(db.db(), dir);
  struct Case { const char* sql; const char* error; const char* file_error; } cases[] = {
      {"SELECT * FROM NADA", "relation \"nada\" does not exist", "(EMP: SQLSTATE 42P01)"},
      {"SELECT NOPE FROM EMP", "column \"nope\" does not exist", "(EMP: SQLSTATE 42703)"},
      {"SELECT * FROM EMP; SELECT * FROM EMP", "cannot insert multiple commands into a prepared statement",
       "(EMP: SQLSTATE 42601)"},
      {"SELECT * FROM EMP FOR UPDATE", "cannot execute SELECT FOR UPDATE in a read-only transaction",
       "(EMP: SQLSTATE 25006)"},
  };
  for (const auto& c : cases) {
    HostFile& emp = h->file(FileId::EMP);
    EXPECT_NE(emp.statement(c.sql), 0) << c.sql;
    EXPECT_EQ(emp.error_text(), c.error) << c.sql;
    EXPECT_EQ(emp.file_error_text(), c.file_error) << c.sql;
  }
}

// A read the server refuses is not the end of the rows: it ends the run with the server's words.
TEST_F(ServerLayer, AFailureWhileReadingEndsTheRunWithTheServersWords) {
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO, AREA) VALUES ('1', '10'), ('2', 'x')");
  HostFixture h(db.db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE CAST(AREA AS integer) > 0"), 0) << emp.error_text();
  try {
    emp.next();
    ADD_FAILURE() << "the failed read passed for the end of the rows";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("invalid input syntax for type integer"));
  }
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.error_text();  // the view goes on
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");
}

// Refused statements between the reads of others leave those reads, the statements after them
// and the run's view as they were: the employee statement read in batches across them, another
// statement half read when one is refused, and statements whose cursors wait to be closed.
TEST_F(ServerLayer, ARefusedStatementLeavesTheOtherReadsAndTheView) {
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO) SELECT lpad(g::text, 5, '0') FROM generate_series(1, 2500) g;"
          "INSERT INTO VAC (EMPLEADO, ANO, CNS) SELECT '00001', 2000 + g / 100, g FROM generate_series(1, 1500) g");
  HostFixture h(db.db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  HostFile& vac = h->file(FileId::VAC);
  HostFile& mlq = h->file(FileId::MLQ);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.error_text();
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('99999'); DELETE FROM VAC WHERE CNS > 10");  // not in the view
  int employees = 0;
  while (emp.next() == 0) {
    ++employees;
    EXPECT_EQ(h->emp.EMPLEADO.view(), fmt::format("{:05}", employees));
    switch (employees % 250) {
      case 1:  // refused with no other statement open but the employees'
        EXPECT_EQ(mlq.statement("SELECT * FROM NADA"), 90);
        break;
      case 2: {  // refused while another is half read, which then reads to its end
        ASSERT_EQ(vac.statement("SELECT * FROM VAC ORDER BY CNS"), 0) << vac.error_text();
        ASSERT_EQ(vac.next(), 0);
        EXPECT_EQ(mlq.statement("SELECT NOPE FROM MLQ"), 90);
        int rows = 1;
        while (vac.next() == 0) ++rows;
        EXPECT_EQ(rows, 1500);
        break;
      }
      case 3:  // read to its end (its cursor waits to be closed), then one refused
        ASSERT_EQ(vac.statement("SELECT * FROM VAC WHERE CNS = 7"), 0) << vac.error_text();
        EXPECT_EQ(vac.next(), 0);
        EXPECT_NE(vac.next(), 0);
        EXPECT_EQ(mlq.statement("SELECT * FROM MLQ FOR UPDATE"), 90);
        ASSERT_EQ(vac.statement("SELECT * FROM VAC WHERE CNS = 1400"), 0) << vac.error_text();
        EXPECT_EQ(vac.next(), 0);
        EXPECT_EQ(h->vac.CNS, 1400);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(employees, 2500);
  EXPECT_EQ(h.err.str(), "");
}

TEST_F(ServerLayer, TheRunSeesOneViewWhileClerksWrite) {
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1'), ('2');"
          "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('100', 'Sueldo')");
  HostFixture h(db.db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  auto employees = [&] {
    std::string seen;
    EXPECT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.error_text();
    while (emp.next() == 0) seen += h->emp.EMPLEADO.str();
    return seen;
  };
  auto concept_text = [&] {
    h->cpt.clear();
    h->cpt.CONCEPTO = "100";
    return h->file(FileId::CPT).fetch() == 0 ? h->cpt.DESCRIPCION.str() : std::string("(none)");
  };
  EXPECT_EQ(employees(), "12");
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('3'); UPDATE CPT SET DESCRIPCION = 'Salario'");
  EXPECT_EQ(employees(), "12");
  EXPECT_EQ(concept_text(), "Sueldo");
  h->run_ends();
  EXPECT_EQ(employees(), "123");
  EXPECT_EQ(concept_text(), "Salario");
}

TEST_F(ServerLayer, NoMessageShowsThePassword) {
  PgLayerDb db;
  const std::string password = PgServer::get().password();
  std::string error;
  HostConfig config;
  config.db = PgServer::get().uri("no_such_database");
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("dbname=no_such_database"));
  EXPECT_THAT(error, Not(HasSubstr(password)));
  EXPECT_THAT(error, Not(HasSubstr("\n")));

  config.db = "postgresql://koru2:wrong-secret@/" + db.name() + "?host=" + PgServer::get().socket_dir() +
              "&port=" + std::to_string(PgServer::get().port());
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("password authentication failed"));
  EXPECT_THAT(error, Not(HasSubstr("wrong-secret")));

  HostFixture h(db.db(), dir, [&](HostConfig& c) { c.sql_log = dir.file("sql.log"); });
  HostFile& emp = h->file(FileId::EMP);
  EXPECT_NE(emp.statement("SELECT * FROM NADA"), 0);
  h->run_ends();
  const std::string log = test::read_file(dir.file("sql.log"));
  EXPECT_EQ(log, "EMP\tSELECT * FROM NADA\n");
  for (const std::string& text : {emp.error_text(), emp.file_error_text(), h.err.str(), h.out.str()}) {
    EXPECT_THAT(text, Not(HasSubstr(password)));
  }
}

// A password that is a common piece of text ("on") leaves every message as libpq and the server
// wrote it: the database is described by its parts, and nothing is searched and replaced.
TEST_F(ServerLayer, APasswordFoundInOrdinaryWordsLeavesMessagesWhole) {
  PgLayerDb db;
  const std::string uri = test::reader_role(db.name(), "on");
  const std::string server = "host=" + PgServer::get().socket_dir() + " port=" + std::to_string(PgServer::get().port());
  const std::string elsewhere = "postgresql://koru2_reader_" + db.name() + ":on@/" + db.name() + "?host=" +
                                PgServer::get().socket_dir() + "&port=" + std::to_string(PgServer::get().port() + 1);
  struct Case { std::string db, says; } cases[] = {
      {uri.substr(0, uri.find('?')) + "_none" + uri.substr(uri.find('?')), "database \"" + db.name() + "_none\" does not exist"},
      {elsewhere, "accepting connections on that socket"},
      {"postgresql://ana:on@[::1", "(an unreadable PostgreSQL URI)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DataLayer::open(c.db, false, error), nullptr) << c.db;
    EXPECT_THAT(error, HasSubstr(c.says));
    EXPECT_THAT(error, Not(HasSubstr("****")));
    EXPECT_THAT(error, Not(HasSubstr(c.db)));
    EXPECT_THAT(error, Not(HasSubstr(":on@")));
    EXPECT_THAT(error, Not(HasSubstr("\n")));
  }
  HostFixture h(uri, dir);
  EXPECT_EQ(h->file(FileId::EMP).statement("SELECT * FROM NADA"), 90);
  EXPECT_EQ(h->file(FileId::EMP).error_text(), "relation \"nada\" does not exist");
  auto layer = [&] {
    std::string error;
    auto opened = DataLayer::open(uri, false, error);
    EXPECT_NE(opened, nullptr) << error;
    return opened;
  }();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->name(), server + " dbname=" + db.name() + " user=koru2_reader_" + db.name());
}

// A role without INSERT on VSV still reads: a setting met for the first time is not stored,
// and one line says so when the run ends.
TEST_F(ServerLayer, ARoleThatCannotStoreSettingsSaysSoInOneLine) {
  PgLayerDb db;
  const std::string uri = test::reader_role(db.name(), "reader-secret");
  db.exec("REVOKE INSERT ON VSV FROM koru2_reader_" + db.name());
  HostFixture h(uri, dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP"), 0) << emp.error_text();
  EXPECT_EQ(h->LEERVSV("KORU2:NuevaClave", 0, "Nueva", "Texto", "x"), "x");
  h->run_ends();
  const std::string err = h.err.str();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_THAT(err, HasSubstr("KORU2:NuevaClave"));
  EXPECT_THAT(err, HasSubstr("permission denied"));
}

// A session the server ends in the middle of a run is a failure of the database: the next
// statement ends the run with one line, instead of passing for a refused statement.
TEST_F(ServerLayer, ALostConnectionEndsTheRunInsteadOfRefusingTheStatement) {
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1'), ('2')");
  HostFixture h(db.db(), dir, [&](HostConfig& c) { c.sql_log = dir.file("sql.log"); });
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.error_text();
  ASSERT_EQ(emp.next(), 0);
  h->LEERVSV("KORU2:NuevaClave", 0, "Nueva", "Texto", "x");  // stored when the run ends
  db.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
          "AND application_name = 'koru2'");
  for (FileId id : {FileId::VAC, FileId::MLQ}) {
    try {
      h->file(id).statement("SELECT * FROM VAC");
      ADD_FAILURE() << "a lost connection passed for a refused statement";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("connection lost"));
      EXPECT_THAT(e.what(), HasSubstr("dbname=" + db.name()));
    }
  }
  h->run_ends();
  EXPECT_EQ(h.err.str(), "");  // no second line about the settings
}

TEST_F(ServerLayer, AServerDatabaseWithoutTheSchemaSaysHowToMakeIt) {
  const std::string name = PgServer::get().create_database();
  HostConfig config;
  config.db = PgServer::get().uri(name);
  std::string error;
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_THAT(error, HasSubstr("koru2 init"));
  EXPECT_THAT(error, Not(HasSubstr(PgServer::get().password())));
  ASSERT_TRUE(create_schema(config.db, error)) << error;
  EXPECT_FALSE(create_schema(config.db, error));
  EXPECT_THAT(error, HasSubstr("already holds the koru2 schema"));
  EXPECT_NE(AppHost::open(config, error), nullptr) << error;
}

TEST(DescribeDatabase, ShowsHostPortDatabaseAndUserOnly) {
  struct Case { const char* db; const char* shown; } cases[] = {
      {"postgresql://ana:s3cret@db.example:5433/nomina", "host=db.example port=5433 dbname=nomina user=ana"},
      {"postgres://ana@/nomina?host=/run/pg", "host=/run/pg dbname=nomina user=ana"},
      {"postgresql:///nomina?password=s3cret", "dbname=nomina"},
      {"postgresql://ana:s3cret@[::1", "(an unreadable PostgreSQL URI)"},
      {"data/nomina.db", "data/nomina.db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_database(c.db), c.shown) << c.db;
    EXPECT_FALSE(is_server_uri(c.db) && describe_database(c.db).find("s3cret") != std::string::npos) << c.db;
  }
  std::string error;
  EXPECT_EQ(DataLayer::open("postgresql://ana:s3cret@[::1", false, error), nullptr);
  EXPECT_THAT(error, Not(HasSubstr("s3cret")));
}

// A server that never answers: the connection is given up after its connect_timeout, with a
// line that says so (the wait itself is a poll a stop ends, which the signal tests show).
TEST(ServerConnection, AServerThatDoesNotAnswerIsGivenUpAfterTheTimeout) {
  const test::SilentPort silent;
  ASSERT_TRUE(silent.ready()) << "no port could be kept from answering";
  std::string error;
  const auto db = DataLayer::open(
      fmt::format("postgresql://ana:s3cret@127.0.0.1:{}/nomina?connect_timeout=2", silent.port()), false, error);
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(error, fmt::format("cannot open database host=127.0.0.1 port={} dbname=nomina user=ana: the server did not "
                               "answer within 2 s", silent.port()));
}

}  // namespace
}  // namespace koru2
