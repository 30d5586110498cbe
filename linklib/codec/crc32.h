// crc32.h: CRC-32 (IEEE 802.3, reflected, as zlib), fast enough to check every frame at memory speed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qorva {

// Continues a finished CRC over more bytes: Crc32(Crc32(0, a), b) == Crc32(0, a + b).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

inline std::uint32_t Crc32(const void* data, std::size_t length) { return Crc32(0, data, length); }

// The CRC of a + b from the CRCs of a and b alone (lengthB the bytes of b), without reading a byte
// again: each side checks every byte once and builds the checks of larger spans from its pieces.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

// The CRC of any bytes followed by their own CRC-32 (little-endian) is this constant, so a span of
// check units (each unit followed by its CRC) has a CRC known from the unit lengths alone.
constexpr std::uint32_t kCrc32Residue = 0x2144DF1Cu;

}  // namespace qorva
