#include <fmt/format.h>
#include <libpq-fe.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <iostream>

#include "platform/files/stop_request.h"
#include "platform/front/notices.h"

#include "apphost/pg_layer_p.h"
#include "platform/voice/voice.h"

namespace koru2 {

namespace pg {

namespace {

std::string column_decl(const FieldDesc& f) {
  switch (f.type) {
    case FieldType::Cstring:
    case FieldType::String:
      return fmt::format("{} char({}) COLLATE \"C\" NOT NULL DEFAULT ''", f.name, std::max<std::size_t>(1, text_capacity(f)));
    case FieldType::Date:
      return fmt::format("{} date", f.name);
    case FieldType::Real:
      return fmt::format("{} double precision NOT NULL DEFAULT 0", f.name);
    default:
      return fmt::format("{} integer NOT NULL DEFAULT 0", f.name);
  }
}

// libpq's text with every double-quoted part left out: its URI errors quote the piece they
// could not read, which may be the password or the whole URI.
std::string without_quoted(std::string_view text) {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      if (!quoted) out += "\"...\"";
      quoted = !quoted;
    } else if (!quoted) {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

NoticeKind notice_kind(std::string_view severity, const char* sqlstate) {
  if (sqlstate == nullptr || *sqlstate == '\0') return NoticeKind::OutOfStep;
  if (severity == "FATAL" || severity == "PANIC" || std::string_view(sqlstate).starts_with("57P"))
    return NoticeKind::SessionEnds;
  return NoticeKind::Said;
}

std::string ServerNotices::line_for(std::string_view severity, std::string_view text) {
  std::string line = fmt::format("{}: {}{}{}", server_, severity, severity.empty() ? "" : ": ", one_line(text));
  if (std::find(said_.begin(), said_.end(), line) != said_.end()) return {};
  said_.push_back(line);
  return line;
}

std::string ServerNotices::take(NoticeKind kind, std::string_view severity, std::string_view text) {
  switch (kind) {
    case NoticeKind::Said: return line_for(severity, text);
    case NoticeKind::SessionEnds:
      if (end_.empty() || end_ == out_of_step_reason()) end_ = one_line(text);
      return {};
    case NoticeKind::OutOfStep:
      // Answers that belong to no statement come after the session's end, or were read past it.
      if (end_.empty()) end_ = out_of_step_reason();
      return {};
  }
  return {};
}

void ServerNotices::receive(void* self, const PGresult* r) {
  auto* notices = static_cast<ServerNotices*>(self);
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY);
  const char* unlocalized = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  const NoticeKind kind = notice_kind(unlocalized ? unlocalized : "", PQresultErrorField(r, PG_DIAG_SQLSTATE));
  const std::string line = notices->take(kind, severity ? severity : "", primary ? primary : PQresultErrorMessage(r));
  if (line.empty()) return;
  if (notice_sink_set()) {
    notice(line);
  } else {
    std::cerr << "koru2: " << line << '\n';  // not a message
  }
}

std::string out_of_step_reason() { return _("the server's answers no longer match the statements sent"); }

long long setting_milliseconds(std::string_view shown) {
  long long number = 0;
  const auto [end, ec] = std::from_chars(shown.data(), shown.data() + shown.size(), number);
  if (ec != std::errc() || number < 0) return -1;
  const std::string_view unit(end, static_cast<std::size_t>(shown.data() + shown.size() - end));
  struct Unit {
    std::string_view name;
    long long per, div;
  };
  constexpr Unit kUnits[] = {{"", 1, 1},           {"ms", 1, 1},          {"s", 1000, 1}, {"min", 60000, 1},
                             {"h", 3600000, 1},    {"d", 86400000, 1},    {"us", 1, 1000}};
  for (const Unit& u : kUnits) {
    if (unit != u.name) continue;
    const long long ms = number / u.div * u.per;
    return u.div > 1 && number > 0 && ms == 0 ? 1 : ms;  // a few microseconds still bound
  }
  return -1;
}

int connect_timeout_seconds(const PGconn* conn) {
  int seconds = 0;
  PQconninfoOption* options = conn ? PQconninfo(const_cast<PGconn*>(conn)) : nullptr;
  for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
    if (std::string_view(o->keyword) != "connect_timeout" || !o->val) continue;
    const std::string_view v = o->val;
    std::from_chars(v.data(), v.data() + v.size(), seconds);
  }
  PQconninfoFree(options);
  // libpq's own rule: none below 2 s, 0 or less waits without end.
  return seconds <= 0 ? 0 : std::max(seconds, 2);
}

namespace {

// What ends the wait of a connection being made: interrupt_statements() (a signal's watcher,
// a Cancel) writes to an eventfd the wait watches beside the connection's socket.
class ConnectWake final : public Interruptible {
 public:
  ConnectWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ >= 0) registered_ = register_interruptible(this);
  }
  ~ConnectWake() {
    if (registered_) unregister_interruptible(this);
    if (fd_ >= 0) ::close(fd_);
  }
  ConnectWake(const ConnectWake&) = delete;
  ConnectWake& operator=(const ConnectWake&) = delete;
  void interrupt() noexcept override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool registered_ = false;
};

}  // namespace

