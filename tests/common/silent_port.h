#pragma once
// A loopback port whose connections are never answered: a listening socket with a backlog of
// none, its queue filled by connections of its own, so that the kernel drops every further
// connection request and the client waits as it would on a server that does not answer. And a
// look at whether some process is waiting on it now (a connection to it still being made).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace koru2::test {

class SilentPort {
 public:
  SilentPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    // Connections of its own until one is left waiting: the queue is full from then on.
    for (int i = 0; i < 8 && !ready_; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (c < 0) break;
      fillers_.push_back(c);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      pollfd p{c, POLLOUT, 0};
      ready_ = ::poll(&p, 1, 300) == 0;  // still waiting after 0.3 s
    }
    waiting_before_ = waiting();
  }
  ~SilentPort() {
    for (int c : fillers_) ::close(c);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  // Whether connections to it are left waiting here.
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Whether a connection other than its own is being made to it now.
  bool waited_on() const { return waiting() > waiting_before_; }

 private:
  // The connections to the port that are still being made (SYN_SENT in the kernel's table).
  int waiting() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    char remote[64];
    int count = 0;
    const std::string to = "0100007F:" + hex4(port_);
    while (std::getline(table, line)) {
      unsigned state = 0;
      if (std::sscanf(line.c_str(), "%*s %*s %63s %x", remote, &state) == 2 && to == remote && state == 2) ++count;
    }
    return count;
  }
  static std::string hex4(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(n));
    return text;
  }

  int listener_ = -1;
  int port_ = 0;
  bool ready_ = false;
  int waiting_before_ = 0;
  std::vector<int> fillers_;
};

}  // namespace koru2::test
