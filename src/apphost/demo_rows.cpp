/*
 * Builds one INSERT from a record description and a column list, then checks each value against
 * the column it is about to fill. A row is one value call per column, in list order, followed by
 * end_row(), which runs the statement and readies it for the next row. bound_ counts the values
 * given so far and so doubles as SQLite's parameter number, which starts at 1.
 */
#include "apphost/demo_rows.h"

#include <fmt/format.h>

#include <utility>

#include "platform/date/day_number.h"
#include "platform/voice/voice.h"

namespace koru2::demo {

Rows::Rows(sqlite3* db, const RecordDesc& desc, std::initializer_list<std::string_view> columns, std::string& error)
    : desc_(desc), error_(error) {
  std::string names, marks;
  for (std::string_view c : columns) {
    const FieldDesc* f = find_field(desc, c);
    if (!f) {
      fail(_f("demo data: table {} has no column {}", desc.label, c));
      // stmt_ stays empty here; the recorded error stops later calls before they reach it.
      return;
    }
    fields_.push_back(f);
    names += names.empty() ? "" : ", ";
    names += c;
    marks += marks.empty() ? "?" : ", ?";
  }
  // Sized once and never grown, since date() hands SQLite pointers into it. Columns of other kinds
  // have an unused slot too, so that bound_ - 1 is the index.
  dates_.resize(fields_.size());
  std::string prepare_error;
  stmt_ = prepare(db, fmt::format("INSERT INTO {} ({}) VALUES ({})", desc.label, names, marks), prepare_error);
  if (!stmt_) fail(_f("demo data: cannot insert into {}: {}", desc.label, prepare_error));
}

Rows& Rows::text(std::string_view utf8) {
  const FieldDesc* f = next_field(Kind::Text);
  if (!f) return *this;
  // The record holds size-1 characters of a CSTRING; a longer demo text is a mistake here.
  const std::size_t limit = f->type == FieldType::Cstring ? f->size - 1u : f->size;
  // The limit counts characters, the bind below bytes: "Táctico" is 7 characters in 8 bytes.
  if (characters(utf8) > limit) {
    fail(_f("demo data: {}.{} holds {} characters, not \"{}\"", desc_.label, f->name, limit, utf8));
    return *this;
  }
  sqlite3_bind_text(stmt_.get(), bound_, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
  return *this;
}

Rows& Rows::real(double v) {
  if (next_field(Kind::Number)) sqlite3_bind_double(stmt_.get(), bound_, v);
  return *this;
}

Rows& Rows::integer(std::int64_t v) {
  if (next_field(Kind::Number)) sqlite3_bind_int64(stmt_.get(), bound_, v);
  return *this;
}

Rows& Rows::date(std::int32_t day) {
  if (!next_field(Kind::Date)) return *this;
  // Ten characters fill the slot with no terminator, so the length is passed along. Day 0 leaves n
  // at 0 and binds an empty text, not NULL.
  char* iso = dates_[static_cast<std::size_t>(bound_ - 1)].data();
  int n = 0;
  if (day != 0) {
    const Ymd d = ymd_of(day);
    auto digits = [&](int value, int width) {
      // Written from the right, padding with zeros: month 1 in width 2 becomes "01".
      for (int i = width - 1; i >= 0; --i, value /= 10) iso[n + i] = static_cast<char>('0' + value % 10);
      n += width;
    };
    digits(d.year, 4);
    iso[n++] = '-';
    digits(d.month, 2);
    iso[n++] = '-';
    digits(d.day, 2);
  }
  sqlite3_bind_text(stmt_.get(), bound_, iso, n, SQLITE_STATIC);
  return *this;
}

void Rows::end_row() {
  if (!error_.empty()) return;
  if (static_cast<std::size_t>(bound_) != fields_.size()) {
    fail(_f("demo data: a row of {} has {} of its {} values", desc_.label, bound_, fields_.size()));
    return;
  }
  if (sqlite3_step(stmt_.get()) != SQLITE_DONE) {
    // The message is fetched before the reset, while it still belongs to the failed step.
    fail(_f("demo data: cannot insert into {}: {}", desc_.label, sqlite3_errmsg(sqlite3_db_handle(stmt_.get()))));
  }
  // Reset keeps the old bindings, but a row must be complete to be run, so each one is replaced
  // first.
  sqlite3_reset(stmt_.get());
  bound_ = 0;
}

std::size_t Rows::characters(std::string_view utf8) {
  std::size_t n = 0;
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx).
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

Rows::Kind Rows::kind_of(FieldType t) {
  if (t == FieldType::Cstring || t == FieldType::String) return Kind::Text;
  return t == FieldType::Date ? Kind::Date : Kind::Number;
}

const FieldDesc* Rows::next_field(Kind kind) {
  if (!error_.empty()) return nullptr;
  if (static_cast<std::size_t>(bound_) >= fields_.size()) {
    fail(_f("demo data: too many values for a row of {}", desc_.label));
    return nullptr;
  }
  // Advances before the kind check, so on return bound_ is the parameter number of this field.
  const FieldDesc* f = fields_[static_cast<std::size_t>(bound_++)];
  if (kind_of(f->type) != kind) {
    fail(_f("demo data: wrong kind of value for {}.{}", desc_.label, f->name));
    return nullptr;
  }
  return f;
}

void Rows::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

}  // namespace koru2::demo
