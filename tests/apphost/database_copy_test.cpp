// koru2 copy between SQLite files and the test program's PostgreSQL server: every value
// arrives as it was stored and the copy's letters are the source's, byte for byte; a target
// that holds rows is refused untouched, and a copy that fails half-way leaves its target as it
// was. The password reaches the program through PGPASSFILE, or in the URI, and shows nowhere.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <set>

#include "apphost/database_copy.h"
#include "apphost/layer_fixture.h"
#include "apphost/sql_data.h"
#include "common/matchers.h"
#include "e2e/e2e.h"

namespace koru2 {
namespace {

using e2e::Dir;
using e2e::Result;
using e2e::operator+;
using test::PgServer;

enum class Engine { SQLite, PostgreSQL };

// Values that must arrive whole: decimals to the last bit, texts with accents (and one
// character Windows-1252 lacks), a leap day, dates left unset.
constexpr const char* kSpecialValues =
    "INSERT INTO FAC (TIPO_SAL, FACTOR) VALUES ('Z1', 0.1), ('Z2', 1234567.89), ('Z3', -0.000123456789012345), "
    "('Z4', 16800000.0), ('Z5', 1e300);"
    "INSERT INTO DTX (ORIGEN, TABLA, CODIGO, DESCRIPCION) VALUES ('ZZ', 'ACENTOS', '1', 'Añoranza de Ñúñez: "
    "€ 100 — ü, ő');"
    "INSERT INTO VAC (EMPLEADO, ANO, CNS, F_SAL_P, DIAS_VAC) VALUES ('9999', 2024, 1, '2024-02-29', 15);"
    "INSERT INTO DNH (CLASE, FECHA) VALUES ('09', '1801-01-01');";

// The tests run the program on databases made here and then read both sides through the host's own
// data layer. That brings SQLite and PostgreSQL to one form, so a source and its copy can be
// compared whatever their engines.
class DatabaseCopy : public ::testing::Test {
 protected:
  // The URIs given to the program leave the password out, so this has to be set before the first
  // command that opens a server database.
  void SetUp() override { ::setenv("PGPASSFILE", PgServer::get().passfile().c_str(), 1); }

  // A new database of the engine for the program (a server URI without the password), with
  // the test's own access to it.
  struct Db {
    Engine engine;
    std::string db;      // the --db value
    std::string access;  // the value the test opens it with (the password in it)
    std::string name;    // the server database's name
  };
  Db new_db(Engine engine, const std::string& stem) {
    const std::string file = dir.file(fmt::format("{}{}.db", stem, ++serial));
    // An SQLite database is only named here, and the file does not exist until something writes
    // it. A server database exists at once, but is empty. The tests for new targets count on this
    // difference.
    if (engine == Engine::SQLite) return {engine, file, file, {}};
    const std::string name = PgServer::get().create_database();
    return {engine, PgServer::get().uri(name, false), PgServer::get().uri(name), name};
  }
  void exec(const Db& d, const std::string& sql) {
    if (d.engine == Engine::SQLite) {
      e2e::Db{d.db}.exec(sql);
    } else {
      PgServer::get().exec(d.name, sql);
    }
  }
  // The demo database with the special values.
  Db demo_source(Engine engine) {
    Db d = new_db(engine, "source");
    const Result r = e2e::koru2({"demo", "--db", d.db}, dir);
    // The ASSERT macros need a function that returns nothing, so a failed demo is only recorded
    // here and the test goes on.
    EXPECT_EQ(r.status, 0) << r.err;
    exec(d, kSpecialValues);
    return d;
  }

