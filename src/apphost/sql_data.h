#pragma once
// What the reference host does with SQL rows whatever the database: the schema's tables, rows
// mapped into record buffers by column name, key values bound from a buffer, and reference
// tables served from memory within one read view.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apphost/data_layer.h"
#include "host/fields.h"

namespace koru2 {

// The tables of the schema, in creation order.
std::span<const RecordDesc* const> schema_tables();
// The secondary indexes of a table, as column lists by index name.
struct IndexDesc {
  std::string_view name;
  std::string_view columns;
};
std::span<const IndexDesc> schema_indexes(const RecordDesc& desc);
// The CREATE statements for one table and its indexes, with each column declared by the
// dialect's `column_decl`.
std::vector<std::string> table_statements(const RecordDesc& desc,
                                          std::string (*column_decl)(const FieldDesc&));
// Characters a text field holds: a CSTRING one fewer than its bytes.
std::size_t text_capacity(const FieldDesc& f);

// Fills `buffer` (cleared first) from the current row of `query`; columns the record lacks
// are ignored, fields the row lacks stay cleared. `map` caches column -> field for the query.
void load_row(Query& query, const RecordDesc& desc, void* buffer, std::vector<const FieldDesc*>& map);
// Binds the value of `field` in `buffer` to parameter `index` (text without trailing blanks).
void bind_field(Query& query, int index, const FieldDesc& field, const void* buffer);
// Binds Windows-1252 text.
void bind_text(Query& query, int index, std::string_view cp1252);

// The rows of a reference table, loaded on first use and looked up by key. The run's view
// cannot change while its read transaction is open, so a lookup answers what a statement
// would; forget() when the view ends.
class KeyedTable {
 public:
  explicit KeyedTable(const RecordDesc& desc) : desc_(desc) {}
  // Looks up the key fields of `probe` (a buffer of this table) and copies the row into
  // `buffer`. Found, NotFound, or Unavailable when the table could not be read (then a
  // statement must answer).
  enum class Answer { Found, NotFound, Unavailable };
  Answer find(DataLayer& db, const void* probe, void* buffer);
  void forget();

 private:
  bool load(DataLayer& db);

  const RecordDesc& desc_;
  enum class State { Empty, Loaded, Failed } state_ = State::Empty;
  std::vector<char> rows_;  // desc_.size bytes a row
  std::unordered_map<std::string, std::size_t> index_;
};

// The rows of a table that share the first key column (one employee's vacation records), read
// by one statement of the host's own within the run's view, and looked up by the whole key
// until the view ends or another group is read.
class KeyGroup {
 public:
  explicit KeyGroup(const RecordDesc& desc) : desc_(desc) {}
  // Reads every row of `query`, which selects the rows whose first key column is `first`
  // (UTF-8). The rows whose `column` holds `value` (trailing blanks ignored) are chosen, in
  // the query's order. False when the query failed; nothing is held then.
  bool load(Query& query, std::string_view first, std::string_view column, std::string_view value);
  std::vector<const void*> chosen() const;  // record buffers of this table
  // Found or NotFound for a probe of this group's first key column; Unavailable otherwise.
  KeyedTable::Answer find(const void* probe, void* buffer) const;
  void forget();

 private:
  const RecordDesc& desc_;
  bool loaded_ = false;
  std::string first_;
  std::vector<char> rows_;  // desc_.size bytes a row
  std::vector<std::size_t> chosen_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The rows of one statement kept in memory, grouped by the text of one column (trailing blanks
// ignored), each group read back later as a result of its own: rows read for many keys by one
// statement and handed out key by key. Within the run's view a group holds what a statement
// selecting that key alone would give, in the same order when the statement orders by the
// group column first.
class StoredRows {
 public:
  // Reads every row of `q` into the groups of `keys` (UTF-8, without trailing blanks); a key
  // without rows holds an empty group, a row of no key is dropped. False when the query
  // failed: nothing is held then.
  bool read(Query& q, std::string_view group_column, const std::vector<std::string>& keys);
  bool holds(std::string_view key) const { return groups_.contains(std::string(key)); }
  // The group's rows as a result; null when the key is not held.
  std::unique_ptr<Query> rows_of(std::string_view key) const;
  void forget();

  // A value; its text is `size` bytes at `at` of the texts kept. When the layer reads values
  // from their text (text_values), only the type and the text are kept and the rest is read
  // from the text when asked for.
  struct Cell {
    ColumnType type = ColumnType::Null;
    std::size_t at = 0;
    std::size_t size = 0;
    std::int64_t integer = 0;
    double real = 0;
    std::int32_t date = 0;
  };

 private:
  const TextValues* text_values_ = nullptr;
  std::vector<std::string> names_;
  std::vector<Cell> cells_;  // names_.size() cells a row
  std::string texts_;        // the cells' texts, one after another
  std::unordered_map<std::string, std::vector<std::size_t>> groups_;  // key -> rows, in order
};

}  // namespace koru2
