// payload_facts.h: what can be told about payloads without a terminal: lengths and CRC-32s, the screen
// slots of a screen set, the bitmap header at the start of a start image; as text and as JSON.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "package/image_package.h"

namespace pictavo::cli {

std::string Crc32Hex(const std::uint8_t* bytes, std::size_t length);

// Each payload's name, length and CRC-32 (the start image as its whole block), of the kinds given.
nlohmann::json PayloadSummary(const ImagePackage& package, const std::vector<int>& kinds = {UserImage, StartImage,
                                                                                           ScreenSet});

struct ScreenSlot {
  int index = 0;
  std::size_t used = 0;  // bytes before the 0xFF filling (a JPEG ends FF D9, so none of its own are cut)
  bool jpeg = false;     // starts FF D8
};
std::vector<ScreenSlot> ScreenSlots(const std::uint8_t* bytes, std::size_t length);

// The bitmap header ("BM", BITMAPINFOHEADER) at the start of the block; null when there is none.
nlohmann::json BitmapHeader(const std::uint8_t* bytes, std::size_t length);

}  // namespace pictavo::cli
