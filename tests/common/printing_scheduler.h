#pragma once
// A private print scheduler for the printing tests: the system's cupsd, started in the
// foreground with its configuration, spool, cache, state and logs in a test folder, listening
// on a free loopback port, with one raw printer whose backend (tests/common/cups/backend.sh)
// keeps every job's document and arguments in a folder. It is stopped when the object goes.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "common/fixture.h"

namespace koru2::test {

// Points the print service's client at `server` ("host:port"), for the environment and for
// the calling thread's cached connection, and back to what it was when the scope ends.
class CupsServerScope {
 public:
  explicit CupsServerScope(const std::string& server) {
    for (const char* name : {"CUPS_SERVER", "LPDEST", "PRINTER"}) {
      const char* v = getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    setenv("CUPS_SERVER", server.c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    cupsSetServer(nullptr);  // forget the cached server; it is read again from the environment
  }
  ~CupsServerScope() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    cupsSetServer(nullptr);
  }
  CupsServerScope(const CupsServerScope&) = delete;
  CupsServerScope& operator=(const CupsServerScope&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A loopback port that nothing listens on (free when asked).
inline int free_loopback_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (s >= 0) ::close(s);
  return port;
}

inline bool accepts_connections(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class PrivateScheduler {
 public:
  static constexpr const char* kPrinter = "koru2test";

  struct Job {
    std::string document;                      // the bytes the printer received
    std::map<std::string, std::string> info;   // user, title, copies, options
  };

  explicit PrivateScheduler(const std::string& folder) : root_(folder + "/cups"), jobs_(root_ + "/jobs") {
    start();
  }
  ~PrivateScheduler() { stop(); }
  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& why_not() const { return why_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& jobs_folder() const { return jobs_; }

  // Waits for the n-th job (numbered from 1) to reach the backend; false when it has not
  // arrived within a minute or the scheduler has gone.
  bool wait_for_job(int n, Job& job) const {
    const std::string base = jobs_ + "/job-" + std::to_string(n);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(base + ".info")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    job.document = read_file(base + ".data");
    std::istringstream lines(read_file(base + ".info"));
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) job.info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
  }

  // The printer's state, as an administrator sets it (cupsdisable, cupsenable, cupsreject):
  // paused, its jobs wait in the queue; resumed; refusing new jobs. `why` becomes the
  // printer's state message. False when the scheduler refuses the request.
  bool pause(const std::string& why) const { return administer(IPP_OP_PAUSE_PRINTER, why); }
  bool resume() const { return administer(IPP_OP_RESUME_PRINTER, ""); }
  bool reject_jobs(const std::string& why) const { return administer(IPP_OP_CUPS_REJECT_JOBS, why); }

  // Jobs that reached the backend so far.
  int jobs_received() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(jobs_)) {
      if (e.path().extension() == ".info") ++n;
    }
    return n;
  }

 private:
  bool administer(ipp_op_t op, const std::string& why) const {
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http == nullptr) return false;
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + kPrinter;
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!why.empty()) ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, why.c_str());
    ipp_t* response = cupsDoRequest(http, request, "/admin/");
    const bool ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    httpClose(http);
    return ok;
  }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  void start() {
    const char* cupsd = "/usr/sbin/cupsd";
    const std::string server_bin = "/usr/lib/cups";
    if (::access(cupsd, X_OK) != 0) {
      why_ = std::string("no print scheduler: ") + cupsd + " is not installed";
      return;
    }
    if (!std::filesystem::is_directory(server_bin + "/daemon")) {
      why_ = "no print scheduler helpers in " + server_bin + "/daemon";
      return;
    }
    namespace fs = std::filesystem;
    for (const char* d : {"", "/conf", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/bin",
                          "/bin/backend", "/jobs"}) {
      fs::create_directories(root_ + d);
    }
    // The scheduler's user (lp, when it runs as root) reaches its folders through the test's.
    fs::permissions(fs::path(root_).parent_path(), fs::perms::owner_all | fs::perms::group_exec |
                                                       fs::perms::others_exec);
    fs::permissions(root_, fs::perms(0755));
    fs::permissions(jobs_, fs::perms::all);
    for (const char* d : {"daemon", "filter", "notifier", "monitor", "cgi-bin"}) {
      std::error_code ec;
      fs::create_directory_symlink(server_bin + "/" + d, root_ + "/bin/" + d, ec);
    }
    // Owner only: a scheduler running as root then runs the backend as root too.
    const std::string backend = root_ + "/bin/backend/koru2test";
    fs::copy_file(std::string(KORU2_SOURCE_DIR) + "/tests/common/cups/backend.sh", backend,
                  fs::copy_options::overwrite_existing);
    fs::permissions(backend, fs::perms::owner_all);

    port_ = free_loopback_port();
    if (port_ <= 0) {
      why_ = "no free loopback port for the print scheduler";
      return;
    }
    const std::string conf = root_ + "/conf/cupsd.conf", files = root_ + "/conf/cups-files.conf";
    write(conf,
          "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
          "LogLevel debug\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
          "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    write(files,
          "ServerRoot " + root_ + "/conf\nRequestRoot " + root_ + "/spool\nTempDir " + root_ +
              "/spool/tmp\nCacheDir " + root_ + "/cache\nStateDir " + root_ + "/state\nServerBin " +
              root_ + "/bin\nErrorLog " + root_ + "/log/error_log\nAccessLog " + root_ +
              "/log/access_log\nPageLog " + root_ + "/log/page_log\nPrintcap " + root_ +
              "/printcap\nFileDevice Yes\n");
    write(root_ + "/conf/printers.conf",
          std::string("<DefaultPrinter ") + kPrinter + ">\nDeviceURI koru2test:" + jobs_ +
              "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");

    const std::string log = root_ + "/log/cupsd.out";
    const pid_t pid = ::fork();
    if (pid < 0) {
      why_ = "cannot start the print scheduler: fork failed";
      return;
    }
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test program
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
      }
      ::execl(cupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts_connections(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "the print scheduler stopped at once: " + last_line(read_file(log)) +
               last_line(read_file(root_ + "/log/error_log"));
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        stop();
        why_ = "the print scheduler did not listen within 30 seconds";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  static std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
  }

  std::string root_, jobs_;
  std::string why_;
  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace koru2::test
