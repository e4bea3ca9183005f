// Page files to PDF without a drawing library in between: each page's records become one
// content stream, written and compressed as soon as the page is played, so that a run of any
// length keeps only a few numbers a page in memory. Texts are placed character by character
// where the page's advances put them (the advances carry the kerning the page was measured
// with), in simple TrueType fonts of the Windows-1252 character set as the page files hold
// them (or Type 1 fonts of OpenType CFF outlines); fonts are resolved as the rest of the
// renderer resolves them (fontconfig through pango) and embedded at the end as subsets of the
// characters used. Bitmaps become one image each, shared by every page that shows them.

#include "platform/render/pdf_writer.h"

#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/profile/page_progress.h"
#include "platform/render/local_files.h"
#include "platform/render/page_spool.h"
#include "platform/render/pango_fonts.h"
#include "platform/render/pdf_font_program.h"
#include "platform/render/wmf_player.h"
#include "platform/render/wmf_walker.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render {
namespace {

using namespace wmf;

// Content streams are compressed quickly (they are small and many); fonts and images, written
// once, tightly.
constexpr int kContentLevel = 1;
constexpr int kOnceLevel = 9;
// A character is moved to its own position when the font's advances would put it further
// than this from where the page puts it (points): about the rounding of the page's advances
// (a thousandth of an inch), so that only kerning and true moves take a number.
constexpr double kPlaceTolerance = 0.1;
constexpr std::size_t kFlushBytes = 1u << 12;  // small writes: a failing disk is noticed early

struct HbBlobFree {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceFree {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontFree {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobFree>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceFree>;
using HbFont = std::unique_ptr<hb_font_t, HbFontFree>;

// Whether a text shows anything but blanks.
bool has_ink(std::string_view cp1252) {
  return cp1252.find_first_not_of(" \t\r\n\xA0") != std::string_view::npos;
}

// A whole number nearest to v (halves away from zero), without the rounding-mode handling of
// llround: the numbers of a page are far inside the range of a long long.
long long nearest(double v) { return static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5); }

// A number as PDF writes it: at most three decimals, no exponent, no trailing zeros.
void put_number(std::string& out, double v) {
  if (!std::isfinite(v) || std::abs(v) > 1e12) v = 0;
  long long milli = nearest(v * 1000.0);
  char buf[40];
  char* p = buf;
  if (milli < 0) {
    *p++ = '-';
    milli = -milli;
  }
  p = std::to_chars(p, buf + 32, milli / 1000).ptr;
  if (const long long frac = milli % 1000; frac != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + frac / 100);
    if (frac % 100 != 0) {
      *p++ = static_cast<char>('0' + frac / 10 % 10);
      if (frac % 10 != 0) *p++ = static_cast<char>('0' + frac % 10);
    }
  }
  out.append(buf, p);
}

// A number with exactly `decimals` decimals, as printf's "%.*f" gives it in the C locale
// whatever locale the program runs under.
void put_fixed(std::string& out, double v, int decimals) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, decimals);
  out.append(buf, ec == std::errc() ? end : buf);
}

