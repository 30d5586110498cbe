// bitmap_header.h: the header of a Windows bitmap, read to tell the operator what a start image holds.
#pragma once
#include <cstdint>

#include "check/content_check.h"

namespace pictavo::check {

struct BitmapHeaderRead {
  BitmapInfo info;
  const char* problem = nullptr;  // why the bytes are not a usable bitmap; nullptr when they are
  std::uint64_t pixelEnd = 0;     // where the pixels of an uncompressed bitmap end; 0 when unknown
};

// Reads the file header and the core or info header from the first length bytes.
BitmapHeaderRead ReadBitmapHeader(const std::uint8_t* bytes, std::uint64_t length);

}  // namespace pictavo::check
