/*
 * Moves rows between database queries and fixed-layout record buffers, builds the SQL that creates
 * the tables, and keeps rows in memory so that repeated lookups need no new query. Text is UTF-8
 * on the query side and Windows-1252 in the buffers; load_row converts one way and bind_field the
 * other. The keyed holders depend on one key form: RowKey builds it from a result row as they
 * load, buffer_key from the caller's record as they search, and the two must agree byte for byte.
 * KeyedTable loads itself at its first find, while KeyGroup and StoredRows answer only after their
 * caller has loaded them from a query. StoredRows keeps values rather than records and plays them
 * back as a Query.
 */
#include "apphost/sql_data.h"
#include "platform/voice/voice.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/records.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"

namespace koru2 {

namespace {

// Copying the bytes lets a field sit at any offset in the record, aligned or not; a cast pointer
// would need alignment. read_as does the same for reading.
template <typename T>
void store(char* p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T>
T read_as(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Fills the whole field, so nothing of an earlier value stays behind. With a size of 5, "ABCDEF"
// becomes "ABCDE" in a String, which has no terminator and is padded with blanks, but "ABCD" and a
// zero in a Cstring, whose last byte is kept for the terminator.
void store_text(char* p, const FieldDesc& f, std::string_view cp1252) {
  if (f.type == FieldType::String) {
    const std::size_t n = std::min<std::size_t>(cp1252.size(), f.size);
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, ' ', f.size - n);
  } else {
    std::size_t n = std::min<std::size_t>(cp1252.size(), f.size - 1u);
    // The text ends at its first zero byte, and the rest of the field is zeroed too, so no bytes
    // hide behind the terminator.
    const auto nul = cp1252.find('\0');
    if (nul != std::string_view::npos && nul < n) n = nul;
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, 0, f.size - n);
  }
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A text column's value (UTF-8) into its field. Most texts are plain ASCII, the same bytes in
// Windows-1252.
void store_utf8(char* p, const FieldDesc& f, std::string_view utf8) {
  if (is_ascii(utf8))
    store_text(p, f, utf8);
  else
    store_text(p, f, utf8_to_cp1252(utf8));
}

// A number or date column's value into its field.
void store_value(Query& q, int col, const FieldDesc& f, char* p) {
  // Integers are clamped to the field's range before the narrowing cast, which would otherwise
  // wrap: 40000 goes into a Short as 32767, and -5 into a Byte as 0.
  switch (f.type) {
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
  // A String has no terminator, so its full width is read; the search in a CSTRING stops at the
  // field's size even if no zero is found.
  const std::size_t n = f.type == FieldType::Cstring ? ::strnlen(p, f.size) : f.size;
  return rtrim(std::string_view(p, n));
}

// The length in front keeps neighbouring parts apart: "12" then "3" gives "2:121:3", while "1"
// then "23" gives "1:12:23". Joined bare, both would be "123". It also lets a part hold a ':'
// itself.
void add_key_part(std::string& key, std::string_view part) {
  char length[24];
  key.append(length, std::to_chars(length, length + sizeof length, part.size()).ptr);
  key += ':';
  key += part;
}

// The longest 64-bit value takes 20 characters with its sign, so the 24 bytes always hold it and
// the result of to_chars needs no check.
void add_key_number(std::string& key, std::int64_t value) {
  char digits[24];
  add_key_part(key, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
}

}  // namespace

std::span<const RecordDesc* const> schema_tables() {
  static const RecordDesc* const tables[] = {
      &record_desc<EmpRecord>(), &record_desc<VacRecord>(), &record_desc<MlqRecord>(), &record_desc<CptRecord>(),
      &record_desc<DtsRecord>(), &record_desc<DtxRecord>(), &record_desc<DnhRecord>(), &record_desc<TnmRecord>(),
      &record_desc<HslRecord>(), &record_desc<FacRecord>(), &record_desc<VsyRecord>(), &record_desc<CprRecord>(),
      &record_desc<VsvRecord>()};
  return tables;
}

// The spans point at static arrays, so they stay valid for the whole run. A table without an entry
// here gets an empty span.
std::span<const IndexDesc> schema_indexes(const RecordDesc& desc) {
  // The settlement statement filters on the period and the employee and orders by concept;
  // the employee statement filters on payroll type, class and state.
  static const IndexDesc mlq[] = {{"MLQ_PERIODO", "EMPLEADO, TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, CONCEPTO, TIPO_C"}};
  static const IndexDesc emp[] = {{"EMP_NOMINA", "TIPO_NOM, CLASE_NOM, ESTADO"}};
  if (desc.label == "MLQ") return mlq;
  if (desc.label == "EMP") return emp;
  return {};
}

// The caller's column_decl writes each column's declaration, so the types of a particular database
// stay out of this function. CREATE TABLE comes first in the result because the CREATE INDEX
// statements after it need the table to exist; run them in order.
std::vector<std::string> table_statements(const RecordDesc& desc,
                                          std::string (*column_decl)(const FieldDesc&)) {
  std::string cols;
  for (const FieldDesc& f : desc.fields) {
    if (!cols.empty()) cols += ",\n  ";
    cols += column_decl(f);
  }
  if (!desc.key.empty()) {
    std::string key;
    for (auto k : desc.key) key += fmt::format("{}{}", key.empty() ? "" : ", ", k);
    cols += fmt::format(",\n  PRIMARY KEY ({})", key);
  }
  std::vector<std::string> out{fmt::format("CREATE TABLE {} (\n  {}\n)", desc.label, cols)};
  for (const IndexDesc& i : schema_indexes(desc)) {
    out.push_back(fmt::format("CREATE INDEX {} ON {} ({})", i.name, desc.label, i.columns));
  }
  return out;
}

// The most bytes of text a field can hold: a CSTRING of size 9 holds 8, a String of size 9 all 9.
std::size_t text_capacity(const FieldDesc& f) {
  return f.type == FieldType::Cstring ? f.size - 1u : f.size;
}

// Besides the keys, the codes the letter looks up or compares: cut at a zero byte each would
// read as another code (another company, cost centre, calendar class, criterion or concept).
constexpr std::pair<std::string_view, std::string_view> kCodeColumns[] = {
    {"EMP", "DIVISION"}, {"EMP", "SUBDIVISION"}, {"EMP", "CCOSTO"}, {"EMP", "TIPO_SAL"}, {"EMP", "CLASE_C"},
    {"EMP", "CLASE_E"}, {"EMP", "CLASE_EMP"}, {"EMP", "AREA"}, {"EMP", "OFICIO"}, {"EMP", "REL_LABORAL"},
    {"EMP", "REL_SINDICAL"}, {"EMP", "GRUPO"}, {"EMP", "SUBGRUPO"}, {"EMP", "DEPTO"}, {"EMP", "UBICACION"},
    {"EMP", "NIVEL"}, {"EMP", "SECCION"}, {"EMP", "SUCURSAL"}, {"EMP", "PROYECTO"}, {"MLQ", "CONCEPTO"},
    {"MLQ", "EMPLEADO"}};

static bool is_code(const RecordDesc& desc, const FieldDesc& f) {
  for (std::string_view k : desc.key) {
    if (k == f.name) return true;
  }
  for (const auto& [table, column] : kCodeColumns) {
    if (table == desc.label && column == f.name) return true;
  }
  return false;
}

// `map` gives the field for each result column, null for a column the record lacks. It is built
// when its size differs from the column count and reused for later rows, so a caller keeps one map
// for one query and one record type: another query with as many columns would be read through the
// old places.
void load_row(Query& q, const RecordDesc& desc, void* buffer, std::vector<const FieldDesc*>& map) {
  const int n = q.column_count();
  if (map.size() != static_cast<std::size_t>(n)) {
    map.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
      // "SELECT *" gives the table's columns in the order of the record's fields: a column
      // named as the field at its place, in any case, is that field (a record's field names
      // differ in more than case, as a table's columns do).
      const std::string_view name = q.column_name(i);
      const auto at = static_cast<std::size_t>(i);
      map[at] = at < desc.fields.size() && same_letters(desc.fields[at].name, name) ? &desc.fields[at]
                                                                                    : find_field(desc, name);
    }
  }
  // Clearing comes before the loop because NULL columns and fields absent from the result are
  // never written below; they would keep the previous row's values in a reused buffer.
  clear_record(desc, buffer);
  auto* base = static_cast<char*>(buffer);
  for (int i = 0; i < n; ++i) {
    const FieldDesc* f = map[static_cast<std::size_t>(i)];
    if (!f) continue;
    const ColumnType type = q.column_type(i);
    if (type == ColumnType::Null) continue;  // the cleared value: blank or 0
    char* p = base + f->offset;
    if (f->type != FieldType::Cstring && f->type != FieldType::String) {
      store_value(q, i, *f, p);
      continue;
    }
    const std::string_view text = q.column_text(i);
    // A zero byte ends a field's text. In a key or a code that would make the row read as
    // another one (employee "1001", a zero byte and "X" as employee 1001, with 1001's
    // records): such a row is not read.
    if (f->type == FieldType::Cstring && type == ColumnType::Text) {
      const auto nul = text.find('\0');
      if (nul != std::string_view::npos && nul < text_capacity(*f) && is_code(desc, *f)) {
        throw std::runtime_error(_f("table {}, column {}: a value holds a zero byte after \"{}\", which the "
                                             "field cannot hold; correct it in the database",
                                             desc.label, f->name, text.substr(0, nul)));
      }
    }
    store_utf8(p, *f, text);
  }
}

void bind_text(Query& q, int index, std::string_view cp1252) { q.bind_text(index, cp1252_to_utf8(cp1252)); }

// Trailing blanks are dropped from text before binding, so the padding of a String never becomes
// part of the value sent to the database.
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
namespace {

// Must give the same string as RowKey::of for an equal key: the same field order, the same
// trimming and the same number format. A change to one of them without the other makes every
// affected lookup miss.
std::string buffer_key(const RecordDesc& desc, const void* buffer) {
  const char* base = static_cast<const char*>(buffer);
  std::string key;
  for (const FieldDesc* field : key_fields(desc)) {
    const FieldDesc& f = *field;
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::Cstring:
      case FieldType::String:
        if (const std::string_view text = field_text(f, p); is_ascii(text))
          add_key_part(key, text);  // the same bytes in UTF-8
        else
          add_key_part(key, cp1252_to_utf8(text));
        break;
      case FieldType::Real:
        add_key_part(key, fmt::format("{}", read_as<double>(p)));
        break;
      case FieldType::Short:
        add_key_number(key, read_as<std::int16_t>(p));
        break;
      case FieldType::Byte:
        add_key_number(key, read_as<std::uint8_t>(p));
        break;
      default:  // Long, Date, Time
        add_key_number(key, read_as<std::int32_t>(p));
        break;
    }
  }
  return key;
}

// The key of a row as the database holds it (not as cut into a buffer). False when the row
// has no key columns or a NULL in one: such a row equals no key.
class RowKey {
 public:
  explicit RowKey(const RecordDesc& desc) : desc_(desc) {}
  // The first call finds the column of each key field and later calls reuse those places, so one
  // RowKey serves one query's result. When it returns false, `key` may hold only some of its parts
  // and must not be used.
  bool of(Query& q, std::string& key) {
    if (columns_.empty()) {
      if (key_fields(desc_).size() != desc_.key.size()) return false;
      for (const FieldDesc* f : key_fields(desc_)) {
        int found = -1;
        for (int i = 0; i < q.column_count() && found < 0; ++i) {
          if (find_field(desc_, q.column_name(i)) == f) found = i;
        }
        if (found < 0) return false;
        fields_.push_back(f);
        columns_.push_back(found);
      }
    }
    key.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      const int col = columns_[k];
      if (q.column_type(col) == ColumnType::Null) return false;
      // Values go in unclamped and uncut. A 70000 in a Short column is keyed as 70000 although
      // load_row stores 32767, so a search for 32767 does not find that row by mistake.
      switch (fields_[k]->type) {
        case FieldType::Cstring:
        case FieldType::String:
          add_key_part(key, rtrim(q.column_text(col)));
          break;
        case FieldType::Real:
          add_key_part(key, fmt::format("{}", q.column_double(col)));
          break;
        case FieldType::Date:
          add_key_number(key, q.column_date(col));
          break;
        default:
          add_key_number(key, q.column_int(col));
          break;
      }
    }
    return true;
  }

 private:
  const RecordDesc& desc_;
  // Parallel lists in key order: columns_[k] is the result column that holds fields_[k].
  std::vector<int> columns_;
  std::vector<const FieldDesc*> fields_;
};

}  // namespace

// Reads the whole table in one query. Rows without a usable key are skipped, and of several rows
// with the same key the first one read stays.
bool KeyedTable::load(DataLayer& db) {
  auto q = db.prepare(fmt::format("SELECT * FROM {}", desc_.label));
  if (!q->ok()) return false;
  RowKey row_key(desc_);
  std::vector<const FieldDesc*> map;
  std::string key;
  Step step;
  while ((step = q->step()) == Step::Row) {
    if (!row_key.of(*q, key) || index_.contains(key)) continue;
    const std::size_t at = rows_.size();
    rows_.resize(at + desc_.size);
    load_row(*q, desc_, rows_.data() + at, map);
    // The index keeps an offset into rows_, not a pointer, because each resize may move the whole
    // block.
    index_.emplace(key, at);
  }
  // The loop also ends on an error. Rows read up to then are not a full table, and find clears
  // them.
  return step == Step::Done;
}

// `probe` is a record buffer of which only the key fields are read; `buffer` is written only when
// the answer is Found. A failed load is remembered, so later calls return Unavailable at once,
// without another query, until forget() is called.
KeyedTable::Answer KeyedTable::find(DataLayer& db, const void* probe, void* buffer) {
  if (state_ == State::Empty) {
    state_ = load(db) ? State::Loaded : State::Failed;
    if (state_ == State::Failed) {
      rows_.clear();
      index_.clear();
    }
  }
  if (state_ == State::Failed) return Answer::Unavailable;
  const auto it = index_.find(buffer_key(desc_, probe));
  if (it == index_.end()) return Answer::NotFound;
  std::memcpy(buffer, rows_.data() + it->second, desc_.size);
  return Answer::Found;
}

// Shrinking after the clear asks for the memory back, since clear alone keeps a whole table's
// worth of capacity. The next find loads the table again.
void KeyedTable::forget() {
  state_ = State::Empty;
  rows_.clear();
  rows_.shrink_to_fit();
  index_.clear();
}

// Runs a query the caller has already prepared and bound. `first` is the value of the first key
// column that the rows belong to, in UTF-8, as find compares it. `value` must come without
// trailing blanks, because only the column's side is trimmed here.
bool KeyGroup::load(Query& q, std::string_view first, std::string_view column, std::string_view value) {
  forget();
  RowKey row_key(desc_);
  std::vector<const FieldDesc*> map;
  int chosen_column = -1;
  std::string key;
  Step step;
  while ((step = q.step()) == Step::Row) {
    if (chosen_column < 0) {
      const FieldDesc* f = find_field(desc_, column);
      for (int i = 0; i < q.column_count() && chosen_column < 0; ++i) {
        if (find_field(desc_, q.column_name(i)) == f) chosen_column = i;
      }
    }
    const bool chosen = chosen_column >= 0 && q.column_type(chosen_column) != ColumnType::Null &&
                        rtrim(q.column_text(chosen_column)) == value;
    const std::size_t at = rows_.size();
    rows_.resize(at + desc_.size);
    load_row(q, desc_, rows_.data() + at, map);
    // Chosen rows are listed in the order read, even those with a NULL or repeated key, which the
    // index leaves out; chosen() can therefore return rows that find never gives.
    if (chosen) chosen_.push_back(at);
    if (row_key.of(q, key) && !index_.contains(key)) index_.emplace(key, at);
  }
  if (step != Step::Done) {
    forget();
    return false;
  }
  // Set only after a complete read. A query with no rows still counts as loaded, so find then
  // answers NotFound for this first value rather than Unavailable.
  first_ = std::string(rtrim(first));
  loaded_ = true;
  return true;
}

// The pointers lead into rows_ and are valid until the next load or forget.
std::vector<const void*> KeyGroup::chosen() const {
  std::vector<const void*> out;
  for (std::size_t at : chosen_) out.push_back(rows_.data() + at);
  return out;
}

namespace {

// One group of stored rows, read as a result.
class StoredQuery final : public Query {
 public:
  StoredQuery(const std::vector<std::string>& names, const std::vector<StoredRows::Cell>& cells,
              const std::string& texts, const std::vector<std::size_t>& rows, const TextValues* text_values)
      : names_(names), cells_(cells), texts_(texts), rows_(rows), text_values_(text_values) {}
  bool ok() const override { return true; }
  void bind_text(int, std::string_view) override {}
  void bind_int(int, std::int64_t) override {}
  void bind_double(int, double) override {}
  void bind_date(int, std::int32_t) override {}
  // at_ starts at the largest size_t, so at_ + 1 wraps to 0 for the first row. With two rows the
  // steps give 0, 1, then Done with at_ at 2, and further steps stay Done. The column getters may
  // be used only after a step that returned Row.
  Step step() override {
    if (at_ + 1 >= rows_.size()) {
      at_ = rows_.size();
      return Step::Done;
    }
    ++at_;
    return Step::Row;
  }
  int column_count() const override { return static_cast<int>(names_.size()); }
  std::string_view column_name(int col) const override { return names_[static_cast<std::size_t>(col)]; }
  ColumnType column_type(int col) const override { return cell(col).type; }
  std::string_view column_text(int col) override { return text(cell(col)); }
  std::int64_t column_int(int col) override {
    const StoredRows::Cell& c = cell(col);
    // With text_values_ set, the number is worked out from the stored text at each read; otherwise
    // it is the one the source query gave when the row was stored. The real and date getters
    // follow the same rule.
    return text_values_ && c.type != ColumnType::Null ? text_values_->integer(c.type, text(c)) : c.integer;
  }
  double column_double(int col) override {
    const StoredRows::Cell& c = cell(col);
    return text_values_ && c.type != ColumnType::Null ? text_values_->real(text(c)) : c.real;
  }
  std::int32_t column_date(int col) override {
    const StoredRows::Cell& c = cell(col);
    return text_values_ && c.type != ColumnType::Null ? text_values_->date(c.type, text(c)) : c.date;
  }
  const TextValues* text_values() const override { return text_values_; }
  void reset() override { at_ = static_cast<std::size_t>(-1); }
  std::string error_text() const override { return {}; }
  std::string error_code() const override { return {}; }