void put_int(std::string& out, long long v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void put_ref(std::string& out, int object) {
  put_int(out, object);
  out += " 0 R";
}

void put_color(std::string& out, std::uint32_t c, const char* op) {
  put_number(out, (c & 0xFF) / 255.0);
  out += ' ';
  put_number(out, ((c >> 8) & 0xFF) / 255.0);
  out += ' ';
  put_number(out, ((c >> 16) & 0xFF) / 255.0);
  out += ' ';
  out += op;
  out += '\n';
}

// A text string of the document (outline, information): plain when it is printable ASCII,
// otherwise UTF-16 with its byte order mark, in hex.
void put_text_string(std::string& out, std::string_view cp1252) {
  const bool plain = std::all_of(cp1252.begin(), cp1252.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
  });
  if (plain) {
    out += '(';
    for (char c : cp1252) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex16 = [&](std::uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  out += "<FEFF";
  const std::string utf8 = cp1252_to_utf8(cp1252);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t u = b;
    int len = 1;
    if (b >= 0xF0) {
      u = b & 0x07;
      len = 4;
    } else if (b >= 0xE0) {
      u = b & 0x0F;
      len = 3;
    } else if (b >= 0xC0) {
      u = b & 0x1F;
      len = 2;
    }
    for (int k = 1; k < len && i + k < utf8.size(); ++k)
      u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (u < 0x20) u = 0x20;
    if (u >= 0x10000) {
      u -= 0x10000;
      hex16(0xD800 + (u >> 10));
      hex16(0xDC00 + (u & 0x3FF));
    } else {
      hex16(u);
    }
  }
  out += '>';
}

// The Unicode character of a Windows-1252 byte as the renderer shows it (control characters
// and the five unassigned bytes as blanks).
std::uint32_t unicode_of(unsigned char b) {
  const char c[1] = {static_cast<char>(b)};
  const std::string utf8 = pango_text(std::string_view(c, 1));
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1) return u[0];
  if (utf8.size() == 2) return (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
  if (utf8.size() == 3) return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  return 0x20;
}

// The byte a page's text byte is shown as: the blank for what the renderer blanks.
unsigned char shown_byte(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D
             ? 0x20
             : b;
}

// Deflate in the zlib wrapper that FlateDecode reads, by libdeflate (whole buffers at once,
// about twice zlib's speed at a better ratio); one compressor kept a level.
class Deflater {
 public:
  Deflater() = default;
  ~Deflater() {
    for (libdeflate_compressor* c : compressors_)
      if (c) libdeflate_free_compressor(c);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The compressed bytes stay in a buffer of the deflater's own (never cleared before use)
  // until the next call.
  bool compress(std::string_view in, int level, std::string_view& out) {
    libdeflate_compressor*& c = compressors_[static_cast<std::size_t>(std::clamp(level, 1, 12))];
    if (!c) c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
    if (!c) return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(c, in.size());
    if (bound > capacity_) {
      capacity_ = std::max(bound, capacity_ * 2);
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    const std::size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), buffer_.get(), bound);
    out = std::string_view(buffer_.get(), n);
    return n > 0;
  }

 private:
  std::array<libdeflate_compressor*, 13> compressors_{};
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

// The file's objects, written in order with their places kept for the cross-reference
// stream. Small objects that are no streams (the structure tree's elements) may go packed
// into compressed object streams, a few hundred a stream, which keeps a tagged file small.
class PdfFile {
 public:
  PdfFile(PdfSink sink, void* closure) : sink_(sink), closure_(closure) {
    places_.push_back(0);  // object 0 is the head of the free list
    buf_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }

  int reserve() {
    places_.push_back(0);
    return static_cast<int>(places_.size() - 1);
  }

  // Starts object `n`; its body goes into body() until end().
  std::string& begin(int n) {
    places_[static_cast<std::size_t>(n)] = written_ + buf_.size();
    put_int(buf_, n);
    buf_ += " 0 obj\n";
    return buf_;
  }
  void end() {
    buf_ += "\nendobj\n";
    if (buf_.size() >= kFlushBytes) flush();
  }

  // Starts object `n` inside the object stream being filled; its body goes into the returned
  // string until end_packed().
  std::string& begin_packed(int n) {
    if (!packed_first_) packed_first_ = reserve();
    packed_index_.push_back({n, packed_body_.size()});
    places_[static_cast<std::size_t>(n)] =
        kPackedFlag | static_cast<std::uint64_t>(packed_first_) << 16 | (packed_index_.size() - 1);
    return packed_body_;
  }
  void end_packed() {
    packed_body_ += '\n';
    if (packed_index_.size() >= kPackedObjects) flush_packed();
  }

  // Object `n` as a stream: `dict` holds the dictionary's entries without the length and the
  // filter; the data is compressed at `level` (0: not compressed).
  void stream(int n, std::string_view dict, std::string_view data, int level) {
    std::string_view body = data, compressed;
    const bool packed = level > 0 && deflater_.compress(data, level, compressed);
    if (packed) body = compressed;
    std::string& o = begin(n);
    o += "<<";
    o += dict;
    if (packed) o += "/Filter/FlateDecode";
    o += "/Length ";
    put_int(o, static_cast<long long>(body.size()));
    o += ">>\nstream\n";
    if (body.size() > kFlushBytes) {
      flush();
      write(body.data(), body.size());
    } else {
      o += body;
    }
    buf_ += "\nendstream";
    end();
  }

  // The cross-reference stream with the trailer's entries (`trailer`: /Root, /Info, …); then
  // everything is handed to the sink. The file's identifier is a digest of where its objects
  // are and of the trailer: the same document gives the same identifier.
  bool finish(std::string_view trailer) {
    flush_packed();
    const int xref = reserve();
    places_[static_cast<std::size_t>(xref)] = written_ + buf_.size();
    std::uint64_t widest = 0;
    for (std::uint64_t p : places_) widest = std::max(widest, p & kPackedFlag ? p >> 16 & kObjectMask : p);
    int width = 1;
    while (width < 8 && (widest >> (8 * width)) != 0) ++width;
    std::string rows;
    rows.reserve(places_.size() * static_cast<std::size_t>(3 + width));
    auto field = [&rows](std::uint64_t v, int bytes) {
      for (int b = bytes - 1; b >= 0; --b) rows += static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    for (std::size_t i = 0; i < places_.size(); ++i) {
      const std::uint64_t p = places_[i];
      if (i == 0) {
        field(0, 1);
        field(0, width);
        field(0xFFFF, 2);
      } else if (p & kPackedFlag) {
        field(2, 1);
        field(p >> 16 & kObjectMask, width);
        field(p & 0xFFFF, 2);
      } else {
        field(1, 1);
        field(p, width);
        field(0, 2);
      }
    }
    for (std::uint64_t p : places_) {
      digest_[0] = (digest_[0] ^ p) * 1099511628211ull;
      digest_[1] = (digest_[1] ^ (p >> 7)) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
    }
    for (char c : trailer) digest_[1] = (digest_[1] ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string dict = "/Type/XRef/Size ";
    put_int(dict, static_cast<long long>(places_.size()));
    dict += "/W[1 ";
    put_int(dict, width);
    dict += " 2]";
    dict += trailer;
    dict += "/ID[<";
    dict += digest_hex();
    dict += "><";
    dict += digest_hex();
    dict += ">]";
    const std::uint64_t at = places_[static_cast<std::size_t>(xref)];
    stream(xref, dict, rows, kXrefLevel);
    buf_ += "startxref\n";
    put_int(buf_, static_cast<long long>(at));
    buf_ += "\n%%EOF\n";
    flush();
    return ok_;
  }

  bool ok() const { return ok_; }

 private:
  static constexpr std::uint64_t kPackedFlag = 1ull << 63;
  static constexpr std::uint64_t kObjectMask = (1ull << 40) - 1;
  static constexpr std::size_t kPackedObjects = 1000;
  static constexpr int kXrefLevel = 6;

  void flush_packed() {
    if (packed_index_.empty()) return;
    std::string head;
    for (const auto& [n, at] : packed_index_) {
      put_int(head, n);
      head += ' ';
      put_int(head, static_cast<long long>(at));
      head += ' ';
    }
    std::string dict = "/Type/ObjStm/N ";
    put_int(dict, static_cast<long long>(packed_index_.size()));
    dict += "/First ";
    put_int(dict, static_cast<long long>(head.size()));
    head += packed_body_;
    stream(packed_first_, dict, head, kContentLevel);
    packed_index_.clear();
    packed_body_.clear();
    packed_first_ = 0;
  }

  void flush() {
    write(buf_.data(), buf_.size());
    buf_.clear();
  }
  void write(const char* data, std::size_t size) {
    if (ok_ && size > 0 && !sink_(closure_, data, size)) ok_ = false;
    written_ += size;
  }
  std::string digest_hex() const {
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(digest_[0]),
                  static_cast<unsigned long long>(digest_[1]));
    return hex;
  }

  PdfSink sink_;
  void* closure_;
  std::string buf_;
  // Where each object is: its offset in the file, or (flagged) its object stream and index.
  std::vector<std::uint64_t> places_;
  std::string packed_body_;
  std::vector<std::pair<int, std::size_t>> packed_index_;
  int packed_first_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t digest_[2] = {1469598103934665603ull, 0x84222325CBF29CE4ull};
  Deflater deflater_;
  bool ok_ = true;
};

// A font file as fontconfig chose it for a face, weight and slant, with the advances of the
// Windows-1252 characters and the characters the document shows in it.
struct PdfFont {
  std::string resource;  // "F1", …
  int object = 0;
  HbFace face;
  HbFont font;  // at the face's own units
  unsigned upem = 1000;
  std::array<int, 256> widths{};  // thousandths of the em, as the Widths array says them
  std::array<bool, 256> used{};
  bool bold = false, italic = false;
};

// What text needs of a font at one size: the line's ascent and height as the renderer lays a
// line out, and where underline and strike-out go.
struct TextMetricsAt {
  PdfFont* font = nullptr;
  double baseline = 0, height = 0;
  double underline_pos = 0, underline_thick = 0, strike_pos = 0, strike_thick = 0;
};

struct PdfImage {
  SurfacePtr surface;  // a reference of our own, so that the key cannot be reused
  std::string resource;
  int object = 0;
};

// An element of a page's part of the structure tree: its standard role, the marked content
// it holds (`mcid`, −1 for none) and the element it belongs to (an index of the page's
// elements, which come after their parent; −1 for the page's top level).
struct TagNode {
  const char* role = "P";
  int mcid = -1;
  int parent = -1;
};

class PdfDocument {
 public:
  PdfDocument(PdfSink sink, void* closure, const PrintDocument& doc)
      : file_(sink, closure), doc_(doc) {
    catalog_ = file_.reserve();
    pages_ = file_.reserve();
    resources_ = file_.reserve();
    info_ = file_.reserve();
    struct_root_ = file_.reserve();
    document_elem_ = file_.reserve();
  }

  const PrintDocument& document() const { return doc_; }

  // A letter begins at the next page: its section of the structure tree, titled `title`.
  void begin_section(std::string_view title) {
    end_section();
    section_ = file_.reserve();
    section_title_ = title;
  }

  // The structure of the page just added: its elements under the current section (or the
  // document), and the page's entry of the parent tree (its marked contents' elements).
  void add_page_structure(const std::vector<TagNode>& nodes, int mcids) {
    const PageEntry& page = pages_list_.back();
    const int parent = section_ ? section_ : document_elem_;
    std::vector<int>& top = section_ ? section_kids_ : document_kids_;
    marked_.assign(static_cast<std::size_t>(std::max(mcids, 0)), 0);
    const std::size_t n = nodes.size();
    // The elements take consecutive numbers; each one's children are linked in order.
    const int first = n ? file_.reserve() : 0;
    for (std::size_t i = 1; i < n; ++i) file_.reserve();
    first_kid_.assign(n, -1);
    next_kid_.assign(n, -1);
    last_kid_.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
      const int up = nodes[i].parent;
      if (up < 0) {
        top.push_back(first + static_cast<int>(i));
        continue;
      }
      const auto u = static_cast<std::size_t>(up);
      if (last_kid_[u] < 0)
        first_kid_[u] = static_cast<int>(i);
      else
        next_kid_[static_cast<std::size_t>(last_kid_[u])] = static_cast<int>(i);
      last_kid_[u] = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const TagNode& t = nodes[i];
      std::string& o = file_.begin_packed(first + static_cast<int>(i));
      o += "<</S/";
      o += t.role;
      o += "/P ";
      put_ref(o, t.parent < 0 ? parent : first + t.parent);
      if (t.mcid >= 0) {
        o += "/Pg ";
        put_ref(o, page.object);
        if (t.role[0] == 'F') {  // Figure
          o += "/Alt";
          put_text_string(o, doc_.author.empty() ? std::string_view("Logo") : std::string_view(doc_.author));
        }
        o += "/K ";
        put_int(o, t.mcid);
        if (static_cast<std::size_t>(t.mcid) < marked_.size())
          marked_[static_cast<std::size_t>(t.mcid)] = first + static_cast<int>(i);
      } else {
        o += "/K[";
        for (int k = first_kid_[i]; k >= 0; k = next_kid_[static_cast<std::size_t>(k)]) {
          if (k != first_kid_[i]) o += ' ';
          put_ref(o, first + k);
        }
        o += ']';
      }
      o += ">>";
      file_.end_packed();
    }
    const int parents = file_.reserve();
    std::string& o = file_.begin_packed(parents);
    o += '[';
    for (std::size_t i = 0; i < marked_.size(); ++i) {
      if (i) o += ' ';
      if (marked_[i])
        put_ref(o, marked_[i]);
      else
        o += "null";
    }
    o += ']';
    file_.end_packed();
    parent_tree_.push_back(parents);
  }

  PdfFile& file() { return file_; }
  PlayResources& resources() { return resources_play_; }
  int pages_object() const { return pages_; }
  int resources_object() const { return resources_; }

  // The font for a page font at `em` points, loaded on first use.
  const TextMetricsAt* metrics(const WmfFont& f, double em) {
    std::string key;
    key.append(reinterpret_cast<const char*>(&em), sizeof em);
    key += static_cast<char>(f.weight & 0xFF);
    key += static_cast<char>((f.weight >> 8) & 0xFF);
    key += static_cast<char>(f.italic ? 1 : 0);
    key += f.face;
    if (auto it = sizes_.find(key); it != sizes_.end()) return &it->second;
    TextMetricsAt m;
    PangoContext* context = resources_play_.pango.context.get();
    FontDescriptionPtr d = describe_font(f.face, em, f.weight, f.italic);
    GPtr<PangoFont> pf(pango_context_load_font(context, d.get()));
    if (pf) m.font = font_for(pf.get(), f);
    // The line as the renderer lays it out: its logical height and baseline.
    GPtr<PangoLayout> layout(pango_layout_new(context));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_font_description(layout.get(), d.get());
    pango_layout_set_text(layout.get(), "x", 1);
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    m.height = static_cast<double>(logical.height) / PANGO_SCALE;
    m.baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
    if (PangoFontMetrics* fm = pango_context_get_metrics(context, d.get(), nullptr)) {
      m.underline_pos = pango_font_metrics_get_underline_position(fm) / double{PANGO_SCALE};
      m.underline_thick = pango_font_metrics_get_underline_thickness(fm) / double{PANGO_SCALE};
      m.strike_pos = pango_font_metrics_get_strikethrough_position(fm) / double{PANGO_SCALE};
      m.strike_thick = pango_font_metrics_get_strikethrough_thickness(fm) / double{PANGO_SCALE};
      pango_font_metrics_unref(fm);
    }
    return &sizes_.emplace(std::move(key), m).first->second;
  }

  // The image of a decoded bitmap, written on first use.
  const PdfImage* image(cairo_surface_t* bitmap) {
    if (auto it = images_.find(bitmap); it != images_.end()) return &it->second;
    PdfImage img;
    img.surface.reset(cairo_surface_reference(bitmap));
    img.resource = "Im" + std::to_string(images_.size() + 1);
    img.object = file_.reserve();
    write_image(img.object, bitmap);
    return &images_.emplace(bitmap, std::move(img)).first->second;
  }

  // A page of `w` × `h` points with its content stream, its marked contents in the structure
  // tree (the parent tree's next entry).
  void add_page(double w, double h, std::string_view content) {
    const int contents = file_.reserve();
    file_.stream(contents, "", content, kContentLevel);
    add_page_object(w, h, contents, static_cast<int>(parent_tree_.size()));
  }
  // `tree_key` −1: a page outside the structure tree (a copy of an earlier page).
  void add_page_object(double w, double h, int contents, int tree_key = -1) {
    const int page = file_.reserve();
    std::string& o = file_.begin(page);
    o += "<</Type/Page/Parent ";
    put_ref(o, pages_);
    o += "/MediaBox[0 0 ";
    put_number(o, w);
    o += ' ';
    put_number(o, h);
    o += "]/Resources ";
    put_ref(o, resources_);
    o += "/Contents ";
    put_ref(o, contents);
    if (tree_key >= 0) {
      o += "/StructParents ";
      put_int(o, tree_key);
      o += "/Tabs/S";
    }
    o += ">>";
    file_.end();
    pages_list_.push_back({page, contents, w, h});
  }

  struct PageEntry {
    int object, contents;
    double w, h;
  };
  const std::vector<PageEntry>& pages() const { return pages_list_; }

  bool finish(const PrintDocument& doc, std::size_t first_copy_pages, std::string& why) {
    for (auto& f : fonts_)
      if (!write_font(*f, why)) return false;
    int intent = 0;
    if (doc.archival && !(intent = write_output_intent(why))) return false;
    // Resources shared by every page.
    {
      std::string& o = file_.begin(resources_);
      o += "<</ProcSet[/PDF/Text/ImageB/ImageC]";
      if (!fonts_.empty()) {
        o += "/Font<<";
        for (const auto& f : fonts_) {
          o += '/';
          o += f->resource;
          o += ' ';
          put_ref(o, f->object);
        }
        o += ">>";
      }
      if (!images_.empty()) {
        std::vector<const PdfImage*> sorted;
        for (const auto& [key, img] : images_) sorted.push_back(&img);
        std::sort(sorted.begin(), sorted.end(),
                  [](const PdfImage* a, const PdfImage* b) { return a->object < b->object; });
        o += "/XObject<<";
        for (const PdfImage* img : sorted) {
          o += '/';
          o += img->resource;
          o += ' ';
          put_ref(o, img->object);
        }
        o += ">>";
      }
      o += ">>";
      file_.end();
    }
    {
      std::string& o = file_.begin(pages_);
      o += "<</Type/Pages/Count ";
      put_int(o, static_cast<long long>(pages_list_.size()));
      o += "/Kids[";
      for (std::size_t i = 0; i < pages_list_.size(); ++i) {
        if (i) o += (i % 16) ? ' ' : '\n';
        put_ref(o, pages_list_[i].object);
      }
      o += "]>>";
      file_.end();
    }
    const int outlines = write_outlines(doc, first_copy_pages);
    write_structure_tree();
    const int metadata = write_metadata(doc);
    {
      std::string& o = file_.begin(info_);
      o += "<<";
      if (!doc.title.empty()) {
        o += "/Title";
        put_text_string(o, doc.title);
      }
      if (!doc.subject.empty()) {
        o += "/Subject";
        put_text_string(o, doc.subject);
      }
      if (!doc.author.empty()) {
        o += "/Author";
        put_text_string(o, doc.author);
      }
      o += "/Creator(koru2)/Producer(koru2)";
      if (doc.year > 0) {
        char date[32];
        std::snprintf(date, sizeof date, "(D:%04d%02d%02d000000Z)", std::clamp(doc.year, 1, 9999),
                      std::clamp(doc.month, 1, 12), std::clamp(doc.day, 1, 31));
        o += "/CreationDate";
        o += date;
      }
      o += ">>";
      file_.end();
    }
    {
      std::string& o = file_.begin(catalog_);
      o += "<</Type/Catalog/Pages ";
      put_ref(o, pages_);
      if (outlines) {
        o += "/Outlines ";
        put_ref(o, outlines);
        o += "/PageMode/UseOutlines";
      }
      if (intent) {
        o += "/OutputIntents[";
        put_ref(o, intent);
        o += ']';
      }
      o += "/MarkInfo<</Marked true>>/StructTreeRoot ";
      put_ref(o, struct_root_);
      o += "/Lang";
      put_text_string(o, doc.language.empty() ? std::string_view("es-CO") : std::string_view(doc.language));
      o += "/ViewerPreferences<</DisplayDocTitle true>>/Metadata ";
      put_ref(o, metadata);
      o += ">>";
      file_.end();
    }
    std::string trailer = "/Root ";
    put_ref(trailer, catalog_);
    trailer += "/Info ";
    put_ref(trailer, info_);
    return file_.finish(trailer);
  }

 private:
  // The sRGB output intent of an archival file: the colours' meaning, from the sRGB profile
  // that Debian installs (icc-profiles-free, or ghostscript's own).
  int write_output_intent(std::string& why) {
    std::string profile, cause;
    const char* const kProfiles[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"};
    bool found = false;
    for (const char* path : kProfiles)
      if (read_regular_file(path, 1u << 20, profile, cause) && profile.size() > 128) {
        found = true;
        break;
      }
    if (!found) {
      why = _f("an archival PDF needs an sRGB colour profile, {}: install icc-profiles-free", kProfiles[0]);
      return 0;
    }
    const int icc = file_.reserve();
    file_.stream(icc, "/N 3", profile, kOnceLevel);
    const int intent = file_.reserve();
    std::string& o = file_.begin(intent);
    o += "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)"
         "/RegistryName(http://www.color.org)/Info(sRGB IEC61966-2.1)/DestOutputProfile ";
    put_ref(o, icc);
    o += ">>";
    file_.end();
    return intent;
  }

  void end_section() {
    if (!section_) return;
    std::string& o = file_.begin_packed(section_);
    o += "<</S/Sect/P ";
    put_ref(o, document_elem_);
    o += "/T";
    put_text_string(o, section_title_);
    o += "/K[";
    for (std::size_t i = 0; i < section_kids_.size(); ++i) {
      if (i) o += (i % 16) ? ' ' : '\n';
      put_ref(o, section_kids_[i]);
    }
    o += "]>>";
    file_.end_packed();
    document_kids_.push_back(section_);
    section_ = 0;
    section_kids_.clear();
  }

  // The document's information again as XMP, as archives and search tools read it; not
  // compressed, so that tools that look for it in the file find it.
  int write_metadata(const PrintDocument& doc) {
    auto xml = [](std::string_view cp1252) {
      std::string out;
      for (char c : cp1252_to_utf8(cp1252)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (u < 0x20) out += ' ';
        else out += c;
      }
      return out;
    };
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"\n"
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
        " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<dc:format>application/pdf</dc:format>\n";
    const std::string lang = xml(doc.language.empty() ? "es-CO" : doc.language);
    if (!doc.title.empty())
      x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(doc.title) +
           "</rdf:li></rdf:Alt></dc:title>\n";
    if (!doc.author.empty())
      x += "<dc:creator><rdf:Seq><rdf:li>" + xml(doc.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!doc.subject.empty())
      x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(doc.subject) +
           "</rdf:li></rdf:Alt></dc:description>\n";
    x += "<dc:language><rdf:Bag><rdf:li>" + lang + "</rdf:li></rdf:Bag></dc:language>\n";
    x += "<xmp:CreatorTool>koru2</xmp:CreatorTool>\n<pdf:Producer>koru2</pdf:Producer>\n";
    if (doc.year > 0) {
      char date[40];
      std::snprintf(date, sizeof date, "%04d-%02d-%02dT00:00:00Z", std::clamp(doc.year, 1, 9999),
                    std::clamp(doc.month, 1, 12), std::clamp(doc.day, 1, 31));
      x += std::string("<xmp:CreateDate>") + date + "</xmp:CreateDate>\n";
    }
    if (doc.archival) x += "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
    x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    const int object = file_.reserve();
    file_.stream(object, "/Type/Metadata/Subtype/XML", x, 0);
    return object;
  }

  void write_structure_tree() {
    end_section();
    {
      std::string& o = file_.begin(document_elem_);
      o += "<</Type/StructElem/S/Document/P ";
      put_ref(o, struct_root_);
      if (!doc_.title.empty()) {
        o += "/T";
        put_text_string(o, doc_.title);
      }
      o += "/K[";
      for (std::size_t i = 0; i < document_kids_.size(); ++i) {
        if (i) o += (i % 16) ? ' ' : '\n';
        put_ref(o, document_kids_[i]);
      }
      o += "]>>";
      file_.end();
    }
    std::string& o = file_.begin(struct_root_);
    o += "<</Type/StructTreeRoot/K ";
    put_ref(o, document_elem_);
    o += "/ParentTree<</Nums[";
    for (std::size_t i = 0; i < parent_tree_.size(); ++i) {
      if (i) o += (i % 8) ? ' ' : '\n';
      put_int(o, static_cast<long long>(i));
      o += ' ';
      put_ref(o, parent_tree_[i]);
    }
    o += "]>>/ParentTreeNextKey ";
    put_int(o, static_cast<long long>(parent_tree_.size()));
    o += ">>";
    file_.end();
  }

  PdfFont* font_for(PangoFont* pf, const WmfFont& wanted) {
    hb_font_t* hb = pango_font_get_hb_font(pf);
    if (!hb) return nullptr;
    hb_face_t* face = hb_font_get_face(hb);
    HbBlob blob(hb_face_reference_blob(face));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    const unsigned index = hb_face_get_index(face);
    for (auto& f : fonts_) {
      HbBlob other(hb_face_reference_blob(f->face.get()));
      unsigned other_length = 0;
      const char* other_data = hb_blob_get_data(other.get(), &other_length);
      if (other_data == data && other_length == length && hb_face_get_index(f->face.get()) == index)
        return f.get();
    }
    if (!data || length == 0) return nullptr;
    auto f = std::make_unique<PdfFont>();
    f->face.reset(hb_face_reference(face));
    f->font.reset(hb_font_create(face));
    f->upem = std::max(1u, hb_face_get_upem(face));
    f->resource = "F" + std::to_string(fonts_.size() + 1);
    f->object = file_.reserve();
    f->bold = wanted.weight >= 600;
    f->italic = wanted.italic;
    for (int c = 0; c < 256; ++c) {
      hb_codepoint_t glyph = 0;
      if (!hb_font_get_nominal_glyph(f->font.get(), unicode_of(static_cast<unsigned char>(c)), &glyph))
        glyph = 0;
      const hb_position_t adv = hb_font_get_glyph_h_advance(f->font.get(), glyph);
      f->widths[static_cast<std::size_t>(c)] =
          static_cast<int>(std::lround(adv * 1000.0 / static_cast<double>(f->upem)));
    }
    fonts_.push_back(std::move(f));
    return fonts_.back().get();
  }

  bool write_font(PdfFont& f, std::string& why) {
    int first = 256, last = -1;
    for (int c = 0; c < 256; ++c)
      if (f.used[static_cast<std::size_t>(c)]) {
        first = std::min(first, c);
        last = std::max(last, c);
      }
    if (last < 0) first = last = 32;

    // The subset: the characters used, from the face's own character map.
    std::vector<hb_codepoint_t> unicodes;
    std::uint64_t tag_hash = 1469598103934665603ull;
    for (int c = first; c <= last; ++c)
      if (f.used[static_cast<std::size_t>(c)]) {
        unicodes.push_back(unicode_of(static_cast<unsigned char>(c)));
        tag_hash = (tag_hash ^ static_cast<unsigned>(c)) * 1099511628211ull;
      }

    char name[128];
    unsigned name_len = sizeof name;
    if (hb_ot_name_get_utf8(f.face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                            &name_len, name) == 0)
      std::snprintf(name, sizeof name, "Font%s", f.resource.c_str());
    std::string base;
    for (const char* p = name; *p; ++p) {
      const auto u = static_cast<unsigned char>(*p);
      if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", *p)) base += *p;
    }
    for (char c : base) tag_hash = (tag_hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string tag;
    for (int i = 0; i < 6; ++i) {
      tag += static_cast<char>('A' + tag_hash % 26);
      tag_hash /= 26;
    }
    const std::string font_name = tag + "+" + base;
    FontProgram program;
    if (!font_program(f.face.get(), unicodes, base, program, why)) return false;

    const double scale = 1000.0 / static_cast<double>(f.upem);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(f.font.get(), &extents);
    hb_position_t cap = 0;
    if (!hb_ot_metrics_get_position(f.font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
      cap = extents.ascender;
    const float slant = hb_style_get_value(f.font.get(), HB_STYLE_TAG_SLANT_ANGLE);
    int bbox[4] = {0, static_cast<int>(extents.descender), static_cast<int>(f.upem),
                   static_cast<int>(extents.ascender)};
    {
      HbBlob head(hb_face_reference_table(f.face.get(), HB_TAG('h', 'e', 'a', 'd')));
      unsigned head_length = 0;
      const auto* h =
          reinterpret_cast<const unsigned char*>(hb_blob_get_data(head.get(), &head_length));
      if (h && head_length >= 44)
        for (int i = 0; i < 4; ++i)
          bbox[i] = static_cast<std::int16_t>(h[36 + 2 * i] << 8 | h[37 + 2 * i]);
    }

    // The characters' Unicode values, for readers that copy text by this map only.
    const int to_unicode = file_.reserve();
    {
      std::string cmap =
          "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
          "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
          "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
          "1 begincodespacerange\n<00><FF>\nendcodespacerange\n";
      std::vector<int> codes;
      for (int c = first; c <= last; ++c)
        if (f.used[static_cast<std::size_t>(c)]) codes.push_back(c);
      for (std::size_t at = 0; at < codes.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, codes.size() - at);
        put_int(cmap, static_cast<long long>(n));
        cmap += " beginbfchar\n";
        for (std::size_t k = at; k < at + n; ++k) {
          char line[24];
          std::snprintf(line, sizeof line, "<%02X><%04X>\n", codes[k],
                        unicode_of(static_cast<unsigned char>(codes[k])) & 0xFFFF);
          cmap += line;
        }
        cmap += "endbfchar\n";
      }
      cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
      file_.stream(to_unicode, "", cmap, kOnceLevel);
    }
    const int file_object = file_.reserve();
    const int descriptor = file_.reserve();
    file_.stream(file_object, program.file_entries, program.bytes, kOnceLevel);

    std::string& d = file_.begin(descriptor);
    d += "<</Type/FontDescriptor/FontName/";
    d += font_name;
    d += "/Flags ";
    put_int(d, 32 + (f.italic || slant != 0 ? 64 : 0));
    d += "/FontBBox[";
    for (int i = 0; i < 4; ++i) {
      if (i) d += ' ';
      put_int(d, std::lround(bbox[i] * scale));
    }
    d += "]/ItalicAngle ";
    put_number(d, slant);
    d += "/Ascent ";
    put_int(d, std::lround(extents.ascender * scale));
    d += "/Descent ";
    put_int(d, std::lround(extents.descender * scale));
    d += "/CapHeight ";
    put_int(d, std::lround(cap * scale));
    d += "/StemV ";
    put_int(d, f.bold ? 120 : 80);
    d += program.file_key;
    put_ref(d, file_object);
    d += ">>";
    file_.end();

    std::string& o = file_.begin(f.object);
    o += "<</Type/Font/Subtype";
    o += program.font_subtype;
    o += "/BaseFont/";
    o += font_name;
    o += "/FirstChar ";
    put_int(o, first);
    o += "/LastChar ";
    put_int(o, last);
    o += "/Widths[";
    for (int c = first; c <= last; ++c) {
      if (c != first) o += ' ';
      put_int(o, f.widths[static_cast<std::size_t>(c)]);
    }
    o += "]/Encoding/WinAnsiEncoding/ToUnicode ";
    put_ref(o, to_unicode);
    o += "/FontDescriptor ";
    put_ref(o, descriptor);
    o += ">>";
    file_.end();
    return true;
  }

  void write_image(int object, cairo_surface_t* bitmap) {
    cairo_surface_flush(bitmap);
    const int w = cairo_image_surface_get_width(bitmap), h = cairo_image_surface_get_height(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    const bool has_alpha = cairo_image_surface_get_format(bitmap) == CAIRO_FORMAT_ARGB32;
    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    std::string rgb, alpha;
    rgb.reserve(static_cast<std::size_t>(w) * h * 3);
    bool translucent = false;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        unsigned a = has_alpha ? p >> 24 : 255;
        unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 255) {
          translucent = true;
          if (a != 0) {  // cairo keeps colours premultiplied
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
          }
        }
        rgb += static_cast<char>(r);
        rgb += static_cast<char>(g);
        rgb += static_cast<char>(b);
        alpha += static_cast<char>(a);
      }
    }
    std::string dict = "/Type/XObject/Subtype/Image/Width ";
    put_int(dict, w);
    dict += "/Height ";
    put_int(dict, h);
    std::string size_part = dict;
    // Smoothed when enlarged, except in an archival file, whose standard leaves it to the reader.
    const char* smooth = doc_.archival ? "" : "/Interpolate true";
    dict += "/ColorSpace/DeviceRGB/BitsPerComponent 8";
    dict += smooth;
    int mask = 0;
    if (translucent) {
      mask = file_.reserve();
      dict += "/SMask ";
      put_ref(dict, mask);
    }
    file_.stream(object, dict, rgb, kOnceLevel);
    if (mask)
      file_.stream(mask, size_part + "/ColorSpace/DeviceGray/BitsPerComponent 8" + smooth,
                   alpha, kOnceLevel);
  }

  int write_outlines(const PrintDocument& doc, std::size_t first_copy_pages) {
    std::vector<const PrintBookmark*> marks;
    for (const PrintBookmark& b : doc.bookmarks)
      if (b.page >= 0 && static_cast<std::size_t>(b.page) < first_copy_pages) marks.push_back(&b);
    if (marks.empty()) return 0;
    const int root = file_.reserve();
    std::vector<int> items;
    for (std::size_t i = 0; i < marks.size(); ++i) items.push_back(file_.reserve());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const PageEntry& page = pages_list_[static_cast<std::size_t>(marks[i]->page)];
      std::string& o = file_.begin(items[i]);
      o += "<</Title";
      put_text_string(o, marks[i]->title);
      o += "/Parent ";
      put_ref(o, root);
      if (i > 0) {
        o += "/Prev ";
        put_ref(o, items[i - 1]);
      }
      if (i + 1 < marks.size()) {
        o += "/Next ";
        put_ref(o, items[i + 1]);
      }
      o += "/Dest[";
      put_ref(o, page.object);
      o += "/XYZ 0 ";
      put_number(o, page.h);
      o += " null]>>";
      file_.end();
    }
    std::string& o = file_.begin(root);
    o += "<</Type/Outlines/First ";
    put_ref(o, items.front());
    o += "/Last ";
    put_ref(o, items.back());
    o += "/Count ";
    put_int(o, static_cast<long long>(items.size()));
    o += ">>";
    file_.end();
    return root;
  }

  PdfFile file_;
  const PrintDocument& doc_;
  PlayResources resources_play_;
  int catalog_ = 0, pages_ = 0, resources_ = 0, info_ = 0;
  // The structure tree: its root, the document element, the letter's section being filled
  // and the elements below each; the parent tree's array of each page; the elements of the
  // page being written, by marked content.
  int struct_root_ = 0, document_elem_ = 0, section_ = 0;
  std::string section_title_;
  std::vector<int> document_kids_, section_kids_, parent_tree_, marked_;
  std::vector<int> first_kid_, next_kid_, last_kid_;  // the page's elements' children
  std::vector<std::unique_ptr<PdfFont>> fonts_;
  std::unordered_map<std::string, TextMetricsAt> sizes_;
  std::map<cairo_surface_t*, PdfImage> images_;
  std::vector<PageEntry> pages_list_;
};

// A text of the page kept until the page's end, so that the texts go out in reading order:
// its pieces (offsets into the page's text buffer), how it is drawn, and its box.
struct TextRun {
  std::size_t pre_at = 0, pre_len = 0;    // drawn first, outside the text object
  std::size_t show_at = 0, show_len = 0;  // the text-showing operator
  std::size_t post_at = 0, post_len = 0;  // drawn after, outside the text object
  std::uint32_t color = 0;
  PdfFont* font = nullptr;
  double em = 0;
  bool plain = true;      // placed by a translation alone
  bool isolated = false;  // has pieces of its own around it
  bool clipped = false;   // the pieces save and restore the graphics state
  bool rule = false;      // only blanks and underscores: a rule drawn with text
  bool figures = false;   // holds a digit
  double matrix[4] = {1, 0, 0, 1};
  double origin_x = 0, origin_y = 0;
  double baseline = 0, height = 0;         // the line it sits on, for the order
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // its box on the page (points, y up)
};

// Something drawn that is not text, with the number of texts that came before it.
struct DrawnBox {
  double x0, y0, x1, y1;
  std::size_t texts_before;
};

// What playing a page keeps until the page's end, kept from page to page for its room.
struct PageScratch {
  std::vector<double> edges;
  std::vector<TextRun> runs;
  std::string runs_text;
  std::vector<DrawnBox> drawn;
  std::vector<std::size_t> order;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::vector<TagNode> nodes;
  void clear() {
    runs.clear();
    runs_text.clear();
    drawn.clear();
    order.clear();
    lines.clear();
    nodes.clear();
  }
};

// One page's records as PDF content, in points with the origin at the bottom left. Shapes and
// bitmaps go out as they come; texts go after them, line by line from the top and from left
// to right within a line, so that readers that copy text in the order of the content stream
// copy what a reader of the page reads. A page where something drawn later covers a text
// keeps the records' order instead, so that it looks the same.
//
// The content is tagged: each line of text is a paragraph, a block of three or more lines of
// three or more texts each is a table (its first lines without figures its header rows, each
// text a cell), a bitmap is a figure; shapes, and lines drawn with blanks and underscores
// (signature rules), are artifacts.
class PdfPage final : public WmfWalker {
 public:
  PdfPage(const WmfPicture& pic, PdfDocument& doc, std::string& out, PageScratch& scratch,
          bool in_order = false)
      : WmfWalker(pic, 72.0),
        picture_(pic),
        doc_(doc),
        out_(out),
        in_order_(in_order),
        scratch_(scratch),
        edges_(scratch.edges),
        runs_(scratch.runs),
        runs_text_(scratch.runs_text),
        drawn_(scratch.drawn),
        order_(scratch.order),
        lines_(scratch.lines),
        nodes_(scratch.nodes) {
    scratch.clear();
  }

  bool play(std::string& why) {
    out_.clear();
    bool ok = run(why);
    if (ok && !font_problem_.empty()) {
      why = font_problem_;
      ok = false;
    }
    if (ok && !in_order_) {
      if (covered()) {
        PageScratch other;
        PdfPage again(picture_, doc_, out_, other, true);
        const bool played = again.play(why);
        nodes_ = std::move(other.nodes);
        next_mcid_ = again.next_mcid_;
        return played;
      }
      emit_in_reading_order();
    }
    end_text();
    return ok;
  }

  // The page's part of the structure tree, and how many marked contents it numbered.
  const std::vector<TagNode>& nodes() const { return nodes_; }
  int marked_contents() const { return next_mcid_; }

 private:
  double px(double x) const { return dev_x(x); }
  double py(double y) const { return frame_height() - dev_y(y); }

  void end_text() {
    if (in_text_) out_ += "ET\n";
    in_text_ = false;
  }
  void fill_color(std::uint32_t c) {
    if (fill_ == c) return;
    put_color(out_, c, "rg");
    fill_ = c;
  }
  void stroke_color(std::uint32_t c) {
    if (stroke_ == c) return;
    put_color(out_, c, "RG");
    stroke_ = c;
  }
  void restore() {
    out_ += "Q\n";
    fill_ = stroke_ = 0xFFFFFFFFu;
    line_width_ = -1;
    font_ = nullptr;
  }
  void rect_path(std::string& out, double left, double top, double right, double bottom) {
    const double x0 = px(left), y0 = py(top), x1 = px(right), y1 = py(bottom);
    put_number(out, std::min(x0, x1));
    out += ' ';
    put_number(out, std::min(y0, y1));
    out += ' ';
    put_number(out, std::abs(x1 - x0));
    out += ' ';
    put_number(out, std::abs(y1 - y0));
    out += " re\n";
  }
  void drawn(double xa, double ya, double xb, double yb) {
    drawn_.push_back({std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb),
                      runs_.size()});
  }
  void drawn_rect(double left, double top, double right, double bottom) {
    drawn(px(left), py(top), px(right), py(bottom));
  }

  // Paints the path just built with the current brush and pen.
  void paint(bool fill) {
    const WmfState& st = state();
    const bool do_fill = fill && !st.brush.null, do_stroke = !st.pen.null;
    if (do_fill) fill_color(st.brush.color);
    if (do_stroke) {
      stroke_color(st.pen.color);
      // A zero width is the thinnest line the device draws: here a 1/96 inch line.
      const double w = st.pen.width > 0 ? st.pen.width * std::abs(sx()) : 72.0 / 96.0;
      if (w != line_width_) {
        put_number(out_, w);
        out_ += " w\n";
        line_width_ = w;
      }
    }
    out_ += do_fill && do_stroke ? "B\n" : do_fill ? "f\n" : do_stroke ? "S\n" : "n\n";
  }
  double pen_half() const {
    const WmfState& st = state();
    return (st.pen.width > 0 ? st.pen.width * std::abs(sx()) : 72.0 / 96.0) / 2;
  }

  void rectangle(double left, double top, double right, double bottom) override {
    end_text();
    out_ += "/Artifact BMC\n";
    rect_path(out_, left, top, right, bottom);
    paint(true);
    out_ += "EMC\n";
    drawn_rect(left, top, right, bottom);
  }

  void line(double x0, double y0, double x1, double y1) override {
    end_text();
    out_ += "/Artifact BMC\n";
    put_number(out_, px(x0));
    out_ += ' ';
    put_number(out_, py(y0));
    out_ += " m ";
    put_number(out_, px(x1));
    out_ += ' ';
    put_number(out_, py(y1));
    out_ += " l\n";
    paint(false);
    out_ += "EMC\n";
    const double h = pen_half();
    drawn(std::min(px(x0), px(x1)) - h, std::min(py(y0), py(y1)) - h,
          std::max(px(x0), px(x1)) + h, std::max(py(y0), py(y1)) + h);
  }

  void poly(const std::vector<std::pair<double, double>>& points, bool closed) override {
    end_text();
    if (points.empty()) return;
    out_ += "/Artifact BMC\n";
    double xa = 1e300, ya = 1e300, xb = -1e300, yb = -1e300;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double x = px(points[i].first), y = py(points[i].second);
      put_number(out_, x);
      out_ += ' ';
      put_number(out_, y);
      out_ += i == 0 ? " m\n" : " l\n";
      xa = std::min(xa, x);
      ya = std::min(ya, y);
      xb = std::max(xb, x);
      yb = std::max(yb, y);
    }
    if (closed) out_ += "h\n";
    paint(closed);
    out_ += "EMC\n";
    const double h = pen_half();
    drawn(xa - h, ya - h, xb + h, yb + h);
  }

  double text(const WmfText& t) override {
    const WmfState& st = state();
    const WmfFont& f = st.font;
    if (t.rect && (t.options & kEtoOpaque)) {
      end_text();
      out_ += "/Artifact BMC\n";
      fill_color(st.bk_color);
      rect_path(out_, t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
      out_ += "f\nEMC\n";
      drawn_rect(t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
    }
    if (t.bytes.empty()) return 0;
    // Consecutive texts mostly share their font: the last one's size and metrics are kept.
    const double scale = std::abs(sy());
    if (!last_metrics_ || scale != last_scale_ || f.height != last_font_.height ||
        f.weight != last_font_.weight || f.italic != last_font_.italic || f.face != last_font_.face) {
      last_font_ = f;
      last_scale_ = scale;
      last_em_ = font_em_pixels(doc_.resources().pango, f, scale, 72.0);
      last_metrics_ = doc_.metrics(f, last_em_);
    }
    const double em = last_em_;
    const TextMetricsAt* m = last_metrics_;
    PdfFont* font = m ? m->font : nullptr;
    if (!font && em > 0 && font_problem_.empty() && has_ink(t.bytes))
      // TRANSLATORS: the face the page asks for
      font_problem_ = _f("no font that can be embedded for the face \"{}\": the system has it only in a form that "
                         "cannot be read or embedded (a Type 1 or bitmap font); install it as OpenType or TrueType, "
                         "or choose another face", cp1252_to_utf8(f.face));
    if (!font || em <= 0) return 0;

    // Where each character starts, from the start of the run: the page's advances, or the
    // font's own when the record gives none.
    const std::string_view s = t.bytes;
    edges_.assign(s.size() + 1, 0.0);
    const bool has_dx = t.dx && t.dx->size() >= s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto b = shown_byte(static_cast<unsigned char>(s[i]));
      edges_[i + 1] = edges_[i] + (has_dx ? (*t.dx)[i] * std::abs(sx())
                                          : font->widths[b] * em / 1000.0);
    }
    const double stretch = has_dx ? 1.0 : std::abs(sx()) / std::abs(sy());
    const double run = edges_.back() * stretch;
    double ox = 0, oy = 0;
    align_offset(run, m->baseline, m->height, ox, oy);

    // The run's frame: its origin at the top left of the line, x along the text, y down.
    const double angle = f.escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), sn = std::sin(angle);
    const double ax = px(t.x), ay = py(t.y);
    auto at = [&](double u, double v) {  // a point of the frame on the page
      return std::pair<double, double>{ax + c * u + sn * v, ay + sn * u - c * v};
    };

    TextRun r;
    r.rule = std::all_of(s.begin(), s.end(), [](char ch) { return ch == ' ' || ch == '_'; });
    r.figures = std::any_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    r.clipped = t.rect && (t.options & kEtoClipped);
    const bool opaque = st.bk_mode == kBkOpaque;
    const bool lines = f.underline || f.strike;
    r.isolated = r.clipped || opaque || lines;
    std::string& buf = runs_text_;
    auto band = [&](double v0, double v1) {  // a filled band of the frame, the run's length
      const std::pair<double, double> corners[4] = {at(ox, v0), at(ox + run, v0),
                                                    at(ox + run, v1), at(ox, v1)};
      for (int k = 0; k < 4; ++k) {
        put_number(buf, corners[k].first);
        buf += ' ';
        put_number(buf, corners[k].second);
        buf += k == 0 ? " m " : " l ";
      }
      buf += "h f\n";
    };
    r.pre_at = buf.size();
    if (r.clipped) {
      buf += "q\n";
      rect_path(buf, t.rect[0], t.rect[1], t.rect[2], t.rect[3]);
      buf += "W n\n";
    }
    if (opaque) {
      put_color(buf, st.bk_color, "rg");
      band(oy, oy + m->height);
    }
    r.pre_len = buf.size() - r.pre_at;

    r.color = st.text_color;
    r.font = font;
    r.em = em;
    const auto origin = at(ox, oy + m->baseline);
    r.origin_x = origin.first;
    r.origin_y = origin.second;
    r.plain = angle == 0 && stretch == 1.0;
    r.matrix[0] = c * stretch;
    r.matrix[1] = sn * stretch;
    r.matrix[2] = -sn;
    r.matrix[3] = c;
    r.baseline = origin.second;
    r.height = m->height;
    {
      const std::pair<double, double> corners[4] = {at(ox, oy), at(ox + run, oy),
                                                    at(ox + run, oy + m->height),
                                                    at(ox, oy + m->height)};
      r.x0 = r.x1 = corners[0].first;
      r.y0 = r.y1 = corners[0].second;
      for (const auto& [x, y] : corners) {
        r.x0 = std::min(r.x0, x);
        r.x1 = std::max(r.x1, x);
        r.y0 = std::min(r.y0, y);
        r.y1 = std::max(r.y1, y);
      }
    }

    // Characters go where the page puts them: where the font's advance would put one more
    // than a hair from there, the array moves it (in thousandths of the em, leftwards).
    r.show_at = buf.size();
    buf += "[(";
    const double per_unit = em / 1000.0;
    double pen = 0;
    std::size_t at_char = buf.size();
    buf.resize(at_char + s.size() * 2 + 2);  // room for every character escaped
    char* w = buf.data() + at_char;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char b = shown_byte(static_cast<unsigned char>(s[i]));
      if (i > 0) {
        const double diff = edges_[i] - pen;
        if (std::abs(diff) > kPlaceTolerance) {
          const long long units = nearest(-diff / per_unit);
          if (units != 0) {
            // Room for the number and for every character left, escaped.
            const std::size_t used = static_cast<std::size_t>(w - buf.data());
            buf.resize(used + 24 + (s.size() - i) * 2 + 2);
            w = buf.data() + used;
            *w++ = ')';
            w = std::to_chars(w, w + 21, units).ptr;
            *w++ = '(';
            pen -= static_cast<double>(units) * per_unit;
          }
        }
      }
      font->used[b] = true;
      if (b == '(' || b == ')' || b == '\\') *w++ = '\\';
      *w++ = static_cast<char>(b);
      pen += font->widths[b] * per_unit;
    }
    buf.resize(static_cast<std::size_t>(w - buf.data()));
    buf += ")]TJ\n";
    r.show_len = buf.size() - r.show_at;

    r.post_at = buf.size();
    if (lines) {
      put_color(buf, st.text_color, "rg");
      const double base = oy + m->baseline;
      if (f.underline) band(base - m->underline_pos, base - m->underline_pos + m->underline_thick);
      if (f.strike) band(base - m->strike_pos, base - m->strike_pos + m->strike_thick);
    }
    r.post_len = buf.size() - r.post_at;
    runs_.push_back(r);
    if (in_order_) {
      const TextRun& kept = runs_.back();
      begin_marked(kept.rule ? nullptr : "P");
      emit(kept);
      end_marked();
      runs_.clear();
      buf.clear();
    }
    return run;
  }

  void begin_text() {
    if (in_text_) return;
    out_ += "BT\n";
    in_text_ = true;
    font_ = nullptr;
    line_matrix_plain_ = true;  // BT starts at the identity: Td from the origin
    line_x_ = line_y_ = 0;
  }

  // Draws a kept text where it is, continuing the text object of the text before it.
  void emit(const TextRun& r, bool same_line = false) {
    const std::string_view buf = runs_text_;
    if (r.isolated) {
      end_text();
      out_ += buf.substr(r.pre_at, r.pre_len);
      fill_ = 0xFFFFFFFFu;
    }
    begin_text();
    fill_color(r.color);
    if (font_ != r.font || font_size_ != r.em) {
      out_ += '/';
      out_ += r.font->resource;
      out_ += ' ';
      put_number(out_, r.em);
      out_ += " Tf\n";
      font_ = r.font;
      font_size_ = r.em;
    }
    // Plain texts move from the last one's origin; turned or stretched ones get a matrix.
    if (r.plain && line_matrix_plain_) {
      // Along a line whose texts sit a little apart in height, the move goes across first
      // and then up or down, so that readers that take a move across for a blank and a move
      // of a line's height for a new line see neither a line break nor words run together.
      const double dx = r.origin_x - line_x_, dy = r.origin_y - line_y_;
      if (same_line && std::abs(dy) > r.em / 5) {
        put_number(out_, dx);
        out_ += " 0 Td 0 ";
        put_number(out_, dy);
        out_ += " Td\n";
      } else {
        put_number(out_, dx);
        out_ += ' ';
        put_number(out_, dy);
        out_ += " Td\n";
      }
    } else {
      for (double v : r.matrix) {
        put_number(out_, v);
        out_ += ' ';
      }
      put_number(out_, r.origin_x);
      out_ += ' ';
      put_number(out_, r.origin_y);
      out_ += " Tm\n";
    }
    // Td moves by what was written, so the next text starts from the rounded origin.
    line_x_ = std::round(r.origin_x * 1000.0) / 1000.0;
    line_y_ = std::round(r.origin_y * 1000.0) / 1000.0;
    line_matrix_plain_ = r.plain;
    out_ += buf.substr(r.show_at, r.show_len);
    if (r.isolated) {
      end_text();
      out_ += buf.substr(r.post_at, r.post_len);
      fill_ = 0xFFFFFFFFu;
      if (r.clipped) restore();
    }
  }

  // True when something drawn after a text covers part of it.
  bool covered() const {
    constexpr double kTouch = 0.25;  // boxes that only touch do not cover each other
    for (const DrawnBox& d : drawn_)
      for (std::size_t i = 0; i < d.texts_before && i < runs_.size(); ++i) {
        const TextRun& r = runs_[i];
        if (d.x0 < r.x1 - kTouch && r.x0 + kTouch < d.x1 && d.y0 < r.y1 - kTouch &&
            r.y0 + kTouch < d.y1)
          return true;
      }
    return false;
  }

  // Opens a marked content of `role` as the next element of `into` (null: an artifact).
  // `in_text`: the marked content lies inside the text object (its texts need no pieces of
  // their own outside it), which then goes on from the text before.
  void begin_marked(const char* role, int parent = -1, bool in_text = false) {
    if (in_text)
      begin_text();
    else
      end_text();
    if (!role) {
      out_ += "/Artifact BMC\n";
      return;
    }
    TagNode n;
    n.role = role;
    n.mcid = next_mcid_++;
    n.parent = parent;
    nodes_.push_back(n);
    out_ += '/';
    out_ += role;
    out_ += "<</MCID ";
    put_int(out_, n.mcid);
    out_ += ">>BDC\n";
  }
  void end_marked(bool in_text = false) {
    if (!in_text) end_text();
    out_ += "EMC\n";
  }

  // The kept texts grouped into lines, the lines from the top, each from the left; then
  // tagged line by line.
  void emit_in_reading_order() {
    order_.resize(runs_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Ties keep the records' order (the index breaks them): the same page, the same order.
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return runs_[a].baseline != runs_[b].baseline ? runs_[a].baseline > runs_[b].baseline : a < b;
    });
    // A text is on the line whose first text's baseline is less than half the taller one's
    // height away (captions side by side sit a few points apart).
    lines_.clear();
    std::size_t first = 0;
    while (first < order_.size()) {
      const TextRun& head = runs_[order_[first]];
      std::size_t end = first + 1;
      while (end < order_.size()) {
        const TextRun& r = runs_[order_[end]];
        if (head.baseline - r.baseline > std::max(head.height, r.height) / 2) break;
        ++end;
      }
      std::sort(order_.begin() + static_cast<std::ptrdiff_t>(first),
                order_.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
                  return runs_[a].x0 != runs_[b].x0 ? runs_[a].x0 < runs_[b].x0 : a < b;
                });
      lines_.push_back({first, end});
      first = end;
    }
    auto rule = [&](const std::pair<std::size_t, std::size_t>& line) {
      for (std::size_t k = line.first; k < line.second; ++k)
        if (!runs_[order_[k]].rule) return false;
      return true;
    };
    auto row = [&](std::size_t l) { return !rule(lines_[l]) && lines_[l].second - lines_[l].first >= 3; };
    auto emit_line = [&](std::size_t l) {
      for (std::size_t k = lines_[l].first; k < lines_[l].second; ++k)
        emit(runs_[order_[k]], k > lines_[l].first);
    };
    auto plain_line = [&](std::size_t l) {
      for (std::size_t k = lines_[l].first; k < lines_[l].second; ++k)
        if (runs_[order_[k]].isolated) return false;
      return true;
    };
    for (std::size_t l = 0; l < lines_.size();) {
      std::size_t rows = 0;
      while (l + rows < lines_.size() && row(l + rows)) ++rows;
      if (rows < 3) {
        const bool in_text = plain_line(l);
        begin_marked(rule(lines_[l]) ? nullptr : "P", -1, in_text);
        emit_line(l);
        end_marked(in_text);
        ++l;
        continue;
      }
      const int table = static_cast<int>(nodes_.size());
      nodes_.push_back({"Table", -1, -1});
      bool header = true;
      for (std::size_t r = l; r < l + rows; ++r) {
        bool figures = false;
        for (std::size_t k = lines_[r].first; k < lines_[r].second; ++k) figures |= runs_[order_[k]].figures;
        header = header && !figures;
        const int tr = static_cast<int>(nodes_.size());
        nodes_.push_back({"TR", -1, table});
        for (std::size_t k = lines_[r].first; k < lines_[r].second; ++k) {
          const bool in_text = !runs_[order_[k]].isolated;
          begin_marked(header ? "TH" : "TD", tr, in_text);
          emit(runs_[order_[k]], k > lines_[r].first);
          end_marked(in_text);
        }
      }
      l += rows;
    }
  }

  void blit(const WmfBlit& b) override {
    cairo_surface_t* bitmap = doc_.resources().bitmap(b.dib, b.usage);
    WmfPlacement at;
    if (!bitmap) return;
    const int bw = cairo_image_surface_get_width(bitmap),
              bh = cairo_image_surface_get_height(bitmap);
    if (!place(b, bw, bh, at)) return;
    const double x0 = at.x0, y0 = at.y0, x1 = at.x1, y1 = at.y1;
    const int top = at.top;
    const PdfImage* img = doc_.image(bitmap);
    begin_marked("Figure");
    // The bitmap's unit square onto the page: the source rectangle fills the destination.
    const double kx = (x1 - x0) / b.src_w, ky = (y1 - y0) / b.src_h;
    const double h = frame_height();
    out_ += "q\n";
    put_number(out_, std::min(x0, x1));
    out_ += ' ';
    put_number(out_, h - std::max(y0, y1));
    out_ += ' ';
    put_number(out_, std::abs(x1 - x0));
    out_ += ' ';
    put_number(out_, std::abs(y1 - y0));
    out_ += " re W n\n";
    const double a = bw * kx, d = bh * ky;
    const double e = x0 - b.src_x * kx, fy = h - y0 - (bh - top) * ky;
    put_fixed(out_, a, 6);
    out_ += " 0 0 ";
    put_fixed(out_, d, 6);
    out_ += ' ';
    put_fixed(out_, e, 4);
    out_ += ' ';
    put_fixed(out_, fy, 4);
    out_ += " cm\n/";
    out_ += img->resource;
    out_ += " Do\n";
    restore();
    end_marked();
    drawn(std::min(x0, x1), h - std::max(y0, y1), std::max(x0, x1), h - std::min(y0, y1));
  }

  const WmfPicture& picture_;
  PdfDocument& doc_;
  std::string& out_;
  bool in_order_;
  PageScratch& scratch_;
  std::vector<double>& edges_;
  std::vector<TextRun>& runs_;
  std::string& runs_text_;
  std::vector<DrawnBox>& drawn_;
  std::vector<std::size_t>& order_;
  std::vector<std::pair<std::size_t, std::size_t>>& lines_;  // ranges of order_
  std::vector<TagNode>& nodes_;
  int next_mcid_ = 0;
  WmfFont last_font_;
  double last_scale_ = 0, last_em_ = 0;
  // The text line matrix inside BT: a plain translation to (line_x_, line_y_) when plain.
  bool line_matrix_plain_ = true;
  double line_x_ = 0, line_y_ = 0;
  const TextMetricsAt* last_metrics_ = nullptr;
  bool in_text_ = false;
  const PdfFont* font_ = nullptr;
  double font_size_ = 0;
  std::string font_problem_;  // a text that no font could show: the page fails with it
  std::uint32_t fill_ = 0xFFFFFFFFu, stroke_ = 0xFFFFFFFFu;
  double line_width_ = -1;
};

}  // namespace

