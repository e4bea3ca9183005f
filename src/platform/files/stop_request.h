#pragma once
// A request that the process's runs stop, made when the process is told to end (a signal),
// and the temporary files and folders that must not outlive the process if it has to end at
// once. A run sees the request at its next call into the host and ends on its usual way out,
// which removes what it made; the list is only for the last resort.

#include <atomic>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace koru2 {

// What request_stop is given when a person asked the run to stop at a window (the progress
// window's Cancel) rather than a signal: the run ends cancelled.
inline constexpr int kStopByUser = -1;

// Asks every run to stop; `signal` is the number of the signal that asked (the first one
// stays). Async-signal-safe.
void request_stop(int signal) noexcept;
// The signal that asked the runs to stop, 0 when nothing did.
int stop_requested() noexcept;
// Forgets the request. No run needs it (the program ends with the run a signal or a Cancel
// stopped); a test that stops a run in its own process clears it before the next test.
void clear_stop_request() noexcept;

// A stop asked for the runs of the calling thread alone (an embedding program's cancel flag,
// read and never written); null for none.
void set_thread_cancel(const std::atomic<bool>* flag) noexcept;
// A second such flag of the calling thread: the stop of one part of a run made on several
// threads, when another part has ended it (null for none).
void set_thread_abort(const std::atomic<bool>* flag) noexcept;
// Whether the runs of this thread are to stop: the process was asked to, or one of the
// thread's flags is set.
bool stop_asked() noexcept;

// What a caller that meets the request throws: the run ends through its usual way out.
struct StopRequested : std::exception {
  const char* what() const noexcept override { return "the run was asked to stop"; }
};
// Throws StopRequested when a stop has been asked for (stop_asked()).
void throw_if_stop_requested();

// A temporary file or folder of this process, removed by remove_temporaries() when the
// process has to end without unwinding. Returns a number for forget_temporary(). A folder
// held open as `folder_fd` is removed through it, and temporary_folder() finds it.
int remember_temporary(const std::string& path, int folder_fd = -1);
// The descriptor of the remembered folder that holds `path` (spelt as remembered, then "/"),
// with the length of the folder's name in `length`; -1 when none does.
int temporary_folder_of(std::string_view path, std::size_t& length) noexcept;
void forget_temporary(int id) noexcept;
// Removes every remembered path (folders with their contents). Not for a signal handler.
void remove_temporaries() noexcept;

}  // namespace koru2
