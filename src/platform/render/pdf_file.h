#pragma once
// The PDF file's objects, written in order with their places kept for the cross-reference
// stream. Small objects that are no streams (the structure tree's elements) may go packed
// into compressed object streams, a few hundred a stream, which keeps a tagged file small.
// Private to this folder.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/render/pdf_compressors.h"
#include "platform/render/pdf_deflate.h"
#include "platform/render/pdf_writer.h"

namespace koru2::render::pdf {

// Content streams are compressed quickly (they are small and many); fonts and images, written
// once, tightly.
inline constexpr int kContentLevel = 1;
inline constexpr int kOnceLevel = 9;

class PdfFile {
 public:
  PdfFile(PdfSink sink, void* closure);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // From now on the object streams are compressed on `threads` threads of their own and go
  // into the file in their place when they come back (the same bytes).
  void compress_aside(int threads);

  // The next object's number.
  int reserve() {
    places_.push_back(0);
    return static_cast<int>(places_.size() - 1);
  }

  // Starts object `n`; its body goes into the returned string until end().
  std::string& begin(int n);
  void end();

  // Starts object `n` inside the object stream being filled; its body goes into the returned
  // string until end_packed().
  std::string& begin_packed(int n);
  void end_packed();

  // Object `n` as a stream: `dict` holds the dictionary's entries without the length and the
  // filter; the data is compressed at `level` (0: not compressed).
  void stream(int n, std::string_view dict, std::string_view data, int level);

  // The same with data compressed already (as stream() compresses it).
  void stream_compressed(int n, std::string_view dict, std::string_view compressed);

  // The cross-reference stream with the trailer's entries (`trailer`: /Root, /Info, …); then
  // everything is handed to the sink. The file's identifier is a digest of where its objects
  // are and of the trailer: the same document gives the same identifier.
  bool finish(std::string_view trailer);

  bool ok() const { return ok_; }

 private:
  static constexpr std::uint64_t kPackedFlag = 1ull << 63;
  static constexpr std::uint64_t kObjectMask = (1ull << 40) - 1;
  static constexpr std::size_t kPackedObjects = 1000;
  static constexpr int kXrefLevel = 6;

  // An object stream being compressed aside: where it goes in buf_, and where the objects
  // begun after it start in placed_after_ (their places lack its size until it comes back).
  struct Hole {
    std::size_t at = 0, placed = 0;
    std::shared_ptr<Compressors::Job> job;
  };

  void stream_body(int n, std::string_view dict, std::string_view body, bool packed);
  // Puts the oldest object stream compressed aside in its place once it is back (`wait`:
  // waits for it); false when it is not back.
  bool fill_hole(bool wait);
  void flush_packed();
  // The cross-reference stream's rows, each offset `width` bytes wide.
  std::string xref_rows(int width) const;
  void flush();
  void write(const char* data, std::size_t size);
  void hand_over(const char* data, std::size_t size);
  std::string digest_hex() const;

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
  std::unique_ptr<Compressors> compressors_;
  std::deque<Hole> holes_;
  std::vector<int> placed_after_;  // objects begun after the oldest hole, in order
  bool ok_ = true;
};

}  // namespace koru2::render::pdf