bool write_pdf(const std::vector<std::string>& files, bool queued, int copies,
               const PrintDocument& document, PdfSink sink, void* closure,
               const std::string& target, std::string& error) {
  PdfDocument doc(sink, closure, document);
  std::string bytes, why, content;
  std::size_t mark = 0;  // the next bookmark: where the next letter's section begins
  PageScratch scratch;
  for (const std::string& file : files) {
    const std::string page_name = queued ? cp1252_to_utf8(file) : local_name(file);
    if (page_name.empty()) {
      error = _f("{}: a page of the run has no page file (it was not written)", target);
      return false;
    }
    if (!read_page(page_name, kMaxPageFile, bytes, why)) {
      error = _f("{}: cannot read the page: {}", page_name, why);
      return false;
    }
    WmfPicture picture;
    if (!parse_wmf(bytes, picture, why)) {
      error = page_name + ": " + why;
      return false;
    }
    const std::size_t index = doc.pages().size();
    while (mark < document.bookmarks.size() &&
           static_cast<std::size_t>(std::max(document.bookmarks[mark].page, 0)) <= index) {
      if (static_cast<std::size_t>(document.bookmarks[mark].page) == index)
        doc.begin_section(document.bookmarks[mark].title);
      ++mark;
    }
    PdfPage page(picture, doc, content, scratch);
    if (!page.play(why)) {
      error = page_name + ": " + why;
      return false;
    }
    doc.add_page(picture.width_inches() * 72.0, picture.height_inches() * 72.0, content);
    doc.add_page_structure(page.nodes(), page.marked_contents());
    if (!doc.file().ok()) return false;
    progress::page_done(progress::PageStage::Print, doc.pages().size(), files.size());
  }
  const std::size_t first_copy = doc.pages().size();
  for (int copy = 1; copy < copies; ++copy)
    for (std::size_t i = 0; i < first_copy; ++i) {
      const auto entry = doc.pages()[i];
      doc.add_page_object(entry.w, entry.h, entry.contents);
    }
  if (!doc.finish(document, first_copy, why)) {
    if (!why.empty()) error = target + ": " + why;
    return false;
  }
  return true;
}

}  // namespace koru2::render
