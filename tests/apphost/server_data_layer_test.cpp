// What only the PostgreSQL data layer has: the server's own words and SQLSTATE on a refusal,
// one consistent view while others write, connection URIs that keep their password out of
// every message, and a server database without the schema.
#include <gtest/gtest.h>

#include <stdexcept>

#include <fstream>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "host/host.h"

namespace koru2 {
namespace {

using test::LayerHost;
using test::PgLayerDb;
using test::PgServer;
using test::TempDir;

struct ServerLayer : ::testing::Test {
  void SetUp() override { KORU2_NEEDS_SERVER(); }
  TempDir dir;
};

TEST_F(ServerLayer, ARefusalCarriesTheServersTextAndItsSqlstate) {
  PgLayerDb db;
  LayerHost h(db.db(), dir);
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
  LayerHost h(db.db(), dir);
  HostFile& emp = h->file(FileId::EMP);
  ASSERT_EQ(emp.statement("SELECT * FROM EMP WHERE CAST(AREA AS integer) > 0"), 0) << emp.error_text();
  try {
    emp.next();
    ADD_FAILURE() << "the failed read passed for the end of the rows";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("invalid input syntax for type integer"), std::string::npos) << e.what();
  }
  ASSERT_EQ(emp.statement("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.error_text();  // the view goes on
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");
}

TEST_F(ServerLayer, TheRunSeesOneViewWhileClerksWrite) {
  PgLayerDb db;
  db.exec("INSERT INTO EMP (EMPLEADO) VALUES ('1'), ('2');"
          "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('100', 'Sueldo')");
  LayerHost h(db.db(), dir);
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
  EXPECT_NE(error.find("dbname=no_such_database"), std::string::npos) << error;
  EXPECT_EQ(error.find(password), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  config.db = "postgresql://koru2:wrong-secret@/" + db.name() + "?host=" + PgServer::get().socket_dir() +
              "&port=" + std::to_string(PgServer::get().port());
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong-secret"), std::string::npos) << error;

  LayerHost h(db.db(), dir, [&](HostConfig& c) { c.sql_log = dir.file("sql.log"); });
  HostFile& emp = h->file(FileId::EMP);
  EXPECT_NE(emp.statement("SELECT * FROM NADA"), 0);
  h->run_ends();
  const std::string log = test::read_file(dir.file("sql.log"));
  EXPECT_EQ(log, "EMP\tSELECT * FROM NADA\n");
  for (const std::string& text : {emp.error_text(), emp.file_error_text(), h.err.str(), h.out.str()}) {
    EXPECT_EQ(text.find(password), std::string::npos) << text;
  }
}

TEST_F(ServerLayer, AServerDatabaseWithoutTheSchemaSaysHowToMakeIt) {
  const std::string name = PgServer::get().create_database();
  HostConfig config;
  config.db = PgServer::get().uri(name);
  std::string error;
  EXPECT_EQ(AppHost::open(config, error), nullptr);
  EXPECT_NE(error.find("koru2 init"), std::string::npos) << error;
  EXPECT_EQ(error.find(PgServer::get().password()), std::string::npos) << error;
  ASSERT_TRUE(create_schema(config.db, error)) << error;
  EXPECT_FALSE(create_schema(config.db, error));
  EXPECT_NE(error.find("already holds the koru2 schema"), std::string::npos) << error;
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
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace koru2
