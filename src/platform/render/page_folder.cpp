// The run's folder of page files and the sink that fills it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files/file_service.h"
#include "platform/files/stop_request.h"
#include "platform/profile/stage_timer.h"
#include "platform/render/local_files.h"
#include "platform/render/page_spool.h"
#include "platform/render/page_pictures.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2 {
namespace {

// The page's bytes with its bitmaps put back where they belong, as the pieces of one write.
std::vector<iovec> page_parts(const WmfPieces& page) {
  std::vector<iovec> parts;
  parts.reserve(2 * page.inserts.size() + 1);
  std::size_t from = 0;
  auto add = [&parts](const char* p, std::size_t n) {
    if (n > 0) parts.push_back({const_cast<char*>(p), n});
  };
  for (const WmfInsert& insert : page.inserts) {
    add(page.bytes.data() + from, insert.at - from);
    add(insert.bytes.data(), insert.bytes.size());
    from = insert.at;
  }
  add(page.bytes.data() + from, page.bytes.size() - from);
  return parts;
}

// The page's bytes in one piece.
std::string whole(const WmfPieces& page) {
  std::string bytes;
  for (const iovec& part : page_parts(page)) bytes.append(static_cast<const char*>(part.iov_base), part.iov_len);
  return bytes;
}

// The pieces written in as few writes as the system takes.
bool write_whole(int fd, std::vector<iovec> parts, std::string& cause) {
  std::size_t next = 0;
  while (next < parts.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - next, IOV_MAX));
    ssize_t n = ::writev(fd, parts.data() + next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      cause = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      cause = std::strerror(EIO);
      return false;
    }
    // Step over what was written, part of a part included.
    auto done = static_cast<std::size_t>(n);
    while (next < parts.size() && done >= parts[next].iov_len) done -= parts[next++].iov_len;
    if (next < parts.size()) {
      parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + done;
      parts[next].iov_len -= done;
    }
  }
  return true;
}

// Whether the system is writing file data to disk right now ("Writeback" of /proc/meminfo
// above zero). Removing a file waits only for its data being written at that moment; dirty
// data not yet being written is dropped at once.
bool writing_back() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nWriteback:");
  if (line == nullptr) return false;
  return std::strtol(line + std::strlen("\nWriteback:"), nullptr, 10) > 0;
}

// Removes the named files of the folder open as `dir` in the order given. Removing a file
// whose data the system is writing to disk waits for that write, and the waits of several
// removers overlap; so helpers join in only when that can happen: the files' data goes with
// their names (the first one has no other name, as an exported page has) and the system is
// writing data back. Otherwise removers would only take turns at the folder's lock, spinning
// for it without ending any sooner. A folder of a few pages, or no thread to be had, is
// removed by the caller alone.
void remove_files(int dir, const std::vector<std::string>& names) {
  constexpr std::size_t kRemovers = 8, kFilesPerRemover = 256;
  std::atomic<std::size_t> next{0};
  auto remove_some = [dir, &names, &next] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();)
      ::unlinkat(dir, names[i].c_str(), 0);
  };
  std::vector<std::thread> helpers;
  std::size_t wanted = std::min(kRemovers - 1, names.size() / kFilesPerRemover);
  if (wanted > 0) {
    struct stat st {};
    const bool own_data = ::fstatat(dir, names.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode) && st.st_nlink == 1;
    if (!own_data || !writing_back()) wanted = 0;
  }
  try {
    while (helpers.size() < wanted) helpers.emplace_back(remove_some);
  } catch (const std::system_error&) {
    // fewer helpers, or none
  }
  remove_some();
  for (std::thread& helper : helpers) helper.join();
}

// The folder is the run's own (mode 0700, a fresh name): the page is written under its final
// name `leaf`, with no temporary name and rename. Nothing reads the folder before the page is
// finished, and a page that fails is removed. Relative to the folder held open, never through
// a link: a folder renamed meanwhile takes the page with it, and no folder put in its place
// receives one. The fault hook's rename step stands for the page becoming final.
void file_page(int folder, const char* leaf, const WmfPieces& bytes, const std::string& path, std::string& cause) {
  const int fd = ::openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    cause = std::strerror(errno);
    return;
  }
  bool written = write_whole(fd, page_parts(bytes), cause);
  if (::close(fd) != 0 && written) {
    cause = std::strerror(errno);
    written = false;
  }
  if (written)
    if (int final_fault = file_fault(FileOp::Rename, path)) cause = render::fault_text(final_fault);
  if (!cause.empty()) ::unlinkat(folder, leaf, 0);
}

