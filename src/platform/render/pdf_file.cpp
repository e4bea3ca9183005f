// The file's objects in order, object streams and the cross-reference stream.

#include "platform/render/pdf_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {
namespace {

// Builds the file in buf_ and hands it to the sink in order, keeping in places_ where each object
// begins so that finish() can write the cross-reference stream. An ordinary object goes between
// begin() and end(), a small one between begin_packed() and end_packed() into an object stream.
// When threads compress those streams, a hole marks the spot of one not back yet: bytes after it
// wait in the buffer, and places after it are corrected once it is filled. Numbers come from
// reserve() first, and finish() comes last.
constexpr std::size_t kFlushBytes = 1u << 12;  // small writes: a failing disk is noticed early
// What waits behind an object stream compressed aside before the writer waits for it.
constexpr std::size_t kHeldBytes = 8u << 20;

}  // namespace

PdfFile::PdfFile(PdfSink sink, void* closure) : sink_(sink), closure_(closure) {
  places_.push_back(0);  // object 0 is the head of the free list
  buf_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
}

PdfFile::~PdfFile() = default;

void PdfFile::compress_aside(int threads) {
  if (threads > 0 && !compressors_) compressors_ = std::make_unique<Compressors>(threads);
}

std::string& PdfFile::begin(int n) {
  places_[static_cast<std::size_t>(n)] = written_ + buf_.size();
  if (!holes_.empty()) placed_after_.push_back(n);
  put_int(buf_, n);
  buf_ += " 0 obj\n";
  return buf_;
}

void PdfFile::end() {
  buf_ += "\nendobj\n";
  // Finished object streams go in oldest first; the writer waits only while more than 8 MiB stand
  // behind the oldest.
  while (!holes_.empty() && fill_hole(buf_.size() - holes_.front().at > kHeldBytes)) {
  }
  if (buf_.size() >= kFlushBytes) flush();
}

bool PdfFile::fill_hole(bool wait) {
  Hole& hole = holes_.front();
  if (wait)
    compressors_->wait(*hole.job);
  else if (!compressors_->done(*hole.job))
    return false;
  const std::size_t size = hole.job->bytes.size();
  places_[static_cast<std::size_t>(hole.job->object)] = written_ + hole.at;
  // Every object begun after the hole moves by the inserted bytes: with the hole at 100 and 40
  // bytes coming back, one placed at 100 ends at 140.
  for (int n : placed_after_) places_[static_cast<std::size_t>(n)] += size;
  buf_.insert(hole.at, hole.job->bytes);
  holes_.pop_front();  // the job goes with it
  // Objects begun before the next hole have their final place now. With 7, 8 and 9 listed and the
  // next hole's count at 2, 7 and 8 leave the list and that count becomes 0.
  const std::size_t final_objects = holes_.empty() ? placed_after_.size() : holes_.front().placed;
  placed_after_.erase(placed_after_.begin(), placed_after_.begin() + static_cast<std::ptrdiff_t>(final_objects));
  for (Hole& later : holes_) {
    later.at += size;
    later.placed -= final_objects;
  }
  return true;
}

std::string& PdfFile::begin_packed(int n) {
  if (!packed_first_) packed_first_ = reserve();
  packed_index_.push_back({n, packed_body_.size()});
  // The stream's number sits above the low 16 bits and the index in them: the third object in
  // stream 12 is 12 << 16 | 2 with the flag. At most 1000 objects a stream keep the index within
  // its bits.
  places_[static_cast<std::size_t>(n)] =
      kPackedFlag | static_cast<std::uint64_t>(packed_first_) << 16 | (packed_index_.size() - 1);
  return packed_body_;
}

void PdfFile::end_packed() {
  packed_body_ += '\n';
  // This may write a whole object, so it must not happen between begin() and end().
  if (packed_index_.size() >= kPackedObjects) flush_packed();
}

