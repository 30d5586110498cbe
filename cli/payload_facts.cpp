// payload_facts.cpp: lengths, CRC-32s, screen slots and bitmap headers of payloads in memory.
#include "cli/payload_facts.h"

#include <cstdio>

#include "crc32.h"
#include "engine/payload.h"

namespace pictavo::cli {

namespace {

// Reads bytes as a little-endian unsigned value, last byte first: 36 00 00 00 gives 54.
std::uint32_t Little(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

std::string Crc32Hex(const std::uint8_t* bytes, std::size_t length) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(qorva::Crc32(bytes, length)));
  return text;
}

nlohmann::json PayloadSummary(const ImagePackage& package, const std::vector<int>& kinds) {
  nlohmann::json list = nlohmann::json::array();
  for (int kind : kinds) {
    PayloadView view = ViewPayload(package, kind);
    // A payload with no bytes or a non-positive length is reported as length 0, and its CRC is
    // taken over zero bytes.
    std::size_t length = view.bytes != nullptr && view.length > 0 ? static_cast<std::size_t>(view.length) : 0;
    list.push_back({{"payload", FindPayload(kind)->name},
                    {"length", length},
                    {"crc32", Crc32Hex(view.bytes, length)}});
  }
  return list;
}

std::vector<ScreenSlot> ScreenSlots(const std::uint8_t* bytes, std::size_t length) {
  std::vector<ScreenSlot> slots;
  // Only whole slots are listed; a trailing partial slot is skipped.
  for (std::size_t start = 0; start + kScreenSlotSize <= length; start += kScreenSlotSize) {
    const std::uint8_t* slot = bytes + start;
    std::size_t used = kScreenSlotSize;
    while (used > 0 && slot[used - 1] == 0xFF) --used;
    slots.push_back({static_cast<int>(start / kScreenSlotSize), used, slot[0] == 0xFF && slot[1] == 0xD8});
  }
  return slots;
}

nlohmann::json BitmapHeader(const std::uint8_t* bytes, std::size_t length) {
  // 54 is the 14-byte file header plus the 40-byte BITMAPINFOHEADER, the least a usable header
  // needs.
  if (length < 54 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  std::uint32_t headerSize = Little(bytes + 14, 4);
  if (headerSize < 40) return nullptr;
  // Width and height are read as signed values, so a negative height stays negative in the report.
  return {{"file_size", Little(bytes + 2, 4)},
          {"pixel_offset", Little(bytes + 10, 4)},
          {"width", static_cast<std::int32_t>(Little(bytes + 18, 4))},
          {"height", static_cast<std::int32_t>(Little(bytes + 22, 4))},
          {"bits_per_pixel", Little(bytes + 28, 2)},
          {"compression", Little(bytes + 30, 4)}};
}

}  // namespace pictavo::cli
