// Data that works against the run, on both databases: a user statement that never ends is
// stopped by the statement timeout or an interrupt and refused, like any statement the database
// does not take.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apphost/data_layer.h"
#include "apphost/layer_fixture.h"
#include "host/host.h"
#include "run/koru2.h"

namespace koru2 {
namespace {

using test::Layer;
using test::LayerHost;
using test::OnEachLayer;

using HostileData = OnEachLayer;

INSTANTIATE_TEST_SUITE_P(Layers, HostileData, ::testing::Values(Layer::SQLite, Layer::PostgreSQL), test::layer_name);

// A filter that never ends, in each database's words: an endless recursion on SQLite, a sleep
// of an hour on the server.
std::string endless_filter(bool server) {
  return server ? "(SELECT 1 FROM pg_sleep(3600)) = 1"
                : "EMP.EMPLEADO IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                  "SELECT i FROM n WHERE i < 0)";
}

TEST_P(HostileData, AStatementPastTheTimeoutIsStoppedAndRefused) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  LayerHost h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 1; });
  HostFile& emp = h->file(FileId::EMP);
  EXPECT_NE(emp.statement("SELECT * FROM EMP WHERE " + endless_filter(on_server())), 0);
  EXPECT_NE(emp.error_text().find(on_server() ? "statement timeout" : "statement timeout of 1 s"), std::string::npos)
      << emp.error_text();
  EXPECT_NE(emp.file_error_text().find("EMP"), std::string::npos);
  EXPECT_NE(emp.next(), 0);
  // The run's view goes on: the next statement reads.
  ASSERT_EQ(emp.statement("SELECT * FROM EMP"), 0) << emp.error_text();
  ASSERT_EQ(emp.next(), 0);
  EXPECT_EQ(h->emp.EMPLEADO.view(), "1");
}

TEST_P(HostileData, AnInterruptStopsTheRunningStatementFromAnotherThread) {
  db().exec("INSERT INTO EMP (EMPLEADO) VALUES ('1')");
  LayerHost h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 0; });
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done.load()) {
      interrupt_statements();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  HostFile& emp = h->file(FileId::EMP);
  const int answer = emp.statement("SELECT * FROM EMP WHERE " + endless_filter(on_server()));
  done = true;
  interrupter.join();
  EXPECT_NE(answer, 0);
  EXPECT_FALSE(emp.error_text().empty());
}

TEST_P(HostileData, AnEndlessFilterEndsAtTheStopDialog) {
  db().exec("INSERT INTO EMP (EMPLEADO, ESTADO) VALUES ('1', '')");
  LayerHost h(db().db(), dir, [](HostConfig& c) { c.statement_timeout = 1; });
  h->glo.FILTRADO = endless_filter(on_server());
  run_koru2();
  EXPECT_TRUE(h->application_ended());
  ASSERT_FALSE(h->messages().empty());
  EXPECT_NE(h->messages().back().find("statement timeout"), std::string::npos) << h->messages().back();
  EXPECT_NE(h->messages().back().find(on_server() ? "pg_sleep" : "RECURSIVE"),
            std::string::npos);
}

}  // namespace
}  // namespace koru2
