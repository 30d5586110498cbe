// payload_summary.cpp: summing up a payload and finding the bitmap and JPEGs inside it.
#include "payload_summary.h"

#include <cstdio>

#include "crc32.h"
#include "wire.h"

namespace terminal {

// Works out the CRC-32 over the whole of bytes and hands it to the three-argument form, so both
// ways of summarizing share one path.
PayloadSummary Summarize(int payload, const std::vector<std::uint8_t>& bytes) {
  return Summarize(payload, bytes, qorva::Crc32(bytes.data(), bytes.size()));
}

PayloadSummary Summarize(int payload, const std::vector<std::uint8_t>& bytes, std::uint32_t crc) {
  PayloadSummary h;
  h.present = true;
  h.length = bytes.size();
  h.crc = crc;
  if (payload == kScreenSet) {
    // Integer division drops a trailing partial slot, so 153,600 bytes and 160,000 bytes both give
    // 3 slots; only slots starting FF D8 are listed in filled, so an all-0xFF slot counts in slots
    // but not in filled.
    h.slots = static_cast<std::uint32_t>(bytes.size() / kScreenSlotSize);
    for (std::uint32_t s = 0; s < h.slots; ++s) {
      if (SlotIsJpeg(bytes.data() + std::size_t{s} * kScreenSlotSize)) h.filled.push_back(static_cast<int>(s));
    }
  }
  // bitmap is set only for the start image; every other payload keeps false.
  if (payload == kStartImage) h.bitmap = BitmapFileSize(bytes) > 0;
  return h;
}

std::uint32_t BitmapFileSize(const std::vector<std::uint8_t>& block) {
  // Needs the "BM" signature and at least 26 bytes before any header field is read.
  if (block.size() < 26 || block[0] != 'B' || block[1] != 'M') return 0;
  const std::uint32_t size = qorva::GetU32(block.data() + 2);
  const std::uint32_t bits = qorva::GetU32(block.data() + 10);
  const std::uint32_t dib = qorva::GetU32(block.data() + 14);
  const bool dibOk = dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124;
  // The declared size must fit in the block, the pixel offset must lie before it, and the 14-byte
  // file header plus the info header must fit in it; e.g. size 154,000 in a 154,624-byte block
  // passes, while size 200,000 gives 0.
  if (size < 26 || size > block.size() || bits >= size || !dibOk || 14 + dib > size) return 0;
  return size;
}

std::string ScreenFileName(int slot) {
  char text[32];
  // %02d pads to at least two digits: slot 3 gives "screen-03.jpg", slot 123 gives
  // "screen-123.jpg".
  std::snprintf(text, sizeof text, "screen-%02d.jpg", slot);
  return text;
}

std::size_t JpegLength(const std::uint8_t* slot) {
  std::size_t n = kScreenSlotSize;
  while (n > 2 && slot[n - 1] == 0xFF) --n;
  return n;
}

}  // namespace terminal