 private:
  const StoredRows::Cell& cell(int col) const {
    // Cells lie row after row in one list: with 3 columns, column 1 of stored row 2 is cell 2 * 3
    // + 1 = 7.
    return cells_[rows_[at_] * names_.size() + static_cast<std::size_t>(col)];
  }
  std::string_view text(const StoredRows::Cell& c) const { return std::string_view(texts_).substr(c.at, c.size); }
  // These refer to the StoredRows' own containers, so a query from rows_of must not be used after
  // that object is read again, forgotten or destroyed.
  const std::vector<std::string>& names_;
  const std::vector<StoredRows::Cell>& cells_;
  const std::string& texts_;
  const std::vector<std::size_t>& rows_;
  const TextValues* text_values_;
  std::size_t at_ = static_cast<std::size_t>(-1);
};

}  // namespace

// Keeps only the rows whose group column matches one of `keys`. The column's text is trimmed
// before the search, so a key with trailing blanks would match nothing.
bool StoredRows::read(Query& q, std::string_view group_column, const std::vector<std::string>& keys) {
  forget();
  text_values_ = q.text_values();
  // Each key gets its group before any row is read, so a key without rows differs from one never
  // asked for: rows_of returns an empty result for the first and null for the second.
  for (const std::string& k : keys) groups_.try_emplace(k);
  int group = -1;
  std::size_t rows = 0;
  Step step;
  while ((step = q.step()) == Step::Row) {
    if (names_.empty()) {
      for (int c = 0; c < q.column_count(); ++c) {
        names_.emplace_back(q.column_name(c));
        const std::string_view name = names_.back();
        if (group < 0 && same_ascii_letters(name, group_column)) group = c;
      }
    }
    // Leaves with step still at Row, which is how the check after the loop tells a missing group
    // column from a normal end. A result without rows never gets here and counts as success.
    if (group < 0) break;
    const auto it = q.column_type(group) == ColumnType::Null ? groups_.end()
                                                             : groups_.find(std::string(rtrim(q.column_text(group))));
    if (it == groups_.end()) continue;
    for (int c = 0; c < static_cast<int>(names_.size()); ++c) {
      Cell cell;
      cell.type = q.column_type(c);
      if (cell.type != ColumnType::Null) {
        const std::string_view text = q.column_text(c);
        // Position and length are kept instead of a view, because texts_ may move as it grows.
        cell.at = texts_.size();
        cell.size = text.size();
        texts_.append(text);
        if (!text_values_) {
          cell.integer = q.column_int(c);
          cell.real = q.column_double(c);
          cell.date = q.column_date(c);
        }
      }
      cells_.push_back(cell);
    }
    // `rows` counts the kept rows only, in step with cells_; counting skipped rows too would shift
    // each later lookup in StoredQuery::cell.
    it->second.push_back(rows++);
  }
  if (step == Step::Error || (group < 0 && step == Step::Row)) {
    forget();
    return false;
  }
  return true;
}

std::unique_ptr<Query> StoredRows::rows_of(std::string_view key) const {
  const auto it = groups_.find(std::string(key));
  if (it == groups_.end()) return nullptr;
  return std::make_unique<StoredQuery>(names_, cells_, texts_, it->second, text_values_);
}

void StoredRows::forget() {
  names_.clear();
  cells_.clear();
  texts_.clear();
  groups_.clear();
}

// Unavailable means the group cannot tell, either because it is not loaded or because the probe
// has another first key value. NotFound speaks only for the loaded first value. The record needs
// at least one key field, and the first must be text, as it is read with field_text.
KeyedTable::Answer KeyGroup::find(const void* probe, void* buffer) const {
  if (!loaded_) return KeyedTable::Answer::Unavailable;
  const FieldDesc& f = *find_field(desc_, desc_.key.front());
  const char* p = static_cast<const char*>(probe) + f.offset;
  if (cp1252_to_utf8(field_text(f, p)) != first_) return KeyedTable::Answer::Unavailable;
  const auto it = index_.find(buffer_key(desc_, probe));
  if (it == index_.end()) return KeyedTable::Answer::NotFound;
  std::memcpy(buffer, rows_.data() + it->second, desc_.size);
  return KeyedTable::Answer::Found;
}

void KeyGroup::forget() {
  loaded_ = false;
  first_.clear();
  rows_.clear();
  chosen_.clear();
  index_.clear();
}

}  // namespace koru2
