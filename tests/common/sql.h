#pragma once
// SQL for the tests' own use: a text as a literal for their inserts, and the rows of a query
// read on a connection of its own, every column as text (UTF-8).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace koru2::test {

// A text as an SQL literal for the tests' own inserts.
inline std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The rows of a query on the database file `db_file`, every column as text (UTF-8).
inline std::vector<std::vector<std::string>> rows_of(const std::string& db_file, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open(db_file.c_str(), &h), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      row.emplace_back(t ? t : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
  return rows;
}

}  // namespace koru2::test
