#include "apphost/sql_data.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

#include "host/records.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

template <typename T>
void store(char* p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T>
T read_as(const char* p) {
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

void store_column(Query& q, int col, const FieldDesc& f, char* base) {
  char* p = base + f.offset;
  if (q.column_type(col) == ColumnType::Null) return;  // the cleared value: blank or 0
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      store_text(p, f, utf8_to_cp1252(q.column_text(col)));
      break;
    case FieldType::Real:
      store<double>(p, q.column_double(col));
      break;
    case FieldType::Date:
      store<std::int32_t>(p, q.column_date(col));
      break;
    case FieldType::Short:
      store<std::int16_t>(p, static_cast<std::int16_t>(clamp64(q.column_int(col), INT16_MIN, INT16_MAX)));
      break;
    case FieldType::Byte:
      store<std::uint8_t>(p, static_cast<std::uint8_t>(clamp64(q.column_int(col), 0, 255)));
      break;
    default:  // Long, Time
      store<std::int32_t>(p, static_cast<std::int32_t>(clamp64(q.column_int(col), INT32_MIN, INT32_MAX)));
      break;
  }
}

// The text of a field without its trailing blanks (a CSTRING up to its terminating zero).
std::string_view field_text(const FieldDesc& f, const char* p) {
  const std::size_t n = f.type == FieldType::Cstring ? ::strnlen(p, f.size) : f.size;
  return rtrim(std::string_view(p, n));
}

void add_key_part(std::string& key, std::string_view part) {
  key += std::to_string(part.size());
  key += ':';
  key += part;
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

std::span<const IndexDesc> schema_indexes(const RecordDesc& desc) {
  // The settlement statement filters on the period and the employee and orders by concept;
  // the employee statement filters on payroll type, class and state.
  static const IndexDesc mlq[] = {{"MLQ_PERIODO", "EMPLEADO, TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, CONCEPTO, TIPO_C"}};
  static const IndexDesc emp[] = {{"EMP_NOMINA", "TIPO_NOM, CLASE_NOM, ESTADO"}};
  if (desc.label == "MLQ") return mlq;
  if (desc.label == "EMP") return emp;
  return {};
}

std::size_t text_capacity(const FieldDesc& f) {
  return f.type == FieldType::Cstring ? f.size - 1u : f.size;
}

void load_row(Query& q, const RecordDesc& desc, void* buffer, std::vector<const FieldDesc*>& map) {
  const int n = q.column_count();
  if (map.size() != static_cast<std::size_t>(n)) {
    map.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) map[static_cast<std::size_t>(i)] = find_field(desc, q.column_name(i));
  }
  clear_record(desc, buffer);
  auto* base = static_cast<char*>(buffer);
  for (int i = 0; i < n; ++i) {
    if (const FieldDesc* f = map[static_cast<std::size_t>(i)]) store_column(q, i, *f, base);
  }
}

void bind_text(Query& q, int index, std::string_view cp1252) { q.bind_text(index, cp1252_to_utf8(cp1252)); }

void bind_field(Query& q, int index, const FieldDesc& f, const void* buffer) {
  const char* p = static_cast<const char*>(buffer) + f.offset;
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      bind_text(q, index, field_text(f, p));
      break;
    case FieldType::Date:
      q.bind_date(index, read_as<std::int32_t>(p));
      break;
    case FieldType::Real:
      q.bind_double(index, read_as<double>(p));
      break;
    case FieldType::Short:
      q.bind_int(index, read_as<std::int16_t>(p));
      break;
    case FieldType::Byte:
      q.bind_int(index, read_as<std::uint8_t>(p));
      break;
    default:
      q.bind_int(index, read_as<std::int32_t>(p));
      break;
  }
}

// A key compares as the database compares it: text as UTF-8 without trailing blanks, dates as
// day numbers, numbers by value.
std::string KeyedTable::probe_key(const void* buffer) const {
  const char* base = static_cast<const char*>(buffer);
  std::string key;
  for (std::string_view name : desc_.key) {
    const FieldDesc& f = *find_field(desc_, name);
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::Cstring:
      case FieldType::String:
        add_key_part(key, cp1252_to_utf8(field_text(f, p)));
        break;
      case FieldType::Real:
        add_key_part(key, fmt::format("{}", read_as<double>(p)));
        break;
      case FieldType::Short:
        add_key_part(key, std::to_string(read_as<std::int16_t>(p)));
        break;
      case FieldType::Byte:
        add_key_part(key, std::to_string(read_as<std::uint8_t>(p)));
        break;
      default:  // Long, Date, Time
        add_key_part(key, std::to_string(read_as<std::int32_t>(p)));
        break;
    }
  }
  return key;
}

bool KeyedTable::load(DataLayer& db) {
  auto q = db.prepare(fmt::format("SELECT * FROM {}", desc_.label));
  if (!q->ok()) return false;
  std::vector<int> key_columns;
  std::vector<const FieldDesc*> key_fields;
  std::vector<const FieldDesc*> map;
  Step step;
  while ((step = q->step()) == Step::Row) {
    if (key_columns.empty()) {
      for (std::string_view name : desc_.key) {
        key_fields.push_back(find_field(desc_, name));
        int found = -1;
        for (int i = 0; i < q->column_count() && found < 0; ++i) {
          if (find_field(desc_, q->column_name(i)) == key_fields.back()) found = i;
        }
        if (found < 0) return false;
        key_columns.push_back(found);
      }
    }
    std::string key;
    bool usable = true;
    for (std::size_t k = 0; k < key_columns.size() && usable; ++k) {
      const int col = key_columns[k];
      if (q->column_type(col) == ColumnType::Null) {
        usable = false;  // NULL equals nothing
        break;
      }
      switch (key_fields[k]->type) {
        case FieldType::Cstring:
        case FieldType::String:
          add_key_part(key, rtrim(q->column_text(col)));
          break;
        case FieldType::Real:
          add_key_part(key, fmt::format("{}", q->column_double(col)));
          break;
        case FieldType::Date:
          add_key_part(key, std::to_string(q->column_date(col)));
          break;
        default:
          add_key_part(key, std::to_string(q->column_int(col)));
          break;
      }
    }
    if (!usable || index_.contains(key)) continue;
    const std::size_t at = rows_.size();
    rows_.resize(at + desc_.size);
    load_row(*q, desc_, rows_.data() + at, map);
    index_.emplace(std::move(key), at);
  }
  return step == Step::Done;
}

KeyedTable::Answer KeyedTable::find(DataLayer& db, const void* probe, void* buffer) {
  if (state_ == State::Empty) {
    state_ = load(db) ? State::Loaded : State::Failed;
    if (state_ == State::Failed) {
      rows_.clear();
      index_.clear();
    }
  }
  if (state_ == State::Failed) return Answer::Unavailable;
  const auto it = index_.find(probe_key(probe));
  if (it == index_.end()) return Answer::NotFound;
  std::memcpy(buffer, rows_.data() + it->second, desc_.size);
  return Answer::Found;
}

void KeyedTable::forget() {
  state_ = State::Empty;
  rows_.clear();
  rows_.shrink_to_fit();
  index_.clear();
}

}  // namespace koru2
