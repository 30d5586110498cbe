// payload_summary.h: what the output folder shows of a committed payload: its length and checksum,
// the screens it holds, the bitmap it starts with, and the names of the files made from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "payloads.h"

namespace terminal {

struct PayloadSummary {
  bool present = false;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  std::uint32_t slots = 0;
  std::vector<int> filled;  // screen set: slots holding a JPEG
  bool bitmap = false;      // start image: starts with a bitmap file
};

PayloadSummary Summarize(int payload, const std::vector<std::uint8_t>& bytes);
// The same with the CRC-32 of bytes already known (a commit builds it from the blocks' CRCs).
PayloadSummary Summarize(int payload, const std::vector<std::uint8_t>& bytes, std::uint32_t crc);

// Gives the size of the bitmap file at the start of a start image block, 0 when it holds none.
std::uint32_t BitmapFileSize(const std::vector<std::uint8_t>& block);

// "screen-NN.jpg", the file of a screen slot holding a JPEG.
std::string ScreenFileName(int slot);

// A JPEG ends with FF D9; the 0xFF filling after it in its slot is not part of it.
std::size_t JpegLength(const std::uint8_t* slot);

}  // namespace terminal
