// The koru2 program on a PostgreSQL server: init and demo work there, the demo's letters are
// the same page pictures and trace, byte for byte, as from the demo file, and clerks running at
// the same time each get the letters they would get alone. The password reaches the program
// through PGPASSFILE and appears in none of its output.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "apphost/layer_fixture.h"
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2 {
namespace {

using e2e::Dir;
using e2e::export_run;
using e2e::files_of;
using e2e::Result;
using e2e::operator+;
using test::PgServer;

// The trace switch, in SQL both databases take.
constexpr const char* kTraceOn =
    "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('KORU:Debug', '1', 'Visualizar', 'Numerica') "
    "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = '1'";

std::string names(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += name + " ";
  return out;
}

// Starts a program in `dir` without waiting for it; its output into files named `name` in
// `logs`.
pid_t start(const std::vector<std::string>& argv, const Dir& dir, const Dir& logs, const std::string& name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logs.file(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, logs.file(name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    KORU2_NEEDS_SERVER();
    // The program finds the password the way a clerk's session would: never in the URI.
    ::setenv("PGPASSFILE", PgServer::get().passfile().c_str(), 1);
  }
  // A new database on the server: its name and its URI, without the password.
  struct ServerDb {
    std::string name, uri;
  };
  static ServerDb new_database() {
    const std::string name = PgServer::get().create_database();
    return {name, PgServer::get().uri(name, false)};
  }

  void expect_no_password(const Result& r) {
    EXPECT_THAT(r.out, Not(HasSubstr(PgServer::get().password())));
    EXPECT_THAT(r.err, Not(HasSubstr(PgServer::get().password())));
  }

  Dir dir;
};

TEST_F(ServerProgram, InitCreatesTheSchemaOnce) {
  const std::string db = new_database().uri;
  Result r = e2e::koru2({"init", "--db", db}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  r = e2e::koru2({"init", "--db", db}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("already holds the koru2 schema"));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = e2e::koru2({"demo", "--db", db}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("already holds the koru2 schema"));
}

TEST_F(ServerProgram, TheDemosLettersAreTheSameAsFromTheDemoFile) {
  const ServerDb db = new_database();
  const std::string& server = db.uri;
  const std::string file = dir.file("demo.db");
  ASSERT_EQ(e2e::koru2({"demo", "--db", file}, dir).status, 0);
  const Result demo = e2e::koru2({"demo", "--db", server}, dir);
  ASSERT_EQ(demo.status, 0) << demo.err;
  e2e::Db{file}.exec(kTraceOn);
  PgServer::get().exec(db.name, kTraceOn);
  Dir on_file_dir, on_server_dir;
  // The statement log too: the server reads rows ahead for the host's routines, never for
  // the statements the letter module hands over.
  const std::vector<std::string> logged{"--sql-log", "sql.log"};
  const Result on_file = e2e::run(export_run(file) + logged, on_file_dir);
  const Result on_server = e2e::run(export_run(server) + logged, on_server_dir);
  ASSERT_EQ(on_file.status, 0) << on_file.err;
  ASSERT_EQ(on_server.status, 0) << on_server.err;
  EXPECT_EQ(on_server.out, on_file.out);
  const auto expected = files_of(on_file_dir.path);
  const auto got = files_of(on_server_dir.path);
  ASSERT_TRUE(expected.contains("trace.txt") && expected.contains("carta.wsy") && expected.contains("sql.log"))
      << names(expected);
  ASSERT_GT(expected.size(), 3u);  // pages, the index and the trace
  EXPECT_EQ(names(got), names(expected));
  for (const auto& [name, bytes] : expected) {
    const auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
  expect_no_password(demo);
  expect_no_password(on_server);
}

TEST_F(ServerProgram, ClerksAtTheSameTimeGetTheLettersEachGetsAlone) {
  const ServerDb server = new_database();
  const std::string& db = server.uri;
  ASSERT_EQ(e2e::koru2({"demo", "--db", db, "--employees", "200"}, dir).status, 0);
  PgServer::get().exec(server.name, kTraceOn);
  const std::vector<std::string> filters = {"EMP.DIVISION = '01'", "EMP.DIVISION = '02'", "EMP.CLASE_C = '02'",
                                            "EMP.AREA IN ('ADM', 'PRO')"};
  std::vector<std::unique_ptr<Dir>> alone, together;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    alone.push_back(std::make_unique<Dir>());
    together.push_back(std::make_unique<Dir>());
  }
  auto err = [&](const std::string& name) { return e2e::read_file(dir.file(name + ".err")); };
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const std::string name = "alone" + std::to_string(i);
    ASSERT_EQ(finish(start(export_run(db, filters[i]), *alone[i], dir, name)), 0) << err(name);
  }
  std::vector<pid_t> clerks;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    clerks.push_back(start(export_run(db, filters[i]), *together[i], dir, "together" + std::to_string(i)));
  }
  for (std::size_t i = 0; i < clerks.size(); ++i) {
    EXPECT_EQ(finish(clerks[i]), 0) << err("together" + std::to_string(i));
  }
  std::set<std::string> traces;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const auto by_itself = files_of(alone[i]->path);
    const auto at_once = files_of(together[i]->path);
    ASSERT_TRUE(by_itself.contains("trace.txt") && by_itself.contains("carta.wsy")) << names(by_itself);
    EXPECT_EQ(names(at_once), names(by_itself)) << filters[i];
    EXPECT_TRUE(by_itself == at_once) << filters[i];
    traces.insert(by_itself.at("trace.txt"));
  }
  EXPECT_EQ(traces.size(), filters.size());  // four different selections
}

// One value of a query on a database of the test server, as text.
std::string value_of(const std::string& dbname, const std::string& sql) {
  PGconn* c = PQconnectdb(PgServer::get().uri(dbname).c_str());
  PGresult* r = PQexec(c, sql.c_str());
  const std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "(no value)";
  PQclear(r);
  PQfinish(c);
  return v;
}

// The run's role holds only SELECT and INSERT on VSV. Functions that write in spite of a READ
// ONLY transaction (large objects, notifications) leave nothing behind, because the run ends
// its transaction with ROLLBACK; a setting met for the first time is still stored, outside it.
TEST_F(ServerProgram, NothingAFilterWritesOutlivesTheRun) {
  const ServerDb db = new_database();
  ASSERT_EQ(e2e::koru2({"demo", "--db", db.uri, "--employees", "20"}, dir).status, 0);
  const std::string reader = test::reader_role(db.name, "reader-secret");
  PgServer::get().exec(db.name, "DELETE FROM VSV WHERE CLAVE = 'KORU2:CIUDAD'");
  PGconn* listener = PQconnectdb(PgServer::get().uri(db.name).c_str());
  PQclear(PQexec(listener, "LISTEN koru2_run"));
  Dir out;
  const Result r =
      e2e::run(export_run(reader, "lo_from_bytea(0, 'x') > 0 AND pg_notify('koru2_run', EMP.EMPLEADO)::text = ''"), out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(files_of(out.path).contains("carta.wsy")) << names(files_of(out.path));
  EXPECT_EQ(value_of(db.name, "SELECT count(*) FROM pg_largeobject_metadata"), "0");
  PQclear(PQexec(listener, "SELECT 1"));  // notifications committed by now have arrived
  PQconsumeInput(listener);
  PGnotify* note = PQnotifies(listener);
  EXPECT_EQ(note, nullptr) << "notification " << note->relname << " delivered";
  PQfreemem(note);
  PQfinish(listener);
  EXPECT_EQ(value_of(db.name, "SELECT count(*) FROM VSV WHERE CLAVE = 'KORU2:CIUDAD'"), "1");
  EXPECT_THAT(r.err, Not(HasSubstr("reader-secret")));
}

// The server ends the run's session after it has read part of the settlement rows (a policy
// on MLQ does it, as a stopped server would): the run ends with one line and exit 1, not at
// the stop dialog, and its page folder is gone.
TEST_F(ServerProgram, AServerLostMidRunEndsItWithOneLine) {
  const ServerDb db = new_database();
  ASSERT_EQ(e2e::koru2({"demo", "--db", db.uri, "--employees", "20"}, dir).status, 0);
  const std::string reader = test::reader_role(db.name, "reader-secret");
  PgServer::get().exec(db.name, R"(DO $$ BEGIN EXECUTE format($f$
CREATE FUNCTION koru2_session_ends() RETURNS boolean LANGUAGE plpgsql AS $body$
DECLARE seen int := coalesce(nullif(current_setting('koru2.seen', true), ''), '0')::int + 1;
BEGIN
  PERFORM set_config('koru2.seen', seen::text, false);
  IF seen > %s THEN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF;
  RETURN true;
END $body$ $f$, (SELECT count(*) FROM MLQ) / 2); END $$;
ALTER TABLE MLQ ENABLE ROW LEVEL SECURITY;
CREATE POLICY koru2_lost ON MLQ FOR SELECT USING (koru2_session_ends()))");
  Dir out, temp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", temp.path.c_str(), 1);
  // The policy counts the rows one session reads: the run is made in one part.
  const Result r = e2e::run(export_run(reader) + std::vector<std::string>{"--jobs", "1"}, out);
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(e2e::lines(r.err).size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("connection lost"));
  EXPECT_THAT(r.err, HasSubstr("dbname=" + db.name));
  EXPECT_THAT(r.out, Not(HasSubstr("stop dialog")));
  EXPECT_THAT(r.out, HasSubstr("no letters (the run failed)"));
  EXPECT_TRUE(std::filesystem::is_empty(temp.path)) << "the page folder is left";
  EXPECT_FALSE(files_of(out.path).contains("carta.wsy"));
}

// Whether the file holds at least `bytes` (the trace, written line by line as the letters are
// made; its pages are held in memory, out of sight).
bool holds(const std::string& file, std::uintmax_t bytes) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return !ec && size >= bytes;
}

