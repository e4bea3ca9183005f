/*
 * Loads rows into a table by streaming COPY text over the layer's connection. write_table puts the
 * connection in COPY mode and hands back a writer; the value calls then append fields to a buffer,
 * end_row closes the row, and finish sends the rest and reads the server's verdict. The connection
 * stays in COPY mode until finish or the destructor ends it, so no other statement can run on it
 * meanwhile.
 */
#include <fmt/format.h>
#include <libpq-fe.h>

#include "apphost/pg_layer_p.h"
#include "platform/voice/voice.h"

namespace koru2::pg {

namespace {

// COPY's text format: backslash, tab, line feed and carriage return escaped.
void copy_escape(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// Rows into a table through COPY ... FROM STDIN, in chunks.
class PgTableWriter final : public TableWriter {
 public:
  PgTableWriter(PgLayer& layer, std::string_view label) : layer_(layer), label_(label) {}
  ~PgTableWriter() override {
    if (!finished_) {
      // A non-null message makes the server fail the COPY, so an unfinished table load keeps no
      // rows.
      PQputCopyEnd(layer_.conn(), "abandoned");
      while (PGresult* r = PQgetResult(layer_.conn())) PQclear(r);
    }
  }
  void text(std::string_view utf8) override {
    separate();
    copy_escape(chunk_, utf8);
  }
  void integer(std::int64_t value) override {
    separate();
    chunk_ += std::to_string(value);
  }
  void real(double value) override {
    separate();
    chunk_ += fmt::format("{}", value);
  }
  void date(std::int32_t day) override {
    separate();
    // Day 0 means no date. The NULL mark skips copy_escape, which would double its backslash and
    // turn it into plain text.
    chunk_ += day == 0 ? "\\N" : format_iso_date(day);
  }
  void end_row() override {
    chunk_ += '\n';
    first_ = true;
    // Checked only between rows, so a chunk holds whole rows and may exceed 65536 bytes.
    if (chunk_.size() >= (1u << 16)) flush();
  }
  bool finish(std::string& error) override {
    flush();
    finished_ = true;
    if (PQputCopyEnd(layer_.conn(), nullptr) != 1) ok_ = false;
    Result r(PQgetResult(layer_.conn()));
    if (!succeeded(r.get())) {
      ok_ = false;
      error = _f("cannot write table {}: {}", label_, layer_.message(r.get()));
    }
    while (PGresult* more = PQgetResult(layer_.conn())) PQclear(more);
    if (!ok_ && error.empty()) error = _f("cannot write table {}: {}", label_, layer_.message(nullptr));
    return ok_;
  }

 private:
  // The tab goes before each field but the first: 7 then 8 gives 7, tab, 8.
  void separate() {
    if (!first_) chunk_ += '\t';
    first_ = false;
  }
  void flush() {
    if (chunk_.empty() || !ok_) return;
    if (PQputCopyData(layer_.conn(), chunk_.data(), static_cast<int>(chunk_.size())) != 1) ok_ = false;
    chunk_.clear();
  }

  PgLayer& layer_;
  std::string_view label_;
  std::string chunk_;
  bool first_ = true;
  bool ok_ = true;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<TableWriter> PgLayer::write_table(const RecordDesc& desc, std::string& error) {
  settle();
  std::string names;
  // Values must be written in this field order, since COPY matches them by position.
  for (const FieldDesc& f : desc.fields) names += fmt::format("{}{}", names.empty() ? "" : ", ", f.name);
  Result r(PQexec(conn_, fmt::format("COPY {} ({}) FROM STDIN", desc.label, names).c_str()));
  if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
    error = _f("cannot write table {}: {}", desc.label, message(r.get()));
    return nullptr;
  }
  return std::make_unique<PgTableWriter>(*this, desc.label);
}

}  // namespace koru2::pg
