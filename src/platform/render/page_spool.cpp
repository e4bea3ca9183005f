// The page spool: the run's pages held in memory up to a bound and appended to one file past
// it, and the lookup of a queued page name in the spools of the process's runs.
#include "platform/render/page_spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/render/local_files.h"
#include "platform/voice/voice.h"

namespace koru2::render {
namespace {

// The spools of the runs in progress (a process may run several at once, one a thread).
struct Spools {
  std::mutex mutex;
  std::vector<const PageSpool*> list;
};

Spools& spools() {
  static Spools* s = new Spools;  // never destroyed: a run may end while the process ends
  return *s;
}

// The page bytes all spools of the process hold in memory.
std::atomic<std::size_t> held_in_memory{0};

// Room for `bytes` more in memory within `bound`, taken when there is.
bool take_memory(std::size_t bytes, std::size_t bound) {
  std::size_t now = held_in_memory.load(std::memory_order_relaxed);
  do {
    if (bytes > bound || now > bound - bytes) return false;
  } while (!held_in_memory.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

// A block of kPageBlock bytes on a boundary of its size, marked for a huge page; null when the
// system gives no memory.
char* map_block() {
  const std::size_t span = 2 * kPageBlock;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kPageBlock - 1) & ~(std::uintptr_t{kPageBlock} - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  if (start + span > aligned + kPageBlock)
    ::munmap(reinterpret_cast<void*>(aligned + kPageBlock), start + span - aligned - kPageBlock);
  auto* block = reinterpret_cast<char*>(aligned);
  ::madvise(block, kPageBlock, MADV_HUGEPAGE);  // without it, pages of the usual size
  return block;
}

// The page number of "pageNNNN.wmf" (four digits or more, no sign), 0 for any other name.
int page_number(std::string_view leaf) {
  constexpr std::string_view head = "page", tail = ".wmf";
  if (leaf.size() < head.size() + 4 + tail.size() || !leaf.starts_with(head) || !leaf.ends_with(tail)) return 0;
  const std::string_view digits = leaf.substr(head.size(), leaf.size() - head.size() - tail.size());
  int n = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || n <= 0) return 0;
  return n;
}

}  // namespace

PageSpool::PageSpool(int folder_fd, std::string folder_path, bool file, std::string& error)
    : folder_(std::move(folder_path) + "/") {
  if (file) {
    fd_ = ::openat(folder_fd, "pages.spool", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return;
    }
  }
  ok_ = true;
  Spools& s = spools();
  const std::lock_guard lock(s.mutex);
  s.list.push_back(this);
}

PageSpool::~PageSpool() {
  if (!ok_) return;
  {
    Spools& s = spools();
    const std::lock_guard lock(s.mutex);
    s.list.erase(std::remove(s.list.begin(), s.list.end(), this), s.list.end());
  }
  for (char* block : blocks_) ::munmap(block, kPageBlock);
  held_in_memory.fetch_sub(blocks_.size() * kPageBlock, std::memory_order_relaxed);
  if (fd_ >= 0) ::close(fd_);
}

char* PageSpool::room(std::size_t bytes) {
  if (bytes == 0 || bytes > kPageBlock) return nullptr;
  if (blocks_.empty() || kPageBlock - block_used_ < bytes) {
    if (!take_memory(kPageBlock, memory_)) return nullptr;
    char* block = map_block();
    if (block == nullptr) {
      held_in_memory.fetch_sub(kPageBlock, std::memory_order_relaxed);
      return nullptr;
    }
    blocks_.push_back(block);
    block_used_ = 0;
  }
  char* at = blocks_.back() + block_used_;
  block_used_ += bytes;
  return at;
}

bool PageSpool::hold(int number, const std::vector<iovec>& parts) {
  std::uint64_t total = 0;
  for (const iovec& part : parts) total += part.iov_len;
  char* held = room(total);
  if (held == nullptr) return false;
  char* to = held;
  for (const iovec& part : parts) to = static_cast<char*>(std::memcpy(to, part.iov_base, part.iov_len)) + part.iov_len;
  const std::lock_guard lock(mutex_);
  if (pages_.size() < static_cast<std::size_t>(number)) pages_.resize(static_cast<std::size_t>(number));
  pages_[static_cast<std::size_t>(number) - 1] = {0, total, held};
  return true;
}

bool PageSpool::append(int number, const std::vector<iovec>& parts, std::string& cause) {
  if (hold(number, parts)) return true;
  std::uint64_t total = 0;
  for (const iovec& part : parts) total += part.iov_len;
  if (fd_ < 0) {
    cause = std::strerror(ENOSPC);
    return false;
  }
  bool written = true;
  std::vector<iovec> rest(parts);
  std::size_t next = 0;
  std::uint64_t at = end_;
  while (written && next < rest.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(rest.size() - next, IOV_MAX));
    const ssize_t n = ::pwritev(fd_, rest.data() + next, count, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      cause = std::strerror(n < 0 ? errno : EIO);
      written = false;
      break;
    }
    at += static_cast<std::uint64_t>(n);
    auto done = static_cast<std::size_t>(n);
    while (next < rest.size() && done >= rest[next].iov_len) done -= rest[next++].iov_len;
    if (next < rest.size()) {
      rest[next].iov_base = static_cast<char*>(rest[next].iov_base) + done;
      rest[next].iov_len -= done;
    }
  }
  const std::lock_guard lock(mutex_);
  if (pages_.size() < static_cast<std::size_t>(number)) pages_.resize(static_cast<std::size_t>(number));
  Entry& entry = pages_[static_cast<std::size_t>(number) - 1];
  if (written) {
    entry = {end_, total, nullptr};
    end_ = at;
  } else {
    entry = {};
  }
  return written;
}

void PageSpool::drop(int number) {
  const std::lock_guard lock(mutex_);
  if (number > 0 && static_cast<std::size_t>(number) <= pages_.size()) pages_[static_cast<std::size_t>(number) - 1] = {};
}

bool PageSpool::read(std::string_view name, std::size_t cap, std::string& out, std::string& why,
                     bool& found) const {
  found = false;
  if (!name.starts_with(folder_)) return false;
  const std::string_view leaf = name.substr(folder_.size());
  const int number = leaf.find('/') == std::string_view::npos ? page_number(leaf) : 0;
  std::uint64_t at = 0, size = 0;
  {
    const std::lock_guard lock(mutex_);
    if (number <= 0 || static_cast<std::size_t>(number) > pages_.size()) return false;
    const Entry& entry = pages_[static_cast<std::size_t>(number) - 1];
    if (entry.size == 0) return false;  // not written: no such page, as without the spool
    found = true;
    if (entry.size > cap) {
      why = _("file too large");
      return false;
    }
    if (entry.held != nullptr) {
      out.assign(entry.held, entry.size);
      return true;
    }
    at = entry.at;
    size = entry.size;
  }
  out.resize(size);
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::strerror(n < 0 ? errno : EIO);
      out.clear();
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace koru2::render

namespace koru2 {

bool held_page(const std::string& name, std::string& bytes, bool& found) {
  found = false;
  render::Spools& s = render::spools();
  const std::lock_guard lock(s.mutex);
  for (const render::PageSpool* spool : s.list) {
    std::string why;
    const bool ok = spool->read(name, SIZE_MAX, bytes, why, found);  // a linked file has no bound either
    if (found) return ok;
  }
  return false;
}

}  // namespace koru2

namespace koru2::render {

bool read_page(const std::string& name, std::size_t cap, std::string& out, std::string& why) {
  {
    Spools& s = spools();
    const std::lock_guard lock(s.mutex);
    for (const PageSpool* spool : s.list) {
      bool found = false;
      const bool ok = spool->read(name, cap, out, why, found);
      if (found) return ok;
    }
  }
  return read_regular_file(name, cap, out, why);
}

}  // namespace koru2::render
