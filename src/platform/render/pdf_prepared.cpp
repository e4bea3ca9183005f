// Pages prepared for the PDF on the thread that makes them; their records in a file of the
// page folder.

#include "platform/render/pdf_prepared.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace koru2::render::pdf {
namespace {

// The structure elements' roles as a record holds them.
constexpr const char* kRoles[] = {"P", "Table", "TR", "TH", "TD", "Figure"};
constexpr std::size_t kNodeBytes = kPreparedNodeBytes;  // role, marked content, parent
// The 256 characters of a font, eight to a byte, take 32 bytes.
constexpr std::size_t kUsedBytes = kPreparedUsedBytes;  // a flag a character

// Guards `registry`, which the constructor, the destructor and holding() use.
std::mutex registry_mutex;
std::vector<PreparedPages*> registry;

// The number is the role's place in kRoles, which prepared_node() looks up again, so both depend
// on the order of that table. A role not found there becomes 0, a paragraph.
std::uint8_t role_number(const char* role) {
  for (std::size_t i = 0; i < std::size(kRoles); ++i)
    if (std::strcmp(kRoles[i], role) == 0) return static_cast<std::uint8_t>(i);
  return 0;
}

void put_i32(std::string& out, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

// Takes every write of scratch_file_ and keeps nothing.
bool discard(void*, const char*, std::size_t) { return true; }

// "pageNNNN.wmf" (four digits or more): NNNN, else 0.
std::size_t page_number(std::string_view name) {
  // Twelve is "page", four digits and ".wmf". "page0012.wmf" gives 12, and "page0000.wmf" gives 0,
  // the same as no page.
  if (name.size() < 12 || name.substr(0, 4) != "page" || name.substr(name.size() - 4) != ".wmf") return 0;
  std::size_t n = 0;
  for (char c : name.substr(4, name.size() - 8)) {
    // The limit is tested before the next digit is added, so n cannot overflow however long the
    // name is.
    if (c < '0' || c > '9' || n > 100'000'000) return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

TagNode prepared_node(const char* at) {
  TagNode n;
  const auto role = static_cast<std::uint8_t>(at[0]);
  n.role = kRoles[role < std::size(kRoles) ? role : 0];
  // Copied byte by byte because the numbers lie at odd offsets after the one-byte role. They are
  // in the machine's own byte order, as put_i32() left them.
  std::memcpy(&n.mcid, at + 1, 4);
  std::memcpy(&n.parent, at + 5, 4);
  return n;
}

PreparedPages::PreparedPages(int folder_fd, std::string folder_path)
    : folder_(std::move(folder_path) + "/"), scratch_file_(&discard, nullptr), fonts_(scratch_file_) {
  // O_EXCL makes the open fail when the file already exists. The object then stays out of the
  // registry and add() does nothing.
  fd_ = ::openat(folder_fd, "pdf-pages.spool", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  const std::lock_guard lock(registry_mutex);
  registry.push_back(this);
}

PreparedPages::~PreparedPages() {
  {
    // Leaves the registry before the file is closed, so holding() cannot find an object that is
    // going away.
    const std::lock_guard lock(registry_mutex);
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
  }
  if (fd_ >= 0) ::close(fd_);
}

// Outside prepare() there is no page to note the use for. The comparison leaves out the bold and
// italic bits, so a font first asked for in bold and then in regular stays one entry, marked bold.
void PreparedPages::use(std::uint32_t what) {
  if (!uses_) return;
  const std::uint32_t kind = what & (kImageUse | kUseIndex);
  for (std::uint32_t u : *uses_)
    if ((u & (kImageUse | kUseIndex)) == kind) return;
  uses_->push_back(what);
}

const TextMetricsAt* PreparedPages::metrics(const WmfFont& f, double em) {
  const TextMetricsAt* m = fonts_.metrics(play_.pango.context.get(), f, em);
  if (m && m->font)
    use(static_cast<std::uint32_t>(m->font->index) | (f.weight >= 600 ? kBoldUse : 0) | (f.italic ? kItalicUse : 0));
  return m;
}

const FallbackText& PreparedPages::fallback(const WmfFont& f, double em, std::string_view s, PdfFont* face) {
  const FallbackText& t = fonts_.fallback(play_.pango.context.get(), f, em, s, face);
  const std::uint32_t flags = (f.weight >= 600 ? kBoldUse : 0) | (f.italic ? kItalicUse : 0);
  // Each font the text draws on is noted, not only the one asked for.
  for (const PdfFont* font : t.fonts) use(static_cast<std::uint32_t>(font->index) | flags);
  return t;
}

const PdfImage* PreparedPages::image(cairo_surface_t* bitmap, std::string_view dib, std::uint16_t usage) {
  std::size_t i = 0;
  while (i < images_.size() && images_[i].image.surface.get() != bitmap) ++i;
  if (i == images_.size()) {
    PreparedImage kept;
    // The surface is known by its address, so a reference is held: a freed bitmap's address could
    // come back for a different one.
    kept.image.surface.reset(cairo_surface_reference(bitmap));
    kept.image.resource = "Im" + std::to_string(images_.size() + 1);
    kept.dib.assign(dib);
    kept.usage = usage;
    images_.push_back(std::move(kept));
  }
  use(kImageUse | static_cast<std::uint32_t>(i));
  // Points into the vector, so it holds only until the next new image is added.
  return &images_[i].image;
}

bool PreparedPages::prepare(std::string_view bytes, PreparedPage& page, std::string& record) {
  WmfPicture picture;
  std::string why;
  if (!parse_wmf(bytes, picture, why)) return false;
  // The flags gather while a page is played. Clearing them first makes the record hold this page's
  // characters alone.
  for (const auto& f : fonts_.all()) f->used.fill(false);
  uses_ = &page.uses;
  PdfPage played(picture, *this, content_, scratch_);
  const bool ok = played.play(why);
  uses_ = nullptr;
  std::string_view packed;
  if (!ok || !deflater_.compress(content_, kContentLevel, packed)) return false;
  record.assign(packed);
  page.content = static_cast<std::uint32_t>(packed.size());
  page.nodes = static_cast<std::uint32_t>(played.nodes().size());
  page.mcids = played.marked_contents();
  page.w = picture.width_inches() * 72.0;
  page.h = picture.height_inches() * 72.0;
  for (const TagNode& n : played.nodes()) {
    record += static_cast<char>(role_number(n.role));
    put_i32(record, n.mcid);
    put_i32(record, n.parent);
  }
  for (std::uint32_t u : page.uses) {
    // Images have no character flags, and read() leaves them out of the size in the same way.
    if (u & kImageUse) continue;
    char flags[kUsedBytes] = {};
    const PdfFont& f = font(u & kUseIndex);
    for (std::size_t c = 0; c < 256; ++c)
      if (f.used[c]) flags[c / 8] = static_cast<char>(flags[c / 8] | 1 << (c % 8));
    record.append(flags, kUsedBytes);
  }
  return true;
}

void PreparedPages::add(int number, std::string_view bytes) {
  if (number < 1 || fd_ < 0) return;
  // Pages may come in any order; the places skipped stay not ready, and page() gives null for
  // them.
  if (pages_.size() < static_cast<std::size_t>(number)) pages_.resize(static_cast<std::size_t>(number));
  PreparedPage& page = pages_[static_cast<std::size_t>(number) - 1];
  page = {};
  if (!prepare(bytes, page, record_)) {
    page = {};
    return;
  }
  for (std::size_t done = 0; done < record_.size();) {
    const ssize_t n = ::pwrite(fd_, record_.data() + done, record_.size() - done, static_cast<off_t>(end_ + done));
    // An interrupted write is tried again, and a short one goes on from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      page = {};
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  // end_ moves only once the whole record is written, so the next page writes over what a failed
  // one left behind.
  page.at = end_;
  end_ += record_.size();
  page.ready = true;
}

const PreparedPage* PreparedPages::page(std::size_t number) const {
  if (number < 1 || number > pages_.size() || !pages_[number - 1].ready) return nullptr;
  return &pages_[number - 1];
}

bool PreparedPages::read(const PreparedPage& page, std::string& record) const {
  std::size_t fonts = 0;
  for (std::uint32_t u : page.uses) fonts += (u & kImageUse) ? 0 : 1;
  // Must add up to what prepare() appended: 1000 content bytes, 2 nodes and 1 font make 1000 + 18
  // + 32 = 1050.
  const std::size_t size = page.content + page.nodes * kNodeBytes + fonts * kUsedBytes;
  record.resize(size);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd_, record.data() + done, size - done, static_cast<off_t>(page.at + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before the record does, which counts as a failure too.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The pointer is used after the lock is released, so the object must outlive that use.
PreparedPages* PreparedPages::holding(std::string_view name, std::size_t& number) {
  const std::lock_guard lock(registry_mutex);
  for (PreparedPages* pages : registry)
    if (name.size() > pages->folder_.size() && name.substr(0, pages->folder_.size()) == pages->folder_) {
      number = page_number(name.substr(pages->folder_.size()));
      // The first folder that matches decides: a name in it that is no page's gives null without
      // looking further.
      return number ? pages : nullptr;
    }
  return nullptr;
}

}  // namespace koru2::render::pdf

namespace koru2 {

// The caller owns the object, and gets one even when its file could not be made.
std::unique_ptr<PdfPagePreparer> prepare_pdf_pages(int folder_fd, const std::string& folder_path) {
  return std::make_unique<render::pdf::PreparedPages>(folder_fd, folder_path);
}

}  // namespace koru2
