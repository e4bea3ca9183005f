#include "cli/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "apphost/data_layer.h"
#include "cli/status.h"
#include "platform/files/stop_request.h"
#include "platform/voice/voice.h"

namespace koru2::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGraceMilliseconds = 10000;

int g_pipe[2] = {-1, -1};  // the handler writes the signal's number; the watcher reads it

void on_signal(int signal) {
  const int saved = errno;
  request_stop(signal);
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Waits for a byte; false on timeout. 0 is the watch's own word to finish.
bool next_byte(int timeout_ms, unsigned char& byte) {
  for (;;) {
    pollfd p{g_pipe[0], POLLIN, 0};
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (::read(g_pipe[0], &byte, 1) == 1) return true;
  }
}

// The last resort: what the process made in the temporary folder and beside the output goes,
// and the process ends at once.
[[noreturn]] void end_now(int signal) {
  remove_temporaries();
  ::_exit(exit_status_for_signal(signal));
}

void watch() {
  unsigned char byte = 0;
  if (!next_byte(-1, byte) || byte == 0) return;
  const int signal = stop_requested() > 0 ? stop_requested() : byte;  // a Cancel before it is no signal
  interrupt_statements();
  // The run ends at its next call into the host; a second signal, or a run that does not end
  // in time (a call that waits on something outside), ends the process here.
  if (!next_byte(kGraceMilliseconds, byte) || byte != 0) end_now(signal);
}

struct Saved {
  struct sigaction action[3];
};
Saved g_saved;
std::thread* g_watcher = nullptr;

}  // namespace

SignalWatch::SignalWatch() {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  // The watcher takes no signal: they go to the thread that runs the letters, whose waiting
  // system calls they interrupt (no SA_RESTART).
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : kSignals) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  g_watcher = new std::thread(watch);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  for (std::size_t i = 0; i < 3; ++i) {
    struct sigaction a {};
    a.sa_handler = on_signal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = 0;
    ::sigaction(kSignals[i], &a, &g_saved.action[i]);
  }
}

SignalWatch::~SignalWatch() {
  if (g_watcher == nullptr) return;
  for (std::size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_saved.action[i], nullptr);
  const unsigned char done = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &done, 1);
  g_watcher->join();
  delete g_watcher;
  g_watcher = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return _("a signal");
  }
}

}  // namespace koru2::cli
