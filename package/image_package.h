// image_package.h: the three payloads in memory, their lengths and loaded flags.
#pragma once
#include <cstdint>

#include "platform/byte_buffer.h"

namespace pictavo {

constexpr std::int32_t kStartImageSize = 154624;  // 0x25C00
constexpr std::int32_t kScreenSlotSize = 51200;   // 0xC800
constexpr std::int32_t kPackageHeaderSize = 12;
constexpr std::int32_t kMaxChunkSize = 524288;    // 0x80000

enum PayloadKind : int { UserImage = 1, StartImage = 2, ScreenSet = 3 };

struct ImagePackage {
  ImagePackage();

  std::int32_t userImageLength = 0;
  ByteBuffer userImageData;          // exactly userImageLength bytes
  std::int32_t screenSetLength = 0;
  std::int32_t screenFileCount = 0;
  ByteBuffer screenSetData;          // at least screenSetLength bytes
  std::int32_t packageLoaded = 0;
  std::int32_t userImageLoaded = 0;
  std::int32_t startImageLoaded = 0;
  std::int32_t screenSetLoaded = 0;
  std::uint8_t startImageBlock[kStartImageSize];

  // Close request: both buffers go; lengths and flags stay.
  void ReleaseBuffers();
};

}  // namespace pictavo
