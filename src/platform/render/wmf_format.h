#pragma once
// The pieces of the Windows metafile format that the page writer emits and the player reads:
// record numbers, constants, and little-endian byte access. Private to this folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace koru2::wmf {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr std::size_t kPlaceableSize = 22;  // bytes
inline constexpr std::size_t kHeaderSize = 18;     // bytes, 9 words

// Record functions.
enum Record : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kRectangle = 0x041B,
  kTextOut = 0x0521,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
  // Records that create an object the player does not draw with; they still take a slot.
  kCreatePalette = 0x00F7,
  kCreatePatternBrush = 0x01F9,
  kDibCreatePatternBrush = 0x0142,
  kCreateRegion = 0x06FF,
};

inline constexpr std::uint16_t kMapAnisotropic = 8;
inline constexpr std::uint16_t kBkTransparent = 1;
inline constexpr std::uint16_t kBkOpaque = 2;
inline constexpr std::uint16_t kBrushSolid = 0;
inline constexpr std::uint16_t kBrushNull = 1;
inline constexpr std::uint16_t kBrushHatched = 2;
inline constexpr std::uint16_t kPenNull = 5;
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020u;
inline constexpr std::uint16_t kDibRgbColors = 0;

// Text alignment bits.
inline constexpr std::uint16_t kTaUpdateCp = 0x0001;
inline constexpr std::uint16_t kTaRight = 0x0002;
inline constexpr std::uint16_t kTaCenter = 0x0006;
inline constexpr std::uint16_t kTaBottom = 0x0008;
inline constexpr std::uint16_t kTaBaseline = 0x0018;

// ExtTextOut options.
inline constexpr std::uint16_t kEtoOpaque = 0x0002;
inline constexpr std::uint16_t kEtoClipped = 0x0004;

inline constexpr std::size_t kFaceNameSize = 32;  // bytes, including the terminating zero

// Appends little-endian values to a byte string.
class ByteWriter {
 public:
  explicit ByteWriter(std::string& out) : out_(out) {}
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v & 0xFF));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(std::string_view b) { out_.append(b); }
  void zeros(std::size_t n) { out_.append(n, '\0'); }
  // `n` more bytes, to be filled in through the pointer before the next write.
  char* extend(std::size_t n) {
    const std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  std::size_t size() const { return out_.size(); }
  // Overwrites a 32-bit value written earlier.
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  std::string& out_;
};

// Little-endian values into bytes made room for with ByteWriter::extend.
inline char* put_u16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
  return p + 2;
}
inline char* put_u32(char* p, std::uint32_t v) {
  return put_u16(put_u16(p, static_cast<std::uint16_t>(v & 0xFFFF)), static_cast<std::uint16_t>(v >> 16));
}

// Reads little-endian values from a byte range; every read is checked, and a read past the
// end yields zero and marks the reader as failed, so that a caller can test once at the end.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return data_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  std::uint8_t u8() {
    if (!need(1)) return 0;
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint16_t u16() {
    if (!need(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(data_[pos_]) |
                                                 static_cast<std::uint8_t>(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return v;
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    std::uint32_t hi = u16();
    return lo | (hi << 16);
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::string_view take(std::size_t n) {
    if (!need(n)) return {};
    std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  void skip(std::size_t n) { take(n); }

 private:
  bool need(std::size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace koru2::wmf
