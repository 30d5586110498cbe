// block_geometry.h: how a block is cut into cells, the unit in which both ends track what arrived.
#pragma once
#include <cstdint>

namespace qorva {

// Data frames start on a cell boundary and carry whole cells, except at the block's end. A block of
// length 0 is one empty cell, so it is confirmed like any other.
constexpr std::uint32_t kCellSize = 256;
constexpr std::uint32_t kMaxBlockLength = 524288;
constexpr std::uint8_t kPayloadDataType = 25;
constexpr std::uint32_t kMaxStatusRanges = 64;

inline std::uint32_t CellCount(std::uint32_t length) {
  return length == 0 ? 1 : (length + kCellSize - 1) / kCellSize;
}

inline std::uint32_t CellStart(std::uint32_t cell) { return cell * kCellSize; }

inline std::uint32_t CellEnd(std::uint32_t cell, std::uint32_t length) {
  std::uint32_t end = (cell + 1) * kCellSize;
  return end < length ? end : length;
}

// First cell at or after byte offset (offset on a boundary, or the block's end).
inline std::uint32_t CellAt(std::uint32_t offset, std::uint32_t length) {
  return offset >= length ? CellCount(length) : offset / kCellSize;
}

// A data frame's c field: the block length in bits 0-23, and in bits 24-31 the check unit: 0 for none,
// else s (8..15): the data goes in units of 2^s bytes, each followed by its own CRC-32, so damage
// costs only the units it hit, not the whole frame.
constexpr std::uint32_t kMinUnitShift = 8;
constexpr std::uint32_t kMaxUnitShift = 15;

inline std::uint32_t PackBlockField(std::uint32_t length, std::uint32_t unitShift) {
  return length | (unitShift << 24);
}
inline std::uint32_t BlockLengthOf(std::uint32_t c) { return c & 0xFFFFFFu; }
inline std::uint32_t UnitShiftOf(std::uint32_t c) { return (c >> 24) & 0x7Fu; }

// Bit 31 of c: every unit starts with a length word (kUnitWordSize bytes): bits 0-15 the unit's data
// bytes (1 to 2^s), bits 16-31 its stored bytes when it goes deflated (0: it goes as it is). The unit's
// CRC-32 follows what is stored and covers the data as it was before deflating. Sent only to a terminal
// whose HELLO reply said it inflates (kHelloCompression).
constexpr std::uint32_t kUnitWordsBit = 0x80000000u;
constexpr std::uint32_t kUnitWordSize = 4;
inline bool UnitWordsOf(std::uint32_t c) { return (c & kUnitWordsBit) != 0; }
inline std::uint32_t PackUnitWord(std::uint32_t length, std::uint32_t stored) { return length | (stored << 16); }

// Payload bytes of a data frame carrying dataBytes with the given check unit.
inline std::uint32_t PayloadBytesFor(std::uint32_t dataBytes, std::uint32_t unitShift) {
  if (unitShift == 0 || dataBytes == 0) return dataBytes;
  const std::uint32_t unit = 1u << unitShift;
  return dataBytes + 4 * ((dataBytes + unit - 1) / unit);
}

// Data bytes in a payload of payloadBytes; gives 0 for a size no frame can have.
inline int DataBytesFor(std::uint32_t payloadBytes, std::uint32_t unitShift, std::uint32_t& dataBytes) {
  if (unitShift == 0) {
    dataBytes = payloadBytes;
    return 1;
  }
  if (unitShift < kMinUnitShift || unitShift > kMaxUnitShift) return 0;
  const std::uint32_t unit = 1u << unitShift;
  const std::uint32_t rest = payloadBytes % (unit + 4);
  if (rest != 0 && rest <= 4) return 0;
  dataBytes = payloadBytes / (unit + 4) * unit + (rest != 0 ? rest - 4 : 0);
  return 1;
}

}  // namespace qorva