Connected connect(const char* const* keys, const char* const* values, ServerNotices& notices, PGconn*& conn) {
  conn = PQconnectStartParams(keys, values, 1);
  if (!conn) return Connected::No;
  // Before the first byte from the server: a role's or a database's setting may warn as the
  // session starts, and that notice is ours to say like any other.
  notices.watch(conn);
  if (PQstatus(conn) == CONNECTION_BAD) return Connected::No;
  using Clock = std::chrono::steady_clock;
  const int timeout = connect_timeout_seconds(conn);
  const ConnectWake wake;
  // Each server of a list has the whole timeout, as libpq gives it when it waits itself.
  std::string trying = fmt::format("{}:{}", PQhost(conn) ? PQhost(conn) : "", PQport(conn) ? PQport(conn) : "");
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout);
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;  // libpq's rule for the first wait
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) return Connected::No;
    if (stop_asked()) return Connected::Stopped;
    int wait_ms = -1;
    if (timeout > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Connected::TimedOut;
      wait_ms = static_cast<int>(std::min<long long>(left, 60000));
    }
    pollfd waits[2] = {{PQsocket(conn), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
                       {wake.fd(), POLLIN, 0}};
    const int ready = ::poll(waits, wake.fd() >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return Connected::No;
    if (ready <= 0 || waits[0].revents == 0) continue;  // a signal, the wake or the time: looked at above
    state = PQconnectPoll(conn);
    const std::string now = fmt::format("{}:{}", PQhost(conn) ? PQhost(conn) : "", PQport(conn) ? PQport(conn) : "");
    if (now != trying) {
      trying = now;
      deadline = Clock::now() + std::chrono::seconds(timeout);
    }
  }
  return Connected::Yes;
}

std::vector<std::string> server_create_statements(const RecordDesc& desc) { return table_statements(desc, column_decl); }

ServerParams server_params(const std::string& uri) {
  ServerParams p;
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &err);
  if (!options) {
    p.why_unreadable = without_quoted(one_line(err ? err : _("out of memory")));
    PQfreemem(err);
    return p;
  }
  p.readable = true;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string_view k = o->keyword;
    if (k == "host" || (k == "hostaddr" && p.host.empty())) p.host = o->val;
    if (k == "port") p.port = o->val;
    if (k == "dbname") p.dbname = o->val;
    if (k == "user") p.user = o->val;
  }
  PQconninfoFree(options);
  return p;
}

std::string describe(const ServerParams& p) {
  if (!p.readable) return "(an unreadable PostgreSQL URI)";
  std::string out;
  auto add = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += fmt::format("{}{}={}", out.empty() ? "" : " ", key, value);
  };
  add("host", p.host);
  add("port", p.port);
  add("dbname", p.dbname);
  add("user", p.user);
  return out.empty() ? "(default PostgreSQL server)" : out;
}

}  // namespace pg

using pg::describe;
using pg::one_line;
using pg::PgLayer;
using pg::Result;
using pg::server_params;
using pg::ServerNotices;
using pg::ServerParams;
using pg::succeeded;

std::string describe_server(const std::string& uri) { return describe(server_params(uri)); }

namespace {

// A URI part with everything but the unreserved characters percent-encoded, so that libpq
// reads it back as the same value.
std::string uri_part(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", b);
    }
  }
  return out;
}

}  // namespace

