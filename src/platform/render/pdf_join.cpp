// The PDF of prepared pages: the parts' fonts and images numbered as one document numbers them
// at their first use, the pages' compressed contents and elements written in order.

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/profile/page_progress.h"
#include "platform/render/local_files.h"
#include "platform/render/pdf_document.h"
#include "platform/render/pdf_prepared.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render::pdf {
namespace {

constexpr std::size_t kMostCompressors = 8;

struct Source {
  PreparedPages* pages = nullptr;
  const PreparedPage* page = nullptr;
};

// A font or image of a part as the document's: (its part, its use without the flags) to the
// document's index, which must be the part's own index for the part's names to hold.
class Resources {
 public:
  // False when a part's resource would take another name in the document.
  bool add(PreparedPages* from, std::uint32_t use) {
    const std::uint32_t local = use & (kImageUse | kUseIndex);
    const auto key = std::make_pair(from, local);
    if (index_.count(key)) return true;
    const bool image = local & kImageUse;
    std::vector<std::pair<PreparedPages*, std::uint32_t>>& list = image ? images_ : fonts_;
    std::size_t g = 0;
    while (g < list.size() && !same(list[g], from, local, image)) ++g;
    if (g == list.size()) list.emplace_back(from, local);
    index_[key] = static_cast<std::uint32_t>(g);
    return g == (local & kUseIndex);
  }
  std::uint32_t index(PreparedPages* from, std::uint32_t use) const {
    return index_.at({from, use & (kImageUse | kUseIndex)});
  }

 private:
  static bool same(const std::pair<PreparedPages*, std::uint32_t>& a, PreparedPages* from, std::uint32_t local,
                   bool image) {
    if (image) {
      const PreparedImage& x = a.first->prepared_image(a.second & kUseIndex);
      const PreparedImage& y = from->prepared_image(local & kUseIndex);
      return x.usage == y.usage && x.dib == y.dib;
    }
    return same_face(a.first->font(a.second), from->font(local));
  }

  std::map<std::pair<PreparedPages*, std::uint32_t>, std::uint32_t> index_;
  std::vector<std::pair<PreparedPages*, std::uint32_t>> fonts_, images_;
};

// Every page's prepared page, the parts' resources named as the document names them, and the
// parts' bitmaps as one document would keep them all; else false.
bool find_sources(const std::vector<std::string>& files, bool queued, std::vector<Source>& sources,
                  Resources& resources, std::vector<PreparedPages*>& parts) {
  for (const std::string& file : files) {
    const std::string name = queued ? cp1252_to_utf8(file) : local_name(file);
    std::size_t number = 0;
    PreparedPages* pages = name.empty() ? nullptr : PreparedPages::holding(name, number);
    const PreparedPage* page = pages ? pages->page(number) : nullptr;
    if (!page) return false;
    sources.push_back({pages, page});
    if (std::find(parts.begin(), parts.end(), pages) == parts.end()) parts.push_back(pages);
    for (std::uint32_t use : page->uses)
      if (!resources.add(pages, use)) return false;
  }
  std::size_t bitmaps = 0;
  for (const PreparedPages* part : parts) {
    if (!part->bitmaps_kept()) return false;
    bitmaps += part->bitmap_bytes();
  }
  return bitmaps <= kBitmapCacheBytes;
}

// The page's fonts and images that the document has not used before, in the page's order.
void first_uses(PdfDocument& doc, const Source& s, const Resources& resources, std::vector<PdfFont*>& fonts,
                std::vector<bool>& images) {
  for (std::uint32_t use : s.page->uses) {
    const std::uint32_t g = resources.index(s.pages, use);
    if (use & kImageUse) {
      if (g >= images.size()) images.resize(g + 1, false);
      if (!images[g]) doc.image(s.pages->prepared_image(use & kUseIndex).image.surface.get(), {}, 0);
      images[g] = true;
    } else if (g == fonts.size()) {
      fonts.push_back(doc.adopt_font(s.pages->font(use & kUseIndex), use & kBoldUse, use & kItalicUse));
    }
  }
}

// The page's record into the document: its characters used, its content and its elements.
void add_record(PdfDocument& doc, const Source& s, const Resources& resources, const std::vector<PdfFont*>& fonts,
                const std::string& record, std::vector<TagNode>& nodes) {
  const char* at = record.data() + s.page->content;
  nodes.clear();
  for (std::uint32_t i = 0; i < s.page->nodes; ++i, at += kPreparedNodeBytes) nodes.push_back(prepared_node(at));
  for (std::uint32_t use : s.page->uses) {
    if (use & kImageUse) continue;
    PdfFont& f = *fonts[resources.index(s.pages, use)];
    for (std::size_t c = 0; c < 256; ++c)
      if (static_cast<unsigned char>(at[c / 8]) >> (c % 8) & 1) f.used[c] = true;
    at += kPreparedUsedBytes;
  }
  doc.add_prepared_page(s.page->w, s.page->h, std::string_view(record.data(), s.page->content));
  doc.structure().add_page(doc.pages().back().object, nodes, s.page->mcids);
}

}  // namespace

bool join_prepared(const std::vector<std::string>& files, bool queued, int copies, const PrintDocument& document,
                   PdfSink sink, void* closure, const std::string& target, std::string& error, bool& joined) {
  std::vector<Source> sources;
  Resources resources;
  std::vector<PreparedPages*> parts;
  joined = find_sources(files, queued, sources, resources, parts);
  if (!joined) return false;
  PdfDocument doc(sink, closure, document);
  // The parts' threads are done: as many compress the structure's object streams meanwhile.
  doc.file().compress_aside(static_cast<int>(std::min<std::size_t>(parts.size(), kMostCompressors)) - 1);
  std::vector<PdfFont*> fonts;
  std::vector<bool> images;
  std::vector<TagNode> nodes;
  std::string record, why;
  std::size_t mark = 0;  // the next bookmark: where the next letter's section begins
  for (const Source& s : sources) {
    const std::size_t index = doc.pages().size();
    while (mark < document.bookmarks.size() &&
           static_cast<std::size_t>(std::max(document.bookmarks[mark].page, 0)) <= index) {
      if (static_cast<std::size_t>(document.bookmarks[mark].page) == index)
        doc.structure().begin_section(document.bookmarks[mark].title);
      ++mark;
    }
    first_uses(doc, s, resources, fonts, images);
    if (!s.pages->read(*s.page, record)) {
      error = _f("{}: cannot read the page: {}", cp1252_to_utf8(files[index]), std::strerror(errno));
      return false;
    }
    add_record(doc, s, resources, fonts, record, nodes);
    if (!doc.file().ok()) return false;
    progress::page_done(progress::PageStage::Print, doc.pages().size(), files.size());
  }
  return finish_copies(doc, document, copies, target, error);
}

}  // namespace koru2::render::pdf
