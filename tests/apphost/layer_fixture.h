#pragma once
// Tests that run against both data layers: a fresh database with the schema on SQLite (a file
// in a temporary folder) or on the test program's private PostgreSQL server, plain SQL on it
// from a connection of the test's own; the reference host on it is HostFixture.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "apphost/app_host.h"
#include "common/fixture.h"
#include "common/pg_server.h"

namespace koru2::test {

enum class Layer { SQLite, PostgreSQL };

inline std::string layer_name(const ::testing::TestParamInfo<Layer>& info) {
  return info.param == Layer::SQLite ? "SQLite" : "PostgreSQL";
}

// A database with the schema, on one layer.
class LayerDb {
 public:
  virtual ~LayerDb() = default;
  const std::string& db() const { return db_; }  // the --db value
  virtual void exec(const std::string& sql) const = 0;

 protected:
  std::string db_;
};

class SqliteLayerDb final : public LayerDb {
 public:
  explicit SqliteLayerDb(const TempDir& dir) : file_(dir) { db_ = file_.path; }
  void exec(const std::string& sql) const override { file_.exec(sql); }

 private:
  TestDb file_;
};

class PgLayerDb final : public LayerDb {
 public:
  PgLayerDb() : name_(PgServer::get().create_database()) {
    db_ = PgServer::get().uri(name_);
    std::string error;
    if (!create_schema(db_, error)) ADD_FAILURE() << error;
  }
  void exec(const std::string& sql) const override { PgServer::get().exec(name_, sql); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A role of its own for database `dbname` with the rights a run needs: SELECT on the tables and
// INSERT on VSV, nothing else. Its --db value, with the password in it.
inline std::string reader_role(const std::string& dbname, const std::string& password) {
  const std::string role = "koru2_reader_" + dbname;
  PgServer::get().exec(dbname, "CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "';"
                               "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role + ";"
                               "GRANT INSERT ON VSV TO " + role);
  return "postgresql://" + role + ":" + password + "@/" + dbname + "?host=" + PgServer::get().socket_dir() +
         "&port=" + std::to_string(PgServer::get().port());
}

// Skips the test when the PostgreSQL server cannot run here.
#define KORU2_NEEDS_SERVER()                                                             \
  do {                                                                                   \
    if (!::koru2::test::PgServer::get().running())                                       \
      GTEST_SKIP() << "no PostgreSQL server: " << ::koru2::test::PgServer::get().why_not(); \
  } while (0)

inline std::unique_ptr<LayerDb> make_layer_db(Layer layer, const TempDir& dir) {
  if (layer == Layer::SQLite) return std::make_unique<SqliteLayerDb>(dir);
  return std::make_unique<PgLayerDb>();
}

// A test on each layer: `db` is a fresh database with the schema.
class OnEachLayer : public ::testing::TestWithParam<Layer> {
 protected:
  void SetUp() override {
    if (GetParam() == Layer::PostgreSQL) KORU2_NEEDS_SERVER();
    db_ = make_layer_db(GetParam(), dir);
  }
  bool on_server() const { return GetParam() == Layer::PostgreSQL; }
  const LayerDb& db() const { return *db_; }

  TempDir dir;

 private:
  std::unique_ptr<LayerDb> db_;
};

}  // namespace koru2::test
