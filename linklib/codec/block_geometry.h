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

}  // namespace qorva
