#pragma once
// Rows of the demo data: one prepared INSERT per table, values bound in the order of its column
// list. Texts are bound without a copy, so they must stay alive until end_row(). The first
// failure is kept in `error`; everything after it does nothing.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "apphost/sqlite_db.h"
#include "host/records.h"

namespace koru2::demo {

class Rows {
 public:
  Rows(sqlite3* db, const RecordDesc& desc, std::initializer_list<std::string_view> columns, std::string& error);

  Rows& text(std::string_view utf8);
  Rows& real(double v);
  Rows& integer(std::int64_t v);
  Rows& date(std::int32_t day);  // 0: no date, stored blank
  void end_row();

 private:
  enum class Kind { Text, Number, Date };
  static std::size_t characters(std::string_view utf8);
  static Kind kind_of(FieldType t);
  const FieldDesc* next_field(Kind kind);
  void fail(std::string message);

  const RecordDesc& desc_;
  std::string& error_;
  std::vector<const FieldDesc*> fields_;
  std::vector<std::array<char, 10>> dates_;  // the ISO text of each date column of the row
  Stmt stmt_;
  int bound_ = 0;
};

}  // namespace koru2::demo