  // Every row of every table of the schema, each a line of its fields as the host reads
  // them: texts without the trailing blanks, numbers exactly (reals in hexadecimal), dates as
  // day numbers (no date: 0).
  static std::multiset<std::string> rows_of(const Db& d) {
    // The statements below give no order and two engines may return rows differently, so the rows
    // are compared as a set. It is a multiset so that a row copied twice is noticed.
    std::multiset<std::string> out;
    std::string error;
    auto layer = DataLayer::open(d.access, false, error);
    if (!layer) {
      // The caller gets an empty set, but the failure is already recorded, so two unreadable
      // databases cannot pass as equal.
      ADD_FAILURE() << error;
      return out;
    }
    for (const RecordDesc* t : schema_tables()) {
      auto q = layer->prepare(fmt::format("SELECT * FROM {}", t->label));
      EXPECT_TRUE(q->ok()) << q->error_text();
      while (q->ok() && q->step() == Step::Row) {
        std::string line(t->label);
        for (int c = 0; c < q->column_count(); ++c) {
          const FieldDesc* f = find_field(*t, q->column_name(c));
          // A column that the record does not know is left out of the line, because the host would
          // not read it either.
          if (f == nullptr) continue;
          line += fmt::format(" {}=", f->name);
          switch (f->type) {
            case FieldType::Cstring:
            case FieldType::String: {
              std::string text(q->column_text(c));
              while (!text.empty() && text.back() == ' ') text.pop_back();
              line += text;
              break;
            }
            case FieldType::Date: line += std::to_string(q->column_date(c)); break;
            // Hexadecimal shows every bit of the number, so two reals that differ only in the last
            // one give different lines.
            case FieldType::Real: line += fmt::format("{:a}", q->column_double(c)); break;
            default: line += std::to_string(q->column_int(c)); break;
          }
        }
        out.insert(line);
      }
    }
    return out;
  }

  // How many rows the schema's tables hold, -1 when the database has no schema.
  static std::int64_t schema_rows(const Db& d) {
    std::string error;
    auto layer = DataLayer::open(d.access, false, error);
    // The -1 keeps a database without the schema apart from one whose tables are there but empty,
    // which gives 0.
    if (!layer || !layer->has_schema()) return -1;
    std::int64_t n = 0;
    for (const RecordDesc* t : schema_tables()) {
      auto q = layer->prepare(fmt::format("SELECT count(*) FROM {}", t->label));
      if (q->ok() && q->step() == Step::Row) n += q->column_int(0);
    }
    return n;
  }
  // Whether a server database holds no table at all.
  static bool holds_no_table(const Db& d) {
    std::string error;
    auto layer = DataLayer::open(d.access, false, error);
    // A database that cannot be opened does not count as empty, so a broken connection makes the
    // test fail.
    if (!layer) return false;
    auto q = layer->prepare("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
    return q->ok() && q->step() == Step::Row && q->column_int(0) == 0;
  }

  // Both streams are searched, since a URI could be repeated in the report of a copy as well as in
  // an error. Without a server there is no password to look for.
  static void expect_no_password(const Result& r) {
    if (!PgServer::get().running()) return;
    EXPECT_THAT(r.out, Not(HasSubstr(PgServer::get().password())));
    EXPECT_THAT(r.err, Not(HasSubstr(PgServer::get().password())));
  }

  Dir dir;
  int serial = 0;
};

const char* engine_name(Engine e) { return e == Engine::SQLite ? "SQLite" : "PostgreSQL"; }

// Each case makes a demo source, copies it with the program and compares the two databases row by
// row. Then it exports the letters from both and compares the files. The last case repeats the
// first with a target that already has its empty tables, which the copy must accept.
TEST_F(DatabaseCopy, EveryValueArrivesAsStoredAndTheLettersAreTheSame) {
  struct Case {
    Engine from, to;
    bool target_initialised;  // the target holds the schema already (koru2 init), with no rows
  };
  const Case cases[] = {
      {Engine::SQLite, Engine::PostgreSQL, false},
      {Engine::PostgreSQL, Engine::SQLite, false},
      {Engine::SQLite, Engine::SQLite, false},
      {Engine::SQLite, Engine::PostgreSQL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} to {}{}", engine_name(c.from), engine_name(c.to),
                             c.target_initialised ? ", schema made before" : ""));
    // Only the cases that need the server are passed over, so the copy between two SQLite files is
    // tested everywhere.
    if ((c.from == Engine::PostgreSQL || c.to == Engine::PostgreSQL) && !PgServer::get().running()) {
      std::cout << "skipped without a PostgreSQL server: " << PgServer::get().why_not() << '\n';
      continue;
    }
    const Db from = demo_source(c.from);
    const Db to = new_db(c.to, "copy");
    if (c.target_initialised) {
      ASSERT_EQ(e2e::koru2({"init", "--db", to.db}, dir).status, 0);
    }
    const Result copy = e2e::koru2({"copy", "--from", from.db, "--to", to.db}, dir);
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_THAT(copy.out, HasSubstr("copied "));
    EXPECT_THAT(copy.out, HasSubstr(" rows of 13 tables from "));
    EXPECT_EQ(copy.err, "");

