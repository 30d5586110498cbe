// crc32.h: CRC-32 (IEEE 802.3, reflected, as zlib), fast enough to check every frame at memory speed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qorva {

// Continues a finished CRC over more bytes: Crc32(Crc32(0, a), b) == Crc32(0, a + b).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

inline std::uint32_t Crc32(const void* data, std::size_t length) { return Crc32(0, data, length); }

}  // namespace qorva
