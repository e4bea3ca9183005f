// The reference host's SQL string literal (FNSQLFMT) on arbitrary Windows-1252 values.
// Properties:
//   - the literal read by SQLite is the value, zero bytes included, character for character;
//   - the literal is one token: "SELECT <literal>" is one statement with nothing after it, and
//     the host's files accept it inside a statement of their own;
//   - a row read back through a file holds the value cut at the field's width (a value with a
//     zero byte is only looked for: such a row is refused by a key field, never read as another).

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "apphost/app_host.h"
#include "fuzz_support.h"
#include "platform/text/cp1252.h"

namespace {

using koru2::fuzz::escaped;

struct Fixture {
  std::ostringstream sink;
  std::istringstream no_input;
  std::unique_ptr<koru2::AppHost> host;
  sqlite3* db = nullptr;  // a connection of its own for the direct check

  Fixture() {
    std::string error;
    koru2::HostConfig config;
    config.db = koru2::fuzz::scratch_file("literal.db");
    config.trace_file = koru2::fuzz::scratch_file("trace.txt");
    config.err = &sink;
    config.out = &sink;
    config.in = &no_input;
    if (!koru2::create_schema(config.db, error)) koru2::fuzz::fail("create_schema", error);
    host = koru2::AppHost::open(config, error);
    if (!host) koru2::fuzz::fail("AppHost::open", error);
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) koru2::fuzz::fail("sqlite3_open", ":memory:");
  }
  ~Fixture() { sqlite3_close(db); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The literal straight through SQLite: one statement, one text column.
void check_direct(Fixture& f, std::string_view value, const std::string& literal, const std::string& expected) {
  const std::string sql = koru2::cp1252_to_utf8("SELECT " + literal);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(f.db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
  const std::string detail = "value \"" + escaped(value) + "\" literal \"" + escaped(literal) + "\"";
  KORU2_FUZZ_CHECK(rc == SQLITE_OK && stmt != nullptr, detail + ": " + sqlite3_errmsg(f.db));
  KORU2_FUZZ_CHECK(tail == sql.c_str() + sql.size(), detail + ": text after the statement");
  KORU2_FUZZ_CHECK(sqlite3_column_count(stmt) == 1, detail);
  KORU2_FUZZ_CHECK(sqlite3_step(stmt) == SQLITE_ROW, detail);
  KORU2_FUZZ_CHECK(sqlite3_column_type(stmt, 0) == SQLITE_TEXT, detail);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  const std::string got(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  KORU2_FUZZ_CHECK(got == koru2::cp1252_to_utf8(expected), detail + " read as \"" + escaped(got) + "\"");
  KORU2_FUZZ_CHECK(sqlite3_step(stmt) == SQLITE_DONE, detail);
  sqlite3_finalize(stmt);
}

// The literal in statements handed to a host file.
void check_host(Fixture& f, std::string_view value, const std::string& literal) {
  const std::string detail = "value \"" + escaped(value) + "\" literal \"" + escaped(literal) + "\"";
  koru2::HostFile& cpt = f.host->file(koru2::FileId::CPT);
  if (value.find('\0') == std::string_view::npos) {
    KORU2_FUZZ_CHECK(cpt.statement("SELECT " + literal + " AS CONCEPTO, " + literal + " AS DESCRIPCION") == 0,
                     detail + ": " + cpt.error_text());
    KORU2_FUZZ_CHECK(cpt.next() == 0, detail + ": " + cpt.error_text());
    const auto& c = f.host->cpt;
    KORU2_FUZZ_CHECK(c.CONCEPTO.view() == value.substr(0, c.CONCEPTO.capacity),
                     detail + " read as \"" + escaped(c.CONCEPTO.view()) + "\"");
    KORU2_FUZZ_CHECK(c.DESCRIPCION.view() == value.substr(0, c.DESCRIPCION.capacity),
                     detail + " read as \"" + escaped(c.DESCRIPCION.view()) + "\"");
    KORU2_FUZZ_CHECK(cpt.next() != 0, detail);
  }
  KORU2_FUZZ_CHECK(cpt.statement("SELECT * FROM CPT WHERE CPT.CONCEPTO = " + literal + " ORDER BY CPT.CONCEPTO") == 0,
                   detail + ": " + cpt.error_text());
  KORU2_FUZZ_CHECK(cpt.next() != 0, detail);  // the table is empty
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  Fixture& f = fixture();
  const std::string literal = f.host->FNSQLFMT(value);
  check_direct(f, value, literal, std::string(value));
  check_host(f, value, literal);
  return 0;
}