    const std::multiset<std::string> expected = rows_of(from), got = rows_of(to);
    // Guards the comparison below, which two empty sets would pass.
    EXPECT_GT(expected.size(), 100u);
    // Compared as a plain condition, so a failure does not print both databases in full. The loop
    // below names each row that is missing. A surplus row shows only in this check.
    EXPECT_TRUE(got == expected);
    for (const std::string& row : expected) {
      if (!got.contains(row)) ADD_FAILURE() << "missing: " << row;
    }
    // These two rows are written out because a misreading that hit source and copy alike would go
    // unnoticed above. In the real, 0x12d687 is 1234567 and the hexadecimal digits after it are
    // the .89.
    for (const char* row : {"FAC TIPO_SAL=Z2 FACTOR=0x1.2d687e3d70a3dp+20",
                            "DTX ORIGEN=ZZ TABLA=ACENTOS CODIGO=1 DESCRIPCION=Añoranza de Ñúñez: € 100 — ü, ő"}) {
      bool found = false;
      for (const std::string& line : got) found = found || line == row;
      EXPECT_TRUE(found) << row;
    }

    // The letters: page pictures, index and trace.
    Dir on_source, on_copy;
    const Result a = e2e::run(e2e::export_run(from.db), on_source);
    const Result b = e2e::run(e2e::export_run(to.db), on_copy);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
    const auto source_files = e2e::files_of(on_source.path), copy_files = e2e::files_of(on_copy.path);
    // Makes sure that the export really wrote its index and more than a few files, or the
    // comparison would prove little.
    ASSERT_TRUE(source_files.contains("carta.wsy") && source_files.size() > 3);
    ASSERT_EQ(copy_files.size(), source_files.size());
    // The number of files is already known to be equal, so finding every name of the source also
    // rules out an extra file in the copy.
    for (const auto& [name, bytes] : source_files) {
      const auto it = copy_files.find(name);
      ASSERT_NE(it, copy_files.end()) << name;
      EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
  }
}

// The target has the schema and three rows, far fewer than the demo. The copy must neither mix its
// rows with them nor replace them. It must say in one line which tables are in the way.
TEST_F(DatabaseCopy, ATargetWhoseTablesHoldRowsIsRefusedAndLeftAsItWas) {
  for (const Engine to_engine : {Engine::SQLite, Engine::PostgreSQL}) {
    SCOPED_TRACE(engine_name(to_engine));
    if (to_engine == Engine::PostgreSQL && !PgServer::get().running()) continue;
    const Db from = demo_source(Engine::SQLite);
    const Db to = new_db(to_engine, "filled");
    ASSERT_EQ(e2e::koru2({"init", "--db", to.db}, dir).status, 0);
    exec(to, "INSERT INTO VSV (CLAVE, VALOR) VALUES ('KORU2:CIUDAD', 'Cali');"
             "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('001', 'Sueldo'), ('002', 'Prima')");
    const std::multiset<std::string> before = rows_of(to);
    const Result r = e2e::koru2({"copy", "--from", from.db, "--to", to.db}, dir);
    EXPECT_EQ(r.status, 1);
    // Only the tables that hold rows are listed, each with its count, and a single row is not
    // written as a plural.
    EXPECT_THAT(r.err, HasSubstr("already holds rows in CPT (2 rows), VSV (1 row)"));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(rows_of(to) == before);
    expect_no_password(r);
  }
}

TEST_F(DatabaseCopy, ACopyThatFailsHalfWayLeavesTheTargetAsItWas) {
  // What the target is before the copy. NewFile means nothing prepared, which on the server is a
  // database without tables. EmptyFile is a file of zero bytes, and Initialised has the schema but
  // no rows.
  enum class Target { NewFile, EmptyFile, Initialised };
  struct Case {
    const char* name;
    Engine to;
    Target target;
    const char* source_sql;  // what makes the copy fail
    const char* error;
  };
  const std::string long_text(400, 'x');
  // SQLite does not enforce the declared length of a text column, so the source takes the 400
  // characters and only the server refuses them. The cases keep a bare pointer to this string, so
  // it has to outlive them.
  const std::string too_long = "UPDATE VSV SET DESCRIPCION = '" + long_text + "' WHERE rowid = (SELECT min(rowid) FROM VSV)";
  // The broken date goes into the row with the highest rowid, so in a reading by rowid the rest of
  // the table comes before it and the copy fails with work already done.
  const char* bad_date = "UPDATE HSL SET FECHA = 'mañana' WHERE rowid = (SELECT max(rowid) FROM HSL)";
  const Case cases[] = {
      {"a date that is no date, into a new file", Engine::SQLite, Target::NewFile, bad_date,
       "table HSL, row "},
      {"a date that is no date, into an empty file", Engine::SQLite, Target::EmptyFile, bad_date, "\"mañana\" is not a date"},
      {"a date that is no date, into a file with the schema", Engine::SQLite, Target::Initialised, bad_date,
       "column FECHA"},
      {"a date that is no date, into a server database", Engine::PostgreSQL, Target::NewFile, bad_date,
       "is not a date (YYYY-MM-DD)"},
      {"a text longer than the server's column, into a server database with the schema", Engine::PostgreSQL,
       Target::Initialised, too_long.c_str(), "cannot write table VSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.to == Engine::PostgreSQL && !PgServer::get().running()) continue;
    const Db from = demo_source(Engine::SQLite);
    e2e::Db{from.db}.exec(c.source_sql);
    const Db to = new_db(c.to, "target");
    if (c.target == Target::EmptyFile) e2e::write_file(to.db, "");
    if (c.target == Target::Initialised) {
      ASSERT_EQ(e2e::koru2({"init", "--db", to.db}, dir).status, 0);
    }
    const Result r = e2e::koru2({"copy", "--from", from.db, "--to", to.db}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
    EXPECT_EQ(r.out, "");
    // What "as it was" means depends on the target: no file at all, a file still of zero bytes, a
    // schema without rows, or a server database without tables.
    if (c.to == Engine::SQLite && c.target == Target::NewFile) {
      EXPECT_FALSE(e2e::exists(to.db));
    } else if (c.to == Engine::SQLite && c.target == Target::EmptyFile) {
      EXPECT_EQ(std::filesystem::file_size(to.db), 0u);
    } else if (c.target == Target::Initialised) {
      // Zero says two things at once, that no row stayed behind and that the schema made by init
      // is still there. Had the undoing removed the schema, this would be -1.
      EXPECT_EQ(schema_rows(to), 0);
    } else {
      EXPECT_TRUE(holds_no_table(to));
    }
  }
}

// The exit status tells the kinds of trouble apart: 1 when a database is refused and 2 when the
// command line is incomplete. A source with the schema but no rows is no error, and its copy
// succeeds without a word on the error stream.
TEST_F(DatabaseCopy, WhatCannotBeCopiedIsSaidInOneLine) {
  const Db from = demo_source(Engine::SQLite);
  ASSERT_EQ(e2e::koru2({"init", "--db", dir.file("empty.db")}, dir).status, 0);
  std::filesystem::create_directory(dir.file("folder"));
  e2e::write_file(dir.file("notes.txt"), "not a database, but a text of some length to be sure\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {{"--from", from.db, "--to", from.db}, 1, "is the database copied from"},
      {{"--from", dir.file("missing.db"), "--to", dir.file("new.db")}, 1, "cannot open database"},
      {{"--from", dir.file("empty.db"), "--to", dir.file("new.db")}, 0, ""},
      {{"--from", dir.file("notes.txt"), "--to", dir.file("new2.db")}, 1, "cannot read database"},
      {{"--from", from.db, "--to", dir.file("folder")}, 1, "is not a regular file"},
      {{"--from", from.db, "--to", dir.file("notes.txt")}, 1, "cannot read database"},
      {{"--from", from.db}, 2, "--to is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    const Result r = e2e::koru2(std::vector<std::string>{"copy"} + c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.error));
    // Every refusal is exactly one line, and a success prints none.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
  }
  // The source was refused, so its target must not have been started. The text file given as a
  // target must also keep its contents.
  EXPECT_FALSE(e2e::exists(dir.file("new2.db")));
  EXPECT_EQ(e2e::read_file(dir.file("notes.txt")), "not a database, but a text of some length to be sure\n");
}

// Here the password is part of the --to value, so the program has it in hand whenever it names the
// target. The first copy checks the report of a success.
TEST_F(DatabaseCopy, APasswordInTheUriIsNeverShown) {
  KORU2_NEEDS_SERVER();
  const Db from = demo_source(Engine::SQLite);
  const Db to = new_db(Engine::PostgreSQL, "server");
  Result r = e2e::koru2({"copy", "--from", from.db, "--to", to.access}, dir, {"PGPASSFILE"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("into "));
  expect_no_password(r);
  // The same command again. The target now holds the demo's rows, so this time the refusal is the
  // text that must not show the password.
  r = e2e::koru2({"copy", "--from", from.db, "--to", to.access}, dir, {"PGPASSFILE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("already holds rows in EMP"));
  expect_no_password(r);
}

// Calls the copy directly instead of through the program, because the listener's reports can only
// be heard in the same process.
TEST_F(DatabaseCopy, TheListenerHearsEveryTableToItsLastRow) {
  const Db from = demo_source(Engine::SQLite);
  std::vector<CopyProgress> heard;
  std::vector<std::string> tables;
  CopyCount count;
  std::string error;
  ASSERT_TRUE(copy_payroll_database(from.db, dir.file("copy"),
                                    [&](const CopyProgress& p) {
                                      heard.push_back(p);
                                      // A table's name is noted only when it differs from the last
                                      // one. If the reports went back to an earlier table the list
                                      // would grow too long, so the size check below also proves
                                      // that each table is done in one go.
                                      if (tables.empty() || tables.back() != p.table) tables.emplace_back(p.table);
                                    },
                                    count, error))
      << error;
  ASSERT_EQ(tables.size(), schema_tables().size());
  EXPECT_EQ(count.tables, schema_tables().size());
  std::int64_t rows = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const CopyProgress& p = heard[i];
    EXPECT_EQ(p.tables, schema_tables().size());
    EXPECT_LE(p.rows_done, p.rows);
    // The last report of a table is the one followed by another table or by nothing. The end is
    // tested first, so the element after the last is never read.
    const bool last_of_table = i + 1 == heard.size() || heard[i + 1].table != p.table;
    if (last_of_table) {
      EXPECT_EQ(p.rows_done, p.rows) << p.table;
      // Each report repeats the total of its table, so it is added once, at the table's last
      // report. The sum must agree with the count that the copy returns.
      rows += p.rows;
    }
  }
  EXPECT_EQ(rows, count.rows);
  EXPECT_GT(count.rows, 1024);  // the settlement movements come in more than one look
}

}  // namespace
}  // namespace koru2