// The page appended to the spool in one write, held there under its page file's name.
void spool_page(render::PageSpool& spool, int number, const WmfPieces& bytes, const std::string& path,
                std::string& cause) {
  if (int final_fault = file_fault(FileOp::Rename, path))
    cause = render::fault_text(final_fault);
  else
    spool.append(number, page_parts(bytes), cause);
  if (!cause.empty()) spool.drop(number);
}

// The page held in the spool's memory, else written as a file of the folder.
void hold_page(render::PageSpool& spool, int folder, const char* leaf, int number, const WmfPieces& bytes,
               const std::string& path, std::string& cause) {
  if (!spool.hold(number, page_parts(bytes))) {
    file_page(folder, leaf, bytes, path, cause);
    return;
  }
  if (int final_fault = file_fault(FileOp::Rename, path)) {
    cause = render::fault_text(final_fault);
    spool.drop(number);
  }
}

}  // namespace

PageFolder::PageFolder() {
  std::string note;  // said by the host before the run, which chooses alike
  const std::string base = choose_temp_base(note);
  if (base.empty()) return;
  if (file_fault(FileOp::Create, base)) return;
  std::string error;
  folder_.make(base, kTempPrefix, error);
}

PageFolder::~PageFolder() {
  pdf_pages_.reset();
  spool_.reset();
  if (!folder_.ok()) return;
  // The newest pages go first. The system writes the oldest ones to disk first; a file being
  // written out cannot be removed until that write ends, whereas one whose data is still only
  // in memory goes at once. Removing the newest first brings the data waiting for the disk
  // down fast, so the system stops writing pages that are about to go, and the older pages it
  // has written meanwhile go without waiting. In the folder's own order (hashed), a long run
  // waited for the disk on most of its pages.
  std::vector<std::string> names;
  if (const int listing = ::openat(folder_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); listing >= 0) {
    if (DIR* d = ::fdopendir(listing)) {
      while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
      }
      ::closedir(d);
    } else {
      ::close(listing);
    }
  }
  // "pageNNNN.wmf", more digits past 9999: the longer name is the later page.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a > b;
  });
  remove_files(folder_.fd(), names);
  folder_.remove();  // what cannot go stays
}

bool PageFolder::keep_pages_in_spool(std::string& error) { return keep_pages(true, error); }

bool PageFolder::keep_pages_in_memory(std::string& error) { return keep_pages(false, error); }

bool PageFolder::keep_pages(bool file, std::string& error) {
  if (!folder_.ok()) {
    error = _("no folder for the page files");
    return false;
  }
  if (spool_) return true;
  auto spool = std::make_unique<render::PageSpool>(folder_.fd(), folder_.path(), file, error);
  if (!spool->ok()) return false;
  spool_ = std::move(spool);
  return true;
}

void PageFolder::prepare_pdf_pages() {
  if (folder_.ok() && !pdf_pages_) pdf_pages_ = koru2::prepare_pdf_pages(folder_.fd(), folder_.path());
}

MetafilePageSink::MetafilePageSink(PageFolder& folder, std::vector<std::string>& queue,
                                   TextMetrics& metrics, BitmapForm form)
    : folder_(folder), queue_(queue), metrics_(metrics), form_(form) {}

void MetafilePageSink::page_finished(const Page& page) {
  const profile::StageScope timed(profile::Stage::Metafile);
  ++pages_;
  char name[32];
  std::snprintf(name, sizeof name, "/page%04d.wmf", pages_);
  const std::string path = folder_.path() + name;
  std::string cause;
  if (!folder_.ok()) {
    cause = _("no folder for the page files");
  } else if (int fault = file_fault(FileOp::Write, path)) {
    cause = render::fault_text(fault);
  } else {
    const WmfPieces bytes = write_wmf_pieces(page, metrics_, form_);
    render::PageSpool* spool = folder_.spool();
    if (spool && spool->has_file())
      spool_page(*spool, pages_, bytes, path, cause);
    else if (spool)
      hold_page(*spool, folder_.fd(), name + 1, pages_, bytes, path, cause);
    else
      file_page(folder_.fd(), name + 1, bytes, path, cause);
    if (PdfPagePreparer* pdf = folder_.pdf_pages(); pdf && cause.empty()) {
      const profile::StageScope prepared(profile::Stage::Render);
      pdf->add(pages_, whole(bytes));
    }
  }
  if (!cause.empty()) {
    ++failures_;
    last_error_ = (folder_.ok() ? path : "page " + std::to_string(pages_)) + ": cannot write the page: " + cause;
  }
  // The queue keeps one entry per finished page, written or not, so that page numbers stay
  // right; a page whose file is missing is skipped by the export and refused by the printer.
  // Without a folder the page has no name at all: an empty entry, never a name outside it.
  queue_.push_back(folder_.ok() ? utf8_to_cp1252(path) : std::string());
}

}  // namespace koru2
