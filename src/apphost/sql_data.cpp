#include "apphost/sql_data.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

#include "host/records.h"
#include "platform/date/day_number.h"
#include "platform/text/cp1252.h"

namespace koru2 {

namespace {

bool is_text(FieldType t) { return t == FieldType::Cstring || t == FieldType::String; }

std::string column_decl(const FieldDesc& f) {
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      return fmt::format("{} TEXT NOT NULL DEFAULT '' COLLATE RTRIM", f.name);
    case FieldType::Date:
      return fmt::format("{} TEXT NOT NULL DEFAULT ''", f.name);
    case FieldType::Real:
      return fmt::format("{} REAL NOT NULL DEFAULT 0", f.name);
    default:
      return fmt::format("{} INTEGER NOT NULL DEFAULT 0", f.name);
  }
}

std::string join(std::span<const std::string_view> names) {
  std::string out;
  for (auto n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

template <typename T>
void store(char* p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void store_text(char* p, const FieldDesc& f, std::string_view cp1252) {
  if (f.type == FieldType::String) {
    const std::size_t n = std::min<std::size_t>(cp1252.size(), f.size);
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, ' ', f.size - n);
  } else {
    std::size_t n = std::min<std::size_t>(cp1252.size(), f.size - 1u);
    const auto nul = cp1252.find('\0');
    if (nul != std::string_view::npos && nul < n) n = nul;
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, 0, f.size - n);
  }
}

void store_column(sqlite3_stmt* stmt, int col, const FieldDesc& f, char* base) {
  char* p = base + f.offset;
  const int type = sqlite3_column_type(stmt, col);
  if (type == SQLITE_NULL) return;  // the cleared value: blank or 0
  if (is_text(f.type)) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col);
    store_text(p, f, utf8_to_cp1252(std::string_view(t ? t : "", static_cast<std::size_t>(n))));
    return;
  }
  switch (f.type) {
    case FieldType::Real:
      store<double>(p, sqlite3_column_double(stmt, col));
      break;
    case FieldType::Date:
      if (type == SQLITE_INTEGER) {
        store<std::int32_t>(p, static_cast<std::int32_t>(clamp64(sqlite3_column_int64(stmt, col), INT32_MIN, INT32_MAX)));
      } else {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        store<std::int32_t>(p, parse_iso_date(t ? t : ""));
      }
      break;
    case FieldType::Short:
      store<std::int16_t>(p, static_cast<std::int16_t>(clamp64(sqlite3_column_int64(stmt, col), INT16_MIN, INT16_MAX)));
      break;
    case FieldType::Byte:
      store<std::uint8_t>(p, static_cast<std::uint8_t>(clamp64(sqlite3_column_int64(stmt, col), 0, 255)));
      break;
    default:  // Long, Time
      store<std::int32_t>(p, static_cast<std::int32_t>(clamp64(sqlite3_column_int64(stmt, col), INT32_MIN, INT32_MAX)));
      break;
  }
}

}  // namespace

std::span<const RecordDesc* const> schema_tables() {
  static const RecordDesc* const tables[] = {
      &EmpRecord::desc(), &VacRecord::desc(), &MlqRecord::desc(), &CptRecord::desc(),
      &DtsRecord::desc(), &DtxRecord::desc(), &DnhRecord::desc(), &TnmRecord::desc(),
      &HslRecord::desc(), &FacRecord::desc(), &VsyRecord::desc(), &CprRecord::desc(),
      &VsvRecord::desc()};
  return tables;
}

std::vector<std::string> create_statements(const RecordDesc& desc) {
  std::string cols;
  for (const FieldDesc& f : desc.fields) {
    if (!cols.empty()) cols += ",\n  ";
    cols += column_decl(f);
  }
  if (!desc.key.empty()) cols += fmt::format(",\n  PRIMARY KEY ({})", join(desc.key));
  std::vector<std::string> out{fmt::format("CREATE TABLE {} (\n  {}\n)", desc.label, cols)};
  if (desc.label == "MLQ") {
    out.push_back("CREATE INDEX MLQ_PERIODO ON MLQ (EMPLEADO, TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, CONCEPTO, TIPO_C)");
  } else if (desc.label == "EMP") {
    out.push_back("CREATE INDEX EMP_NOMINA ON EMP (TIPO_NOM, CLASE_NOM, ESTADO)");
  }
  return out;
}

std::unique_ptr<SqlDb> SqlDb::open(const std::string& path, bool create, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = fmt::format("cannot open database {}: {}", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database is found out here rather than at the first letter.
  char* msg = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg) != SQLITE_OK) {
    error = fmt::format("cannot read database {}: {}", path, msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<SqlDb>(new SqlDb(db));
}

SqlDb::~SqlDb() {
  end_read();
  sqlite3_close_v2(db_);
}

bool SqlDb::exec(const std::string& sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg ? msg : sqlite3_errmsg(db_);
  sqlite3_free(msg);
  return false;
}

bool SqlDb::has_schema() {
  std::string error;
  Stmt s = prepare(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('EMP','VAC','MLQ','CPT','DTS','DTX','DNH','TNM','HSL','FAC','VSY','CPR','VSV')",
                   error);
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return false;
  return sqlite3_column_int(s.get(), 0) == 13;
}

void SqlDb::begin_read() {
  if (in_read_) return;
  in_read_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqlDb::end_read() {
  if (!in_read_) return;
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  in_read_ = false;
}

Stmt prepare(sqlite3* db, std::string_view sql, std::string& error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return nullptr;
  }
  return Stmt(s);
}

void load_row(sqlite3_stmt* stmt, const RecordDesc& desc, void* buffer, std::vector<const FieldDesc*>& map) {
  const int n = sqlite3_column_count(stmt);
  if (map.size() != static_cast<std::size_t>(n)) {
    map.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      map[static_cast<std::size_t>(i)] = name ? find_field(desc, name) : nullptr;
    }
  }
  clear_record(desc, buffer);
  auto* base = static_cast<char*>(buffer);
  for (int i = 0; i < n; ++i) {
    if (const FieldDesc* f = map[static_cast<std::size_t>(i)]) store_column(stmt, i, *f, base);
  }
}

void bind_text(sqlite3_stmt* stmt, int index, std::string_view cp1252) {
  const std::string utf8 = cp1252_to_utf8(cp1252);
  sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void bind_field(sqlite3_stmt* stmt, int index, const FieldDesc& f, const void* buffer) {
  const char* p = static_cast<const char*>(buffer) + f.offset;
  switch (f.type) {
    case FieldType::Cstring: {
      std::string_view v(p, ::strnlen(p, f.size));
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      bind_text(stmt, index, v);
      break;
    }
    case FieldType::String: {
      std::string_view v(p, f.size);
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      bind_text(stmt, index, v);
      break;
    }
    case FieldType::Date: {
      const std::string iso = format_iso_date(load<std::int32_t>(p));
      sqlite3_bind_text(stmt, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case FieldType::Real:
      sqlite3_bind_double(stmt, index, load<double>(p));
      break;
    case FieldType::Short:
      sqlite3_bind_int(stmt, index, load<std::int16_t>(p));
      break;
    case FieldType::Byte:
      sqlite3_bind_int(stmt, index, load<std::uint8_t>(p));
      break;
    default:
      sqlite3_bind_int(stmt, index, load<std::int32_t>(p));
      break;
  }
}

}  // namespace koru2
