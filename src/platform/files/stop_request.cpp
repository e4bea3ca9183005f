/*
 * Keeps the process-wide stop number in an atomic and the temporary paths in a table behind a
 * mutex. stop_asked() joins that number with two flags that belong to the calling thread.
 * TempFolder enters a folder once it is open and takes it out before closing it, so lookups and
 * the last-resort removal never meet a closed descriptor of its own.
 */
#include "platform/files/stop_request.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/files/temp_folder.h"

namespace koru2 {

namespace {

std::atomic<int> g_stop{0};
thread_local const std::atomic<bool>* t_cancel = nullptr;
thread_local const std::atomic<bool>* t_abort = nullptr;
static_assert(std::atomic<int>::is_always_lock_free, "request_stop must be async-signal-safe");

struct Temporaries {
  std::mutex mutex;
  struct Entry {
    std::string path;
    // Negative for an entry known by path alone; the descriptor is borrowed and never closed here.
    int folder_fd;
  };
  std::map<int, Entry> paths;
  int next = 0;
};

Temporaries& temporaries() {
  static Temporaries* t = new Temporaries;  // never destroyed: it may be used while the process ends
  return *t;
}

}  // namespace

void request_stop(int signal) noexcept {
  int none = 0;
  // Swaps only from 0: after -1, a later 15 changes nothing.
  g_stop.compare_exchange_strong(none, signal);
}

int stop_requested() noexcept { return g_stop.load(); }

void clear_stop_request() noexcept { g_stop.store(0); }

void set_thread_cancel(const std::atomic<bool>* flag) noexcept { t_cancel = flag; }

void set_thread_abort(const std::atomic<bool>* flag) noexcept { t_abort = flag; }

bool stop_asked() noexcept {
  return g_stop.load() != 0 || (t_cancel != nullptr && t_cancel->load()) || (t_abort != nullptr && t_abort->load());
}

void throw_if_stop_requested() {
  if (stop_asked()) throw StopRequested{};
}

int remember_temporary(const std::string& path, int folder_fd) {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  const int id = ++t.next;
  t.paths.emplace(id, Temporaries::Entry{path, folder_fd});
  return id;
}

int temporary_folder_of(std::string_view path, std::size_t& length) noexcept {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  for (const auto& [id, entry] : t.paths) {
    // At least one character must follow the slash: "/tmp/a" matches "/tmp/a/x", but neither
    // "/tmp/a/" nor "/tmp/ab/x".
    if (entry.folder_fd < 0 || path.size() <= entry.path.size() + 1 || !path.starts_with(entry.path) ||
        path[entry.path.size()] != '/')
      continue;
    length = entry.path.size();
    return entry.folder_fd;
  }
  return -1;
}

void forget_temporary(int id) noexcept {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  // An id already gone, as after remove_temporaries(), erases nothing.
  t.paths.erase(id);
}

void remove_temporaries() noexcept {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  for (const auto& [id, entry] : t.paths) {
    if (entry.folder_fd >= 0) {
      remove_folder_at(entry.folder_fd, entry.path);
    } else {
      std::error_code ec;
      // With the error code, a path that cannot be removed does not keep the loop from the rest.
      std::filesystem::remove_all(entry.path, ec);
    }
  }
  t.paths.clear();
}

}  // namespace koru2
