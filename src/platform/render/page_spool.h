#pragma once
// The run's pages kept in memory and in one append-only file of its page folder instead of a
// file each, for runs whose pages nobody opens as files: the renderer's readers find a queued
// page name there. Private to this folder.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace koru2::render {

// The page bytes the spools of a process hold in memory at most, all runs together; the pages
// past it go to the spools' files. Holding a page costs no system call, whereas each page
// written to and read back from a file costs the kernel more than the rest of its way into a
// PDF; the bound keeps a long run, or many at once, from growing without end.
inline constexpr std::size_t kPagesInMemory = 64u << 20;
// Held pages are copied end to end into blocks of this size (a page larger than one goes to the
// file), each a huge page of memory where the system gives one: a fault of the memory's
// own for every 4 KiB cost the kernel as much as the file did.
inline constexpr std::size_t kPageBlock = 2u << 20;

class PageSpool {
 public:
  // The spool of the folder open as `folder_fd`, whose path is `folder_path` (UTF-8): the
  // queue's page names "<folder_path>/pageNNNN.wmf" are looked up in it while it lives. With
  // `file`, the pages past the memory go to its file "pages.spool", made now; ok() is false
  // when it cannot be made (`error` says why). Without, they are the caller's to write.
  PageSpool(int folder_fd, std::string folder_path, bool file, std::string& error);
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;
  bool ok() const { return ok_; }
  bool has_file() const { return fd_ >= 0; }
  // The bytes of this process's spools held in memory at most while this one takes pages
  // (kPagesInMemory unless set; 0: none is held).
  void set_memory(std::size_t bytes) { memory_ = bytes; }

  // Appends page `number` (1, 2, ... in order) made of `parts`: held in memory while the
  // process's held pages stay within the bound, else written at the file's end. False with the
  // cause when it could not be written whole (the page is then not held, and its bytes are
  // written over).
  bool append(int number, const std::vector<iovec>& parts, std::string& cause);
  // Holds page `number` in memory when the bound leaves room: false when it does not.
  bool hold(int number, const std::vector<iovec>& parts);
  // Page `number` is not held (a page that failed before it was appended).
  void drop(int number);

  // The page's bytes when the name is one of this spool's pages and it was written (`found`
  // set; false with `why` when it cannot be read or is over `cap` bytes). `found` false: not
  // one of its pages, nothing else changed.
  bool read(std::string_view name, std::size_t cap, std::string& out, std::string& why, bool& found) const;

 private:
  struct Entry {
    std::uint64_t at = 0;
    std::uint64_t size = 0;      // 0: the page was not written
    const char* held = nullptr;  // the bytes of a page held in memory, else null
  };
  // Room for `bytes` in the last block, or in a new one; null when the bound leaves none.
  char* room(std::size_t bytes);
  bool ok_ = false;
  int fd_ = -1;
  std::size_t memory_ = kPagesInMemory;
  std::vector<char*> blocks_;    // kPageBlock bytes each
  std::size_t block_used_ = 0;   // bytes of the last block
  std::string folder_;  // "<folder_path>/"
  std::uint64_t end_ = 0;
  mutable std::mutex mutex_;
  std::vector<Entry> pages_;  // page n at n - 1
};

// Reads a page of the run (a UTF-8 name, as the queue's name converted): from the spool of the
// page folder that holds it, else from its file (a regular file of at most `cap` bytes).
bool read_page(const std::string& name, std::size_t cap, std::string& out, std::string& why);

}  // namespace koru2::render
