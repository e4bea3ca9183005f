#pragma once
// The run's pages kept in one append-only file of its page folder instead of a file each, for
// runs whose pages nobody opens as files: the renderer's readers find a queued page name there.
// Private to this folder.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace koru2::render {

class PageSpool {
 public:
  // The spool file "pages.spool" made in the folder open as `folder_fd`, whose path is
  // `folder_path` (UTF-8); the queue's page names "<folder_path>/pageNNNN.wmf" are looked up
  // in it while it lives. ok() is false when the file cannot be made (`error` says why).
  PageSpool(int folder_fd, std::string folder_path, std::string& error);
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Appends page `number` (1, 2, ... in order) made of `parts`; false with the cause when it
  // could not be written whole (the page is then not held, and its bytes are written over).
  bool append(int number, const std::vector<iovec>& parts, std::string& cause);
  // Page `number` is not held (a page that failed before it was appended).
  void drop(int number);

  // The page's bytes when the name is one of this spool's pages and it was written (`found`
  // set; false with `why` when it cannot be read or is over `cap` bytes). `found` false: not
  // one of its pages, nothing else changed.
  bool read(std::string_view name, std::size_t cap, std::string& out, std::string& why, bool& found) const;

 private:
  struct Entry {
    std::uint64_t at = 0;
    std::uint64_t size = 0;  // 0: the page was not written
  };
  int fd_ = -1;
  std::string folder_;  // "<folder_path>/"
  std::uint64_t end_ = 0;
  mutable std::mutex mutex_;
  std::vector<Entry> pages_;  // page n at n - 1
};

// Reads a page of the run (a UTF-8 name, as the queue's name converted): from the spool of the
// page folder that holds it, else from its file (a regular file of at most `cap` bytes).
bool read_page(const std::string& name, std::size_t cap, std::string& out, std::string& why);

}  // namespace koru2::render
