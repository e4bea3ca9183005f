// One run made in parts: with --jobs 2, 3 and 8 a run writes exactly what it writes with
// --jobs 1 (the print file, the exported pages and their index, the trace), says what it says
// once once, and ends as it ends, on SQLite and on PostgreSQL: a demo database, one whose
// letters take over the company data of the letter before, a refused statement, a run
// cancelled half-way and a server lost in the middle of the run.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <koru2/letters.h>

#include "apphost/data_layer.h"
#include "apphost/database_copy.h"
#include "apphost/demo_data.h"
#include "apphost/layer_fixture.h"
#include "common/files.h"
#include "common/temp_dir.h"
#include "apphost/fault_support.h"

namespace koru2::test {
namespace {

enum class Data {
  Demo,     // the demo database
  Carried,  // a division without company data: its letters show the letter before's
  Lost,     // the server ends the session at one employee's settlement rows (server only)
};

struct Case {
  const char* name;
  Layer layer;
  Data data;
  const char* destination = "Disco";
  const char* filter = "";
  StopAnswer on_sql_error = StopAnswer::EndApplication;
  bool cancel_half_way = false;
};

const Case kCases[] = {
    {"DemoPdf", Layer::SQLite, Data::Demo},
    {"DemoMetaFile", Layer::SQLite, Data::Demo, "MetaFile"},
    {"CarriedPdf", Layer::SQLite, Data::Carried},
    {"CarriedMetaFile", Layer::SQLite, Data::Carried, "MetaFile"},
    {"FilteredToFew", Layer::SQLite, Data::Demo, "Disco", "EMP.EMPLEADO IN (SELECT min(EMPLEADO) FROM EMP)"},
    {"NobodyQualifies", Layer::SQLite, Data::Demo, "Disco", "1 = 0"},
    {"RefusedGoingOn", Layer::SQLite, Data::Demo, "Disco", "NO_SUCH_COLUMN = 1", StopAnswer::Continue},
    {"RefusedEnding", Layer::SQLite, Data::Demo, "MetaFile", "NO_SUCH_COLUMN = 1"},
    {"CancelledHalfWay", Layer::SQLite, Data::Demo, "MetaFile", "", StopAnswer::EndApplication, true},
    {"ServerDemoPdf", Layer::PostgreSQL, Data::Demo},
    {"ServerCarriedMetaFile", Layer::PostgreSQL, Data::Carried, "MetaFile"},
    {"ServerRefused", Layer::PostgreSQL, Data::Demo, "Disco", "NO_SUCH_COLUMN = 1", StopAnswer::Continue},
    {"ServerCancelledHalfWay", Layer::PostgreSQL, Data::Demo, "Disco", "", StopAnswer::EndApplication, true},
    {"ServerLostMidRun", Layer::PostgreSQL, Data::Lost, "MetaFile"},
};

// What a run left: how it ended, what it said, and the files of its output folder and trace.
struct Outcome {
  int exit_status = 0;
  int letters = 0, pages = 0;
  std::vector<std::string> messages;
  std::size_t failures = 0;
  std::map<std::string, std::string> files;
  std::string trace;
  int employee_statements = 0;  // in the statement log
};

class Jobs : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (GetParam().layer == Layer::PostgreSQL) KORU2_NEEDS_SERVER();
    db_ = make_database();
    temp_ = dir_.file("tmp");
    std::filesystem::create_directory(temp_);
  }