std::string server_uri_with_password_masked(const std::string& uri) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &err);
  PQfreemem(err);
  if (options == nullptr) return {};
  std::string user, host, port, dbname, query;
  bool password = false;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string_view k = o->keyword;
    if (k == "password") password = true;
    else if (k == "user") user = o->val;
    else if (k == "dbname") dbname = o->val;
    else if (k == "host") host = o->val;
    else if (k == "port") port = o->val;
    else query += fmt::format("{}{}={}", query.empty() ? "?" : "&", k, uri_part(o->val));
  }
  PQconninfoFree(options);
  if (!password) return uri;
  // One host goes where a URI names it; a list of hosts, or a socket folder, as parameters.
  std::string authority;
  if (host.find_first_of(",/") == std::string::npos && port.find(',') == std::string::npos) {
    authority = host.find(':') != std::string::npos ? "[" + host + "]" : uri_part(host);
    if (!port.empty()) {
      authority += ':';
      authority += uri_part(port);
    }
  } else {
    query += fmt::format("{}host={}", query.empty() ? "?" : "&", uri_part(host));
    if (!port.empty()) query += fmt::format("&port={}", uri_part(port));
  }
  return fmt::format("postgresql://{}:****@{}/{}{}", uri_part(user), authority, uri_part(dbname), query);
}

bool server_uri_holds_password(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return true;  // unreadable: assume the worst
  bool found = false;
  for (const PQconninfoOption* p = options; p->keyword != nullptr; ++p) {
    if (std::string_view(p->keyword) == "password" && p->val != nullptr && *p->val != '\0') found = true;
  }
  PQconninfoFree(options);
  return found;
}

std::unique_ptr<DataLayer> open_pg_layer(const std::string& uri, std::string& error) {
  ServerParams params = server_params(uri);
  const std::string name = describe(params);
  // libpq's own text of an unreadable URI may quote it: only the reason is told.
  if (!params.readable) {
    error = _f("cannot open database {}: {}", name, params.why_unreadable);
    return nullptr;
  }
  // Later parameters override earlier ones: the URI may set its own timeout, never the
  // encoding the layer converts from.
  const char* keys[] = {"connect_timeout", "dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {"10", uri.c_str(), "koru2", "UTF8", nullptr};
  auto notices = std::make_unique<ServerNotices>(name);
  PGconn* conn = nullptr;
  const pg::Connected connected = pg::connect(keys, values, *notices, conn);
  if (connected != pg::Connected::Yes) {
    // libpq and the server describe a failed connection by host, port, database and user;
    // neither ever repeats the password.
    const std::string why = connected == pg::Connected::Stopped ? std::string(_("stopped while connecting"))
                            : connected == pg::Connected::TimedOut
                                ? _f("the server did not answer within {} s", pg::connect_timeout_seconds(conn))
                                : one_line(conn ? PQerrorMessage(conn) : _("out of memory"));
    error = _f("cannot open database {}: {}", name, why);
    PQfinish(conn);
    return nullptr;
  }
  // Literals as FNSQLFMT writes them (quotes doubled, backslashes plain), dates as ISO text,
  // reals with every digit.
  Result r(PQexec(conn, "SET standard_conforming_strings = on; SET DateStyle = 'ISO, YMD'; "
                        "SET extra_float_digits = 3"));
  // The savepoint around each statement of a run, parsed once.
  if (succeeded(r.get())) r.reset(PQprepare(conn, "koru2_savepoint", "SAVEPOINT koru2_s", 0, nullptr));
  if (succeeded(r.get())) r.reset(PQprepare(conn, "koru2_release", "RELEASE SAVEPOINT koru2_s", 0, nullptr));
  // The session's own statement timeout, which the role or the database may set: a run's
  // timeout goes in only below it.
  long long own_timeout = 0;
  if (succeeded(r.get())) {
    r.reset(PQexec(conn, "SELECT current_setting('statement_timeout')"));
    if (succeeded(r.get()) && PQntuples(r.get()) == 1)
      own_timeout = std::max(0LL, pg::setting_milliseconds(PQgetvalue(r.get(), 0, 0)));
  }
  if (!succeeded(r.get())) {
    const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
    error = _f("cannot set up the connection to {}: {}", name, one_line(primary ? primary : PQerrorMessage(conn)));
    PQfinish(conn);
    return nullptr;
  }
  return std::make_unique<PgLayer>(conn, std::move(params), std::move(notices), own_timeout);
}

}  // namespace koru2

