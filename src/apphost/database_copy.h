#pragma once
// Filling a database with the host's tables: the checks on the database written into, which
// `koru2 demo` and `koru2 copy` share, and the copy of every table from one database into
// another, on SQLite and on PostgreSQL alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "apphost/data_layer.h"

namespace koru2 {

// What a database about to be filled may hold already.
enum class TargetRule {
  Fresh,        // nothing of koru2: a new or empty file, a server database without the schema
  EmptyTables,  // or else the schema with no row in any of its tables (as `koru2 init` leaves it)
};

// A database being filled. open() checks it before anything is written; fill() writes it in
// one transaction. A file that open() created is removed again unless a fill was committed or
// keep() was called.
class FillTarget {
 public:
  // Opens the `--db` value `db`. Null with one line in `error` when it is refused: a path that
  // names something other than a regular file, a file that is not an SQLite database (or, under
  // Fresh, not empty), a database that holds the schema (Fresh), or one whose tables of the
  // schema hold rows (EmptyTables; each such table named with its rows). The line never holds a
  // password.
  static std::unique_ptr<FillTarget> open(const std::string& db, TargetRule rule, std::string& error);
  ~FillTarget();
  FillTarget(const FillTarget&) = delete;
  FillTarget& operator=(const FillTarget&) = delete;

  DataLayer& layer() { return *layer_; }
  // Whether open() made the file (it did not exist before).
  bool created() const { return created_; }
  // The file stays whatever happens next (its filling is done by other means).
  void keep() { kept_ = true; }

  // In one write transaction: the checks of open() made again, the schema created when the
  // database does not hold it, then `write`; committed when all succeed. On any failure the
  // transaction is rolled back, so the database is as it was, and `error` holds one line.
  bool fill(const std::function<bool(DataLayer& to, std::string& error)>& write, std::string& error);

 private:
  FillTarget(std::unique_ptr<DataLayer> layer, std::string db, TargetRule rule, bool created);
  bool check(std::string& error);

  std::unique_ptr<DataLayer> layer_;
  std::string db_;
  TargetRule rule_;
  bool created_ = false;
  bool kept_ = false;
};

// How far a copy is: the table being copied (its place among the schema's `tables`), and its
// rows copied so far out of the rows it holds.
struct CopyProgress {
  std::string_view table;
  std::size_t table_number = 0;  // from 1
  std::size_t tables = 0;
  std::int64_t rows_done = 0;
  std::int64_t rows = 0;
};
using CopyListener = std::function<void(const CopyProgress&)>;

// What a copy copied.
struct CopyCount {
  std::size_t tables = 0;
  std::int64_t rows = 0;
};

// Copies every table of the schema from `from` into `to`, whose schema has just been created
// or holds no rows, inside the caller's write transaction of `to`. `from` is read in one read
// view. Values go over as they are stored: texts (UTF-8) whole, numbers to the last bit, dates as
// dates and no date as no date; a value that would not arrive as it is (a date column holding
// text that is no date, a number column holding text) fails the copy, naming table, row and
// column. `listener` (may be empty) hears of the progress now and then and at each table's
// end; a stop asked of the process (a signal) fails the copy.
bool copy_database(DataLayer& from, DataLayer& to, std::string& error, const CopyListener& listener = {},
                   CopyCount* count = nullptr);

// `koru2 copy`: the host's tables of the `--db` value `from` into the `--db` value `to`. The
// source must hold the schema with every column readable; the target is opened under
// EmptyTables and filled in one transaction (a server's planner statistics are made after).
// False with one line in `error`: then the target is as it was (a file made for it removed).
bool copy_payroll_database(const std::string& from, const std::string& to, const CopyListener& listener,
                           CopyCount& count, std::string& error);

}  // namespace koru2