  // The demo (40 employees), the trace on; the case's changes; on the server, copied there.
  std::string make_database() {
    const Case& c = GetParam();
    DemoOptions options;
    options.employees = 40;
    options.seed = 7;
    options.assets_dir = KORU2_SOURCE_DIR "/assets";
    options.logo_folder = options.assets_dir;
    const std::string file = dir_.file("demo.db");
    std::string error;
    EXPECT_TRUE(make_demo_database(file, options, error)) << error;
    std::vector<std::string> changes = {
        "DELETE FROM VSV WHERE CLAVE = 'KORU:Debug'",
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('KORU:Debug', '1', 'Visualizar', 'Numerica')"};
    if (c.data == Data::Carried) {
      changes.push_back("DELETE FROM DTS WHERE TABLA = 'CIAS' AND CODIGO = (SELECT min(CODIGO) FROM DTS WHERE TABLA = 'CIAS')");
    }
    auto layer = DataLayer::open(file, false, error);
    EXPECT_TRUE(layer) << error;
    for (const std::string& sql : changes) {
      EXPECT_TRUE(layer->begin_write(error)) << error;
      auto q = layer->prepare(sql);
      EXPECT_NE(q->step(), Step::Error) << sql << ": " << q->error_text();
      q.reset();
      EXPECT_TRUE(layer->commit_write(error)) << error;
    }
    if (c.layer == Layer::SQLite) return file;

    const std::string name = PgServer::get().create_database();
    const std::string uri = PgServer::get().uri(name);
    EXPECT_TRUE(create_schema(uri, error)) << error;
    auto server = DataLayer::open(uri, false, error);
    EXPECT_TRUE(server) << error;
    EXPECT_TRUE(server->begin_write(error)) << error;
    EXPECT_TRUE(copy_database(*layer, *server, error)) << error;
    EXPECT_TRUE(server->commit_write(error)) << error;
    if (c.data != Data::Lost) return uri;
    // Row security holds for a role that does not own the table: the reader's session ends
    // when it reads the settlement rows of the employee in the middle.
    const std::string reader = reader_role(name, "reader-secret");
    PgServer::get().exec(name, R"(
CREATE FUNCTION koru2_session_ends(e text) RETURNS boolean LANGUAGE plpgsql AS $body$
BEGIN
  IF e = (SELECT EMPLEADO FROM (SELECT DISTINCT EMPLEADO FROM MLQ) AS m ORDER BY EMPLEADO
          OFFSET (SELECT count(DISTINCT EMPLEADO) FROM MLQ) / 2 LIMIT 1) THEN
    PERFORM pg_terminate_backend(pg_backend_pid());
    PERFORM pg_sleep(5);
  END IF;
  RETURN true;
END $body$;
ALTER TABLE MLQ ENABLE ROW LEVEL SECURITY;
CREATE POLICY koru2_lost ON MLQ FOR SELECT USING (koru2_session_ends(EMPLEADO)))");
    return reader;
  }

  Outcome run(int jobs, bool cancel_half_way) {
    const Case& c = GetParam();
    // One folder for every run: the index names the pages by the prefix's path.
    const std::string out = dir_.file("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    LetterOptions o;
    o.db = db_;
    o.payroll_type = "Q";
    o.payroll_class = "01";
    o.year = "2024";
    o.month = "07";
    o.period = "1";
    o.company_table = "CIAS";
    o.date = "2024-07-12";
    o.criteria = {"Area", "Departamento"};
    o.filter = c.filter;
    o.destination = c.destination;
    const bool metafile = std::string(c.destination) == "MetaFile";
    o.output = out + (metafile ? "/carta" : "/cartas.pdf");
    o.preview = metafile ? PreviewAnswer::Close : PreviewAnswer::Print;  // MetaFile: no printer
    o.on_sql_error = c.on_sql_error;
    o.trace = out + "/trace.txt";
    o.sql_log = out + "/sql.txt";
    o.jobs = jobs;
    std::atomic<bool> cancel{false};
    o.cancel = &cancel;
    if (cancel_half_way) {
      o.progress = [&cancel](const LetterProgress& p) {
        if (p.stage == LetterProgress::Stage::Letters && p.percent >= 50) cancel.store(true);
      };
    }
    std::ostringstream err;
    o.err = &err;
    const EnvScope tmpdir("TMPDIR", temp_);
    const LetterResult r = run_letters(o);
    Outcome got;
    got.exit_status = r.exit_status;
    got.letters = r.letters;
    got.pages = r.pages;
    got.messages = r.messages;
    got.failures = r.failures.size();
    got.trace = read_file(o.trace);
    const std::string log = read_file(o.sql_log);
    for (std::size_t at = 0; (at = log.find("EMP\t", at)) != std::string::npos; ++at) ++got.employee_statements;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      if (name != "trace.txt" && name != "sql.txt") got.files[name] = read_file(e.path().string());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp_)) << c.name << " --jobs " << jobs << ": a page folder is left";
    return got;
  }

  TempDir dir_;
  std::string db_;
  std::string temp_;
};

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

TEST_P(Jobs, EveryNumberOfPartsWritesWhatOneRunWrites) {
  const Case& c = GetParam();
  const Outcome one = run(1, c.cancel_half_way);
  if (c.data == Data::Lost) {
    EXPECT_EQ(one.exit_status, 1);
  } else if (c.cancel_half_way) {
    EXPECT_EQ(one.exit_status, 3);
  }
  if (std::string(c.filter).empty() && !c.cancel_half_way && c.data != Data::Lost) {
    EXPECT_GT(one.letters, 20);
    EXPECT_NE(one.trace, "");
  }
  // A run cut short writes no print file and leaves no export; its trace holds the lines of
  // the letters it got to, in the order of the whole run's.
  const std::string whole_trace = c.cancel_half_way || c.data == Data::Lost ? run(1, false).trace : one.trace;
  for (const int jobs : {2, 3, 8}) {
    SCOPED_TRACE(std::string(c.name) + " --jobs " + std::to_string(jobs));
    const Outcome parts = run(jobs, c.cancel_half_way);
    EXPECT_EQ(parts.exit_status, one.exit_status);
    EXPECT_EQ(parts.messages, one.messages);
    EXPECT_EQ(parts.failures, one.failures);
    EXPECT_EQ(names_of(parts.files), names_of(one.files));
    for (const auto& [name, bytes] : one.files) {
      const auto it = parts.files.find(name);
      EXPECT_TRUE(it != parts.files.end() && it->second == bytes) << name << " differs";
    }
    if (c.cancel_half_way || c.data == Data::Lost) {
      EXPECT_TRUE(parts.files.empty()) << parts.files.size() << " files";
      EXPECT_EQ(whole_trace.compare(0, parts.trace.size(), parts.trace), 0) << "not the first lines of the whole trace";
    } else {
      EXPECT_EQ(parts.letters, one.letters);
      EXPECT_EQ(parts.pages, one.pages);
      EXPECT_TRUE(parts.trace == one.trace) << "the traces differ";
      // Each part hands the employee statement: the run was made in parts indeed.
      if (std::string(c.filter).empty()) {
        EXPECT_EQ(parts.employee_statements, jobs);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Jobs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace koru2::test
