#pragma once
// The end of a run asked for by SIGINT, SIGTERM or SIGHUP. The handler only records the signal
// and wakes a watcher thread; the watcher stops the running statements and the run ends at its
// next call into the host, through its usual way out, which removes the page folder and the
// print's temporary file. Should the run not end within a grace period, or a second signal
// come, the watcher removes the process's temporary files itself and ends the process with
// status 128 + the signal.

namespace koru2::cli {

class SignalWatch {
 public:
  SignalWatch();   // installs the handlers and starts the watcher
  ~SignalWatch();  // stops the watcher and puts the former handlers back
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
};

// "SIGTERM" for 15, and so on.
const char* signal_name(int signal);

}  // namespace koru2::cli
