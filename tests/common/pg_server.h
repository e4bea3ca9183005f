#pragma once
// A private PostgreSQL server for one test program: a cluster made with initdb in a temporary
// folder, listening only on a unix socket in that folder, with a generated password. It starts
// on first use and is stopped and removed when the program ends; should the program die first,
// a watchdog process that holds the other end of a pipe stops the server and removes the
// folder. As root (the server refuses to run as root) the server runs as "nobody".
//
// When the server cannot be started here, running() is false and why_not() says why: the
// PostgreSQL tests skip with that reason. KORU2_PG_BINDIR names the folder of initdb and pg_ctl
// where they are not found by themselves.
//
// initdb is most of a server's start. When KORU2_PG_TEMPLATE names a folder (the build sets it
// for the tests ctest runs, and clears the folder before and after), the first program to make
// a cluster leaves a copy there, and the later ones start from a copy of that: each program
// still has a cluster of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace koru2::test {

class PgServer {
 public:
  // The server of this test program, started on the first call.
  static PgServer& get() {
    static PgServer server;
    return server;
  }

  bool running() const { return running_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& password() const { return password_; }
  const std::string& socket_dir() const { return dir_; }
  int port() const { return port_; }

  // A connection URI of database `dbname`, with or without the password.
  std::string uri(const std::string& dbname, bool with_password = true) const {
    return "postgresql://koru2" + (with_password ? ":" + password_ : std::string()) + "@/" + dbname +
           "?host=" + dir_ + "&port=" + std::to_string(port_);
  }
  // A password file that gives the password to any client of this server (for PGPASSFILE).
  const std::string& passfile() const { return passfile_; }

  // A new, empty database; its name.
  std::string create_database() {
    const std::string name = "koru2_t" + std::to_string(++databases_);
    exec("postgres", "CREATE DATABASE " + name);
    return name;
  }

  // Runs SQL (one or more statements) on a database; a failure is a test failure.
  void exec(const std::string& dbname, const std::string& sql) const {
    PGconn* c = PQconnectdb(uri(dbname).c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      ADD_FAILURE() << "cannot connect to " << dbname << ": " << PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, sql.c_str());
      const ExecStatusType s = PQresultStatus(r);
      if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) ADD_FAILURE() << PQerrorMessage(c) << "\n" << sql;
      PQclear(r);
    }
    PQfinish(c);
  }

  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  ~PgServer() {
    if (running_) run_as_server_user({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"}, dir_ + "/ctl.log");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    if (watchdog_pipe_ >= 0) ::close(watchdog_pipe_);  // the watchdog finds nothing left to do
    if (watchdog_ > 0) ::waitpid(watchdog_, nullptr, 0);
  }

 private:
  PgServer() { running_ = start(); }

  bool start() {
    bin_ = find_bin();
    if (bin_.empty()) {
      why_not_ = std::getenv("KORU2_PG_BINDIR")
                     ? "PostgreSQL server programs not found (no initdb and pg_ctl in KORU2_PG_BINDIR)"
                     : "PostgreSQL server programs not found (no initdb and pg_ctl in /usr/lib/postgresql/*/bin or on PATH)";
      return false;
    }
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("nobody");
      if (!pw) {
        why_not_ = "running as root and there is no user \"nobody\" to run the PostgreSQL server as";
        return false;
      }
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    }
    if (!make_folder()) return false;
    start_watchdog();

    data_ = dir_ + "/data";
    if (!copy_template() && !make_cluster()) return false;
    port_ = free_port();
    // Only the unix socket in the private folder; no durability needed for tests.
    const std::string options = "-k '" + dir_ + "' -p " + std::to_string(port_) +
                                " -c listen_addresses='' -c fsync=off -c synchronous_commit=off"
                                " -c full_page_writes=off -c shared_buffers=16MB -c max_connections=40";
    const int started = run_as_server_user(
        {bin_ + "/pg_ctl", "-D", data_, "-l", dir_ + "/server.log", "-o", options, "-w", "-t", "60", "start"},
        dir_ + "/ctl.log");
    if (started != 0) {
      why_not_ = "the PostgreSQL server did not start: " + tail(dir_ + "/server.log") + " " + tail(dir_ + "/ctl.log");
      return false;
    }
    passfile_ = dir_ + "/pgpass";
    return write_private(passfile_, "*:*:*:koru2:" + password_ + "\n", false);
  }

  // A new cluster in data_ with a new password, copied to the template folder if there is one
  // and it has none yet.
  bool make_cluster() {
    password_ = random_word(24);
    const std::string pwfile = dir_ + "/pw";
    if (!write_private(pwfile, password_ + "\n", true)) return false;
    const int initdb = run_as_server_user({bin_ + "/initdb", "-D", data_, "-U", "koru2", "--pwfile=" + pwfile,
                                           "--auth-local=scram-sha-256", "--auth-host=scram-sha-256", "-E", "UTF8",
                                           "--locale=C", "-N"},
                                          dir_ + "/initdb.log");
    std::filesystem::remove(pwfile);
    if (initdb != 0) {
      why_not_ = "initdb failed: " + tail(dir_ + "/initdb.log");
      return false;
    }
    save_template();
    return true;
  }

  // The template folder: its cluster in data/, the cluster's password and the server programs'
  // folder in files beside it. Empty when there is none.
  static std::string template_dir() {
    const char* dir = std::getenv("KORU2_PG_TEMPLATE");
    return dir != nullptr ? dir : "";
  }

  // Copied as this process's user (the copy keeps the owner, the server's user), into a
  // folder of its own that then takes the template's name, unless another took it first.
  void save_template() {
    namespace fs = std::filesystem;
    const std::string to = template_dir();
    std::error_code ec;
    if (to.empty() || fs::exists(to, ec)) return;
    const std::string part = to + ".part" + std::to_string(::getpid());
    fs::remove_all(part, ec);
    if (!fs::create_directories(part, ec) || ::chmod(part.c_str(), 0700) != 0 ||
        run({"cp", "-a", data_, part + "/data"}, dir_ + "/template.log", false) != 0 ||
        !write_private(part + "/password", password_, false) || !write_private(part + "/bin", bin_, false) ||
        ::rename(part.c_str(), to.c_str()) != 0) {
      fs::remove_all(part, ec);
    }
  }

  // The template's cluster copied into data_, when there is one made by the same programs.
  bool copy_template() {
    const std::string from = template_dir();
    if (from.empty() || read_text(from + "/bin") != bin_) return false;
    password_ = read_text(from + "/password");
    if (password_.empty() || run({"cp", "-a", from + "/data", data_}, dir_ + "/template.log", false) != 0) {
      std::error_code ec;
      std::filesystem::remove_all(data_, ec);
      return false;
    }
    return true;
  }

  static std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // KORU2_PG_BINDIR when set; else the newest server found under /usr/lib/postgresql, else the
  // one on PATH.
  static std::string find_bin() {
    namespace fs = std::filesystem;
    if (const char* dir = std::getenv("KORU2_PG_BINDIR")) {
      return fs::exists(std::string(dir) + "/initdb") && fs::exists(std::string(dir) + "/pg_ctl") ? dir : "";
    }
    std::string best;
    int best_version = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::string bin = e.path().string() + "/bin";
      const std::string name = e.path().filename().string();
      if (!fs::exists(bin + "/initdb") || !fs::exists(bin + "/pg_ctl")) continue;
      const int version = std::atoi(name.c_str());
      if (version > best_version) {
        best_version = version;
        best = bin;
      }
    }
    if (!best.empty()) return best;
    if (const char* path = std::getenv("PATH")) {
      std::istringstream dirs(path);
      for (std::string d; std::getline(dirs, d, ':');) {
        if (fs::exists(d + "/initdb") && fs::exists(d + "/pg_ctl")) return d;
      }
    }
    return {};
  }

  bool make_folder() {
    namespace fs = std::filesystem;
    std::string base = fs::temp_directory_path().string();
    // The server user must reach the folder, and a socket path is at most 107 bytes.
    struct stat st {};
    if (base.size() > 60 || (uid_ && (::stat(base.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)))) base = "/tmp";
    std::string tmpl = base + "/koru2-pg-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      why_not_ = "cannot make a temporary folder in " + base;
      return false;
    }
    dir_ = tmpl;
    if (uid_ && ::chown(dir_.c_str(), *uid_, *gid_) != 0) {
      why_not_ = "cannot give the folder " + dir_ + " to the server's user";
      return false;
    }
    return true;
  }

  // A process that waits for the end of this one (the pipe's write end closes with it), then
  // stops the server at once and removes the folder.
  void start_watchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string script =
        "cat >/dev/null; pid=$(head -n 1 \"$1/data/postmaster.pid\" 2>/dev/null); "
        "if [ -n \"$pid\" ]; then kill -QUIT \"$pid\" 2>/dev/null; "
        "for i in $(seq 100); do kill -0 \"$pid\" 2>/dev/null || break; sleep 0.1; done; fi; rm -rf \"$1\"";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setsid();  // not in the test's process group: a signal to the group leaves it to clean up
      ::execl("/bin/sh", "sh", "-c", script.c_str(), "koru2-pg-watchdog", dir_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    if (pid < 0) {
      ::close(fds[1]);
      return;
    }
    watchdog_ = pid;
    watchdog_pipe_ = fds[1];
  }

  // Runs a program as the server's user, output into `log`; its exit status, or -1.
  int run_as_server_user(const std::vector<std::string>& argv, const std::string& log) const {
    return run(argv, log, true);
  }

  // Runs a program found on PATH, as the server's user or as this process's, output into `log`.
  int run(const std::vector<std::string>& argv, const std::string& log, bool as_server) const {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (uid_ && as_server) {
        if (::fchown(out, *uid_, *gid_) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(*gid_) != 0 ||
            ::setuid(*uid_) != 0) {
          ::_exit(126);
        }
      }
      ::setenv("LC_ALL", "C", 1);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool write_private(const std::string& path, const std::string& text, bool for_server) {
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
      if (!out) {
        why_not_ = "cannot write " + path;
        return false;
      }
    }
    ::chmod(path.c_str(), 0600);
    if (for_server && uid_ && ::chown(path.c_str(), *uid_, *gid_) != 0) {
      why_not_ = "cannot give " + path + " to the server's user";
      return false;
    }
    return true;
  }

  static std::string random_word(std::size_t n) {
    static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += letters[pick(rd)];
    return out;
  }

  // A port no one listens on now; the socket file's name carries it.
  static int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 54321;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    if (s >= 0) ::close(s);
    return port;
  }

  // The last lines of a log, as one line.
  static std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::string out;
    for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) out += (out.empty() ? "" : " | ") + lines[i];
    return out.empty() ? "(no log)" : out;
  }

  bool running_ = false;
  std::string why_not_;
  std::string bin_, dir_, data_, password_, passfile_;
  std::optional<uid_t> uid_;
  std::optional<gid_t> gid_;
  int port_ = 0;
  int databases_ = 0;
  pid_t watchdog_ = -1;
  int watchdog_pipe_ = -1;
};

}  // namespace koru2::test
