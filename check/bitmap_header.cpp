// bitmap_header.cpp: "BM", the pixel offset, then a 12-byte core header or a 40-byte (or longer) info header.
#include "check/bitmap_header.h"

namespace pictavo::check {

namespace {

// The file header holds "BM", the file size, reserved bytes and, at byte 10, the pixel offset; the
// info header's size field follows at byte 14.
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;

// Reads count bytes as a little-endian number, highest byte first. For example, bytes 36 04 00 00
// give 0x0436, which is 1078.
std::uint32_t Little(const std::uint8_t* at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

bool KnownDepth(std::uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

BitmapHeaderRead ReadBitmapHeader(const std::uint8_t* bytes, std::uint64_t length) {
  BitmapHeaderRead read;
  if (length < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
    read.problem = "it does not begin with \"BM\"";
    return read;
  }
  // 18 bytes are needed: the file header plus the 4-byte size field of the header that follows.
  if (length < kFileHeaderSize + 4) {
    read.problem = "it ends inside the bitmap file header";
    return read;
  }
  std::uint32_t pixelOffset = Little(bytes + 10, 4);
  std::uint32_t headerSize = Little(bytes + 14, 4);
  const std::uint8_t* header = bytes + kFileHeaderSize;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = kUncompressed;
  // A core header stores width and height as unsigned 16-bit values. An info header stores them as
  // signed 32-bit values, so only an info header can give a negative, top-down height.
  if (headerSize == kCoreHeaderSize) {
    if (length < kFileHeaderSize + kCoreHeaderSize) {
      read.problem = "it ends inside the bitmap header";
      return read;
    }
    width = Little(header + 4, 2);
    height = Little(header + 6, 2);
    planes = Little(header + 8, 2);
    bits = Little(header + 10, 2);
  } else if (headerSize >= kInfoHeaderSize) {
    if (length < kFileHeaderSize + kInfoHeaderSize) {
      read.problem = "it ends inside the bitmap header";
      return read;
    }
    // The signed cast turns, for example, 0xFFFFFF00 into -256.
    width = static_cast<std::int32_t>(Little(header + 4, 4));
    height = static_cast<std::int32_t>(Little(header + 8, 4));
    planes = Little(header + 12, 2);
    bits = Little(header + 14, 2);
    compression = Little(header + 16, 4);
  } else {
    read.problem = "its bitmap header has an unknown size";
    return read;
  }
  // info is filled before the checks, so the caller sees the values read even when a problem is
  // reported.
  read.info.width = static_cast<std::int32_t>(width);
  read.info.height = static_cast<std::int32_t>(height);
  read.info.bitsPerPixel = static_cast<std::uint16_t>(bits);
  // Width must be positive, while height may have either sign but cannot be zero.
  if (planes != 1 || !KnownDepth(bits) || width <= 0 || height == 0) {
    read.problem = "its bitmap header holds an impossible size, plane count or colour depth";
    return read;
  }
  // With a 40-byte info header the pixels may start at byte 54 at the earliest. kFileHeaderSize is
  // 64-bit, so a huge header size cannot wrap the sum.
  if (pixelOffset < kFileHeaderSize + headerSize) {
    read.problem = "its pixel data would start inside the header";
    return read;
  }
  read.info.isBitmap = true;
  // Any other compression leaves pixelEnd at 0, meaning unknown.
  if (compression == kUncompressed || compression == kBitFields) {
    // Each row is rounded up to a multiple of 4 bytes. For example, width 3 at 24 bits gives 72
    // bits, so (72+31)/32 = 3 words, or 12 bytes.
    std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    read.pixelEnd = pixelOffset + rowBytes * rows;
  }
  return read;
}

}  // namespace pictavo::check
