// The reference host's routines: the letter's reads beyond its files (vacation records, salary
// factors and history, company data), its settings, and the statements that serve them,
// prepared once a run and read ahead where each statement costs a round trip.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "apphost/sql_host_p.h"
#include "content/content.h"
#include "platform/profile/stage_timer.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "platform/voice/voice.h"

namespace koru2 {

std::string SqlHost::LEERVSV(std::string_view key, Byte, std::string_view caption, std::string_view type_word,
                             std::string_view default_value) {
  const profile::StageScope timed(profile::Stage::Data);
  Query* s = routine_stmt(Routine::Setting, "SELECT VALOR FROM VSV WHERE CLAVE = ?", false);
  if (s) {
    bind_text(*s, 1, key);
    const Step step = s->step();
    if (step == Step::Error) {
      throw std::runtime_error(_f("database {}: cannot read the setting {}: {}", db_->name(),
                                           cp1252_to_utf8(key), s->error_text()));
    }
    const bool found = step == Step::Row;
    std::string value = found ? utf8_to_cp1252(s->column_text(0)) : std::string();
    s->reset();
    if (found) return value;
  }
  // A setting met for the first time is stored with its default, caption and type word.
  // Inside a run's read transaction the write waits until the run has ended.
  pending_settings_.push_back({std::string(key), std::string(default_value), std::string(caption),
                               std::string(type_word)});
  if (!db_->in_read()) write_pending_settings();
  return std::string(default_value);
}

std::string SqlHost::FNSQLFMT(std::string_view value) {
  auto quoted = [](std::string_view v) {
    std::string out = "'";
    for (char c : v) {
      out += c;
      if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
  };
  if (value.find('\0') == std::string_view::npos) return quoted(value);
  // A value with a zero byte must select its own rows, never those of the text before the
  // zero: on SQLite its pieces joined by char(0) read back as exactly the value; a server's
  // text cannot hold a zero byte, so there it is NULL, which equals nothing.
  if (is_server_uri(config_.db)) return "NULL";
  std::string out = "(";
  for (std::size_t start = 0;;) {
    const std::size_t nul = value.find('\0', start);
    out += quoted(value.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    out += " || char(0) || ";
    start = nul + 1;
  }
  return out + ")";
}

Byte SqlHost::O_TRAEDST_DTX(std::string_view origin, std::string_view code, std::string_view table) {
  dts.clear();
  dts.TABLA = table;
  dts.CODIGO = code;
  if (file(FileId::DTS).fetch() == 0) return 1;
  dtx.clear();
  dtx.ORIGEN = origin;
  dtx.TABLA = table;
  dtx.CODIGO = code;
  if (file(FileId::DTX).fetch() != 0) dtx.clear();
  return 2;
}

void SqlHost::O_VACACI(Queue<GloqvacEntry>& queue) {
  const profile::StageScope timed(profile::Stage::Data);
  queue.free();
  // All of the employee's records are read: the open ones fill the queue, and the balance's
  // fetches by key that follow are answered from the rest.
  const std::string employee = cp1252_to_utf8(emp.EMPLEADO.trimmed());
  std::unique_ptr<Query> stored = read_ahead(vac_ahead_, employee, [&](const std::string& in_list) {
    return fmt::format("SELECT * FROM VAC WHERE EMPLEADO IN ({}) ORDER BY EMPLEADO, ANO, CNS", in_list);
  });
  Query* s = stored ? stored.get() : routine_stmt(Routine::Vacations, "SELECT * FROM VAC WHERE EMPLEADO = ? ORDER BY ANO, CNS");
  if (!s) return;
  s->bind_text(1, employee);
  if (!vacations_.load(*s, employee, "ESTADO", "1")) check_connection(*s);
  s->reset();
  for (const void* row : vacations_.chosen()) {
    queue.buffer.clear();
    std::memcpy(static_cast<void*>(&queue.buffer.RECORD), row, sizeof(VacRecord));
    queue.add();
  }
}

Real SqlHost::O_FACTOR(std::string_view salary_type) {
  const profile::StageScope timed(profile::Stage::Data);
  db_->begin_read();
  FacRecord probe;
  probe.clear();
  probe.TIPO_SAL = rtrim(salary_type);
  FacRecord row;
  switch (factors_.find(*db_, &probe, &row)) {
    case KeyedTable::Answer::Found: return row.FACTOR;
    case KeyedTable::Answer::NotFound: return 1;
    case KeyedTable::Answer::Unavailable: break;
  }
  Query* s = routine_stmt(Routine::Factor, "SELECT FACTOR FROM FAC WHERE TIPO_SAL = ?");
  if (!s) return 1;
  bind_text(*s, 1, rtrim(salary_type));
  const Step step = s->step();
  if (step == Step::Error) check_connection(*s);
  const Real factor = step == Step::Row ? s->column_double(0) : 1.0;
  s->reset();
  return factor;
}

Byte SqlHost::O_CNSHSL() {
  const profile::StageScope timed(profile::Stage::Data);
  // Read ahead: every record up to the date, the latest first; the first is the one.
  if (hsl_ahead_.date != glo.FECHA) hsl_ahead_.rows.forget();
  hsl_ahead_.date = glo.FECHA;
  std::unique_ptr<Query> stored =
      read_ahead(hsl_ahead_, cp1252_to_utf8(emp.EMPLEADO.trimmed()), [&](const std::string& in_list) {
        return fmt::format("SELECT * FROM HSL WHERE EMPLEADO IN ({}) AND {} AND FECHA <= ? ORDER BY EMPLEADO, FECHA DESC",
                           in_list, db_->date_is_set("FECHA"));
      });
  Query* s = stored ? stored.get()
                    : routine_stmt(Routine::SalaryHistory, fmt::format("SELECT * FROM HSL WHERE EMPLEADO = ? AND {} AND FECHA <= ? "
                                                  "ORDER BY FECHA DESC LIMIT 1", db_->date_is_set("FECHA")));
  if (!s) return 1;
  bind_text(*s, 1, emp.EMPLEADO.trimmed());
  s->bind_date(2, glo.FECHA);
  const Step step = s->step();
  if (step == Step::Error) check_connection(*s);
  const bool found = step == Step::Row;
  if (found) load_row(*s, record_desc<HslRecord>(), &hsl, hsl_map_);
  s->reset();
  return found ? 0 : 1;
}

void SqlHost::store_letter_settings() {
  quiet_settings_ = true;
  for (const LetterSetting& s : letter_settings()) LEERVSV(s.key, s.switch_byte, s.caption, s.type_word, s.default_value);
  write_pending_settings();
  quiet_settings_ = false;
}

Query* SqlHost::routine_stmt(Routine routine, const std::string& sql, bool in_view) {
  std::unique_ptr<Query>& stmt = routine_stmts_[static_cast<std::size_t>(routine)];
  if (!stmt) {
    stmt = db_->prepare(sql);
    if (!stmt->ok()) {
      check_connection(*stmt);
      fail(_f("data layer: {}", stmt->error_text()));
    }
  }
  if (in_view) db_->begin_read();
  return stmt->ok() ? stmt.get() : nullptr;
}

std::unique_ptr<Query> SqlHost::read_ahead(ReadAhead& a, const std::string& employee,
                                           const std::function<std::string(const std::string&)>& sql_for) {
  if (!db_->statements_cost_round_trips() || employee.find('\0') != std::string::npos) return nullptr;
  db_->begin_read();
  if (!a.rows.holds(employee)) {
    std::vector<std::string> keys{employee};
    for (std::string& next : sql_file(FileId::EMP).ahead("EMPLEADO", kReadAhead - 1)) {
      const std::string_view key = rtrim(next);
      if (!key.empty() && key.find('\0') == std::string_view::npos &&
          std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.emplace_back(key);
      }
    }
    std::string in_list;
    for (int i = 0; i < kReadAhead; ++i) in_list += i ? ", ?" : "?";
    Query* s = routine_stmt(a.statement, sql_for(in_list));
    if (!s) return nullptr;
    bind_keys(*s, keys, a.date);
    const bool read = a.rows.read(*s, "EMPLEADO", keys);
    s->reset();
    if (!read) {
      check_connection(*s);
      return nullptr;
    }
    // The statement of the next employees, as the miss after these will ask it (its first
    // employee the one after the last read here, with those at hand after it), may run now.
    std::vector<std::string> later;
    const std::vector<std::string> at_hand = sql_file(FileId::EMP).ahead("EMPLEADO", 2 * kReadAhead - 1);
    for (std::size_t i = static_cast<std::size_t>(kReadAhead - 1); i < at_hand.size(); ++i) {
      const std::string_view key = rtrim(at_hand[i]);
      if (key.empty() || key.find('\0') != std::string_view::npos) continue;
      if (std::find(later.begin(), later.end(), key) == later.end()) later.emplace_back(key);
    }
    if (later.size() > 1 && keys.size() == static_cast<std::size_t>(kReadAhead)) {
      bind_keys(*s, later, a.date);
      s->run_ahead();
      s->reset();
    }
  }
  return a.rows.rows_of(employee);
}

void SqlHost::bind_keys(Query& s, const std::vector<std::string>& keys, std::int32_t date) {
  for (int i = 0; i < kReadAhead; ++i) {
    s.bind_text(i + 1, keys[std::min<std::size_t>(static_cast<std::size_t>(i), keys.size() - 1)]);
  }
  if (date) s.bind_date(kReadAhead + 1, date);
}

void SqlHost::check_connection(const Query& q) const {
  if (db_->connection_lost()) {
    throw std::runtime_error(_f("database {}: connection lost: {}", db_->name(), lost_reason(*db_, q)));
  }
}

void SqlHost::write_pending_settings() {
  if (pending_settings_.empty()) return;
  // Without a connection the run has already said so; the settings are stored by a later run.
  if (db_->connection_lost()) {
    pending_settings_.clear();
    return;
  }
  auto s = db_->prepare("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (CLAVE) DO NOTHING");
  if (!s->ok()) {
    if (!quiet_settings_) fail(_f("cannot store settings: {}", s->error_text()));
    pending_settings_.clear();
    return;
  }
  // Each value as the settings record holds it: cut to its field.
  const RecordDesc& vsv = record_desc<VsvRecord>();
  auto cut = [&](std::string_view field, const std::string& value) {
    return std::string_view(value).substr(0, text_capacity(*find_field(vsv, field)));
  };
  // A database that refuses one write refuses the others alike: one line names them all.
  for (std::size_t i = 0; i < pending_settings_.size(); ++i) {
    const PendingSetting& p = pending_settings_[i];
    bind_text(*s, 1, cut("CLAVE", p.key));
    bind_text(*s, 2, cut("VALOR", p.value));
    bind_text(*s, 3, cut("DESCRIPCION", p.caption));
    bind_text(*s, 4, cut("TIPO", p.type_word));
    const bool stored = s->step() != Step::Error;
    s->reset();
    if (!stored && quiet_settings_) break;
    if (!stored) {
      std::string keys;
      for (std::size_t j = i; j < pending_settings_.size(); ++j) {
        keys += fmt::format("{}{}", keys.empty() ? "" : ", ", cp1252_to_utf8(pending_settings_[j].key));
      }
      fail(_n("cannot store the setting {}: {}", "cannot store the settings {}: {}", pending_settings_.size() - i, keys,
              s->error_text()));
      break;
    }
  }
  pending_settings_.clear();
}

}  // namespace koru2
