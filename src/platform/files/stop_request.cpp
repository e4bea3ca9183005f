#include "platform/files/stop_request.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

namespace koru2 {

namespace {

std::atomic<int> g_stop{0};
thread_local const std::atomic<bool>* t_cancel = nullptr;
static_assert(std::atomic<int>::is_always_lock_free, "request_stop must be async-signal-safe");

struct Temporaries {
  std::mutex mutex;
  std::map<int, std::string> paths;
  int next = 0;
};

Temporaries& temporaries() {
  static Temporaries* t = new Temporaries;  // never destroyed: it may be used while the process ends
  return *t;
}

}  // namespace

void request_stop(int signal) noexcept {
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
}

int stop_requested() noexcept { return g_stop.load(); }

void clear_stop_request() noexcept { g_stop.store(0); }

void set_thread_cancel(const std::atomic<bool>* flag) noexcept { t_cancel = flag; }

bool stop_asked() noexcept { return g_stop.load() != 0 || (t_cancel != nullptr && t_cancel->load()); }

void throw_if_stop_requested() {
  if (stop_asked()) throw StopRequested{};
}

int remember_temporary(const std::string& path) {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  const int id = ++t.next;
  t.paths.emplace(id, path);
  return id;
}

void forget_temporary(int id) noexcept {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  t.paths.erase(id);
}

void remove_temporaries() noexcept {
  Temporaries& t = temporaries();
  const std::lock_guard lock(t.mutex);
  for (const auto& [id, path] : t.paths) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  t.paths.clear();
}

}  // namespace koru2