void PdfFile::stream(int n, std::string_view dict, std::string_view data, int level) {
  std::string_view compressed;
  if (level > 0 && deflater_.compress(data, level, compressed))
    stream_compressed(n, dict, compressed);
  else
    stream_body(n, dict, data, false);
}

void PdfFile::stream_compressed(int n, std::string_view dict, std::string_view compressed) {
  stream_body(n, dict, compressed, true);
}

void PdfFile::stream_body(int n, std::string_view dict, std::string_view body, bool packed) {
  std::string& o = begin(n);
  o += "<<";
  o += dict;
  if (packed) o += "/Filter/FlateDecode";
  o += "/Length ";
  put_int(o, static_cast<long long>(body.size()));
  o += ">>\nstream\n";
  if (body.size() > kFlushBytes) {
    // What is buffered goes first, so that the large body keeps its place behind its dictionary.
    flush();
    write(body.data(), body.size());
  } else {
    o += body;
  }
  buf_ += "\nendstream";
  end();
}

std::string PdfFile::xref_rows(int width) const {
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
      // The mask also drops the flag, which the shift has brought down to bit 47.
      field(p >> 16 & kObjectMask, width);
      field(p & 0xFFFF, 2);
    } else {
      field(1, 1);
      field(p, width);
      field(0, 2);
    }
  }
  return rows;
}

bool PdfFile::finish(std::string_view trailer) {
  // Both steps come before any place is read: packing may still add an object, and a filled hole
  // still moves others.
  flush_packed();
  while (!holes_.empty()) fill_hole(true);
  const int xref = reserve();
  // The stream lists itself, so its place is set before the rows are made; nothing may enter the
  // buffer until it begins.
  places_[static_cast<std::size_t>(xref)] = written_ + buf_.size();
  std::uint64_t widest = 0;
  for (std::uint64_t p : places_) widest = std::max(widest, p & kPackedFlag ? p >> 16 & kObjectMask : p);
  // A widest value of 70000 needs three bytes: shifted by 16 bits it is 1, by 24 it is 0.
  int width = 1;
  while (width < 8 && (widest >> (8 * width)) != 0) ++width;
  const std::string rows = xref_rows(width);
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

void PdfFile::flush_packed() {
  if (packed_index_.empty()) return;
  std::string head;
  // Offsets count from /First: objects 5 and 6, the first taking 20 bytes with its line break,
  // give "5 0 6 20 " and /First 9.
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
  if (compressors_) {
    auto job = std::make_shared<Compressors::Job>();
    job->object = packed_first_;
    job->level = kContentLevel;
    job->dict = std::move(dict);
    job->data = std::move(head);
    holes_.push_back({buf_.size(), placed_after_.size(), job});
    compressors_->add(std::move(job));
  } else {
    stream(packed_first_, dict, head, kContentLevel);
  }
  packed_index_.clear();
  packed_body_.clear();
  packed_first_ = 0;
}

// What is final of the buffer (all of it, or what comes before the oldest object stream not
// back yet) goes to the sink.
void PdfFile::flush() {
  const std::size_t final_bytes = holes_.empty() ? buf_.size() : holes_.front().at;
  if (final_bytes == 0) return;
  hand_over(buf_.data(), final_bytes);
  buf_.erase(0, final_bytes);
  for (Hole& hole : holes_) hole.at -= final_bytes;
}

void PdfFile::write(const char* data, std::size_t size) {
  if (!holes_.empty())
    buf_.append(data, size);  // behind an object stream not back yet
  else
    hand_over(data, size);
}

void PdfFile::hand_over(const char* data, std::size_t size) {
  // After the first refusal the sink is not called again, but written_ still counts, so offsets
  // stay consistent.
  if (ok_ && size > 0 && !sink_(closure_, data, size)) ok_ = false;
  written_ += size;
}

std::string PdfFile::digest_hex() const {
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(digest_[0]),
                static_cast<unsigned long long>(digest_[1]));
  return hex;
}

}  // namespace koru2::render::pdf
