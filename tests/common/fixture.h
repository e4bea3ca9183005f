#pragma once
// Test helpers: a temporary folder, a fresh SQLite database with the schema, and a reference
// host on it bound to the calling thread, with its console output captured.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "apphost/app_host.h"
#include "platform/date/day_number.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/temp_dir.h"

namespace koru2::test {

// A database file with the schema; rows are added with plain SQL (UTF-8).
struct TestDb {
  std::string path;
  explicit TestDb(const TempDir& dir, const std::string& name = "test.db") : path(dir.file(name)) {
    std::string error;
    if (!create_schema(path, error)) ADD_FAILURE() << error;
  }
  void exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
    sqlite3_free(msg);
    sqlite3_close(db);
  }
};

// The rows of a query on `db`, every column as text (UTF-8), read on a connection of its own.
inline std::vector<std::vector<std::string>> rows_of(const TestDb& db, const std::string& sql) {
  return rows_of(db.path, sql);
}

// A reference host on a database given by its --db value (a file, or a server's address), bound
// to this thread while the fixture lives. The default device is "Disco" into out.pdf in the
// temporary folder, preview answer "close", a fixed date, and a lock of another connection
// waited for 100 ms (a run meets none unless the test makes it).
struct HostFixture {
  std::ostringstream err, out;
  std::istringstream in;
  HostConfig config;
  std::unique_ptr<AppHost> host;

  HostFixture(const std::string& db, const TempDir& dir,
              const std::function<void(HostConfig&)>& tweak = {}) {
    config.db = db;
    config.device.output = dir.file("out.pdf");
    config.preview = PreviewAnswer::Close;
    config.trace_file = dir.file("trace.txt");
    config.today = day_number(3, 5, 2024);
    config.busy_timeout = 100;
    config.err = &err;
    config.out = &out;
    config.in = &in;
    if (tweak) tweak(config);
    std::string error;
    host = AppHost::open(config, error);
    if (!host) ADD_FAILURE() << error;
    bind_host(host.get());
  }
  HostFixture(const TestDb& db, const TempDir& dir, const std::function<void(HostConfig&)>& tweak = {})
      : HostFixture(db.path, dir, tweak) {}
  ~HostFixture() { bind_host(nullptr); }
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;
  AppHost& operator*() { return *host; }
  AppHost* operator->() { return host.get(); }
};

}  // namespace koru2::test