// The server ends the run's session from another connection while the run has statements sent
// ahead whose answers it has not read yet: the run is held still (SIGSTOP) at a point of its
// trace (about half a KiB a letter), its session is ended, and the run goes on. Whatever
// arrived or did not, the run ends with one line naming the lost connection and exit 1; no
// letters are reported, no export is left and the page folder is gone.
TEST_F(ServerProgram, AServerGoneWithStatementsSentAheadEndsTheRunWithOneLine) {
  const ServerDb db = new_database();
  ASSERT_EQ(e2e::koru2({"demo", "--db", db.uri, "--employees", "1500"}, dir).status, 0);
  PgServer::get().exec(db.name, kTraceOn);  // the trace, which tells how far the run is
  const std::string reader = test::reader_role(db.name, "reader-secret");
  const std::string role = "koru2_reader_" + db.name;
  for (const int kib : {2, 10, 30, 75, 150, 300}) {
    SCOPED_TRACE(fmt::format("session ended at {} KiB of trace", kib));
    Dir out, temp, logs;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.path.c_str(), 1);
    // One session, whose pages are counted in one page folder: the run is made in one part.
    const pid_t run = start(export_run(reader) + std::vector<std::string>{"--jobs", "1"}, out, logs, "run");
    if (old) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ASSERT_GT(run, 0);
    bool caught = false;
    for (;;) {
      if (holds(out.file("trace.txt"), static_cast<std::uintmax_t>(kib) * 1024)) {
        caught = ::kill(run, SIGSTOP) == 0;
        break;
      }
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(run), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run)
        break;  // ended before that point
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(caught) << "the run ended before " << kib << " KiB of trace: " << e2e::read_file(logs.file("run.err"));
    PgServer::get().exec("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role + "'");
    // The session is gone, or it waits to send the held run its last answers and its end.
    const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role +
                                "' AND wait_event IS DISTINCT FROM 'ClientWrite'";
    for (int i = 0; i < 2000 && value_of("postgres", waiting) != "0"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(run, SIGCONT);
    const int status = finish(run);
    const std::string err = e2e::read_file(logs.file("run.err"));
    const std::string said = e2e::read_file(logs.file("run.out"));
    EXPECT_EQ(status, 1) << said << err;
    ASSERT_EQ(e2e::lines(err).size(), 1u) << err;
    EXPECT_THAT(err, StartsWith("koru2: database host="));
    EXPECT_THAT(err, HasSubstr(": connection lost: "));
    EXPECT_EQ(said, "koru2: no letters (the run failed)\n") << said;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path)) << "the page folder is left";
    for (const auto& [name, bytes] : files_of(out.path)) EXPECT_EQ(name, "trace.txt") << "left: " << name;
  }
}

// The server warns as the session starts (a database setting it cannot apply): the warning is
// a line of ours, said once, like every notice later in the session; nothing reaches standard
// error in libpq's own words.
TEST_F(ServerProgram, ANoticeAsTheSessionStartsIsALineOfOurs) {
  const ServerDb db = new_database();
  ASSERT_EQ(e2e::koru2({"demo", "--db", db.uri, "--employees", "5"}, dir).status, 0);
  PgServer::get().exec(db.name, "SET client_min_messages = warning; ALTER DATABASE " + db.name +
                                    " SET default_text_search_config = 'no_such_config'");
  for (const std::vector<std::string>& command :
       {export_run(db.uri), std::vector<std::string>{KORU2_BINARY, "settings", "--db", db.uri}}) {
    SCOPED_TRACE(command[1]);
    Dir out;
    const Result r = e2e::run(command, out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    int said = 0;
    for (const std::string& line : e2e::lines(r.err)) {
      EXPECT_THAT(line, StartsWith("koru2: "));
      if (e2e::contains(line, "WARNING: invalid value for parameter \"default_text_search_config\"")) ++said;
    }
    EXPECT_EQ(said, 1) << r.err;
  }
}

}  // namespace
}  // namespace koru2
