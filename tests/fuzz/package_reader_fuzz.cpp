// package_reader_fuzz.cpp: any bytes as a package file; the reader either refuses them and keeps the
// earlier payloads, or places exactly what the header promises, and what it placed builds back intact.
// All in memory, and the records (each holds a 151 KiB start image block) are made once per process.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "package/package_file.h"

using namespace pictavo;

namespace {

// Reads four bytes as a little-endian 32-bit number; bytes 10 01 00 00 give 266.
std::uint32_t Length(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Puts back what a record held before the load under test.
void Preload(ImagePackage* package) {
  package->userImageData = ByteBuffer::FilledWithFF(3);
  std::memcpy(package->userImageData.data(), "old", 3);
  package->userImageLength = 3;
  package->screenSetData = ByteBuffer::FilledWithFF(5);
  std::memcpy(package->screenSetData.data(), "older", 5);
  package->screenSetLength = 5;
  // The start image block is made non-blank (0x11 first, then 0xFF) so that a refused load that
  // still touched it shows up.
  std::memset(package->startImageBlock, 0xFF, sizeof package->startImageBlock);
  package->startImageBlock[0] = 0x11;
  package->userImageLoaded = package->screenSetLoaded = 1;
  package->startImageLoaded = 0;
  package->packageLoaded = 0;
  package->screenFileCount = 9;
}

// One record serves every input, allocated once per process because of its large start image
// block; Preload must run before each load.
ImagePackage& Record() {
  static const std::unique_ptr<ImagePackage> record = std::make_unique<ImagePackage>();
  return *record;
}

// Built once and never changed: what a record holds after Preload, the yardstick for a refused
// load.
const ImagePackage& Reference() {
  static const std::unique_ptr<ImagePackage> reference = [] {
    auto record = std::make_unique<ImagePackage>();
    Preload(record.get());
    return record;
  }();
  return *reference;
}

// A start-image-sized run of 0xFF, for checking the part of the block past the bytes the file
// supplied.
const std::uint8_t* AllFF() {
  static const std::unique_ptr<std::uint8_t[]> block = [] {
    auto bytes = std::make_unique<std::uint8_t[]>(kStartImageSize);
    std::memset(bytes.get(), 0xFF, kStartImageSize);
    return bytes;
  }();
  return block.get();
}

// Only the bytes within each stated length are compared, so spare capacity in a buffer does not
// count.
bool SamePayloads(const ImagePackage& a, const ImagePackage& b) {
  return a.userImageLength == b.userImageLength && a.screenSetLength == b.screenSetLength &&
         std::memcmp(a.userImageData.data(), b.userImageData.data(), a.userImageLength) == 0 &&
         std::memcmp(a.screenSetData.data(), b.screenSetData.data(), a.screenSetLength) == 0 &&
         std::memcmp(a.startImageBlock, b.startImageBlock, kStartImageSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A larger input would not fit the reader's 32-bit length.
  if (size > 0xFFFFFFFFu) return 0;
  ImagePackage* package = &Record();
  Preload(package);
  const int loaded = LoadPackageBytes(*package, data, static_cast<std::uint32_t>(size));
  FUZZ_REQUIRE(package->packageLoaded == loaded);
  // These fields hold their preloaded values whether or not the load succeeds.
  FUZZ_REQUIRE(package->userImageLoaded == 1 && package->screenSetLoaded == 1 && package->startImageLoaded == 0 &&
          package->screenFileCount == 9);
  if (!loaded) {
    FUZZ_REQUIRE(SamePayloads(*package, Reference()));
    return 0;
  }

  FUZZ_REQUIRE(size >= 12);
  // The header is three lengths (user, start, screen), with the payloads following in that order
  // from offset 12; user 3, start 2 and screen 5 put them at 12, 15 and 17 and need at least 22
  // bytes.
  const std::uint32_t user = Length(data), start = Length(data + 4), screen = Length(data + 8);
  FUZZ_REQUIRE(start <= static_cast<std::uint32_t>(kStartImageSize));
  // The sum is taken in 64 bits so that three large lengths cannot wrap past the size check.
  FUZZ_REQUIRE(12ull + user + start + screen <= size);
  FUZZ_REQUIRE(package->userImageLength == static_cast<std::int32_t>(user));
  FUZZ_REQUIRE(package->screenSetLength == static_cast<std::int32_t>(screen));
  FUZZ_REQUIRE(package->userImageData.size() == user && package->screenSetData.size() >= screen);
  FUZZ_REQUIRE(std::memcmp(package->userImageData.data(), data + 12, user) == 0);
  FUZZ_REQUIRE(std::memcmp(package->startImageBlock, data + 12 + user, start) == 0);
  // The block's tail is reset to 0xFF, so the preloaded 0x11 must be gone even when start is 0.
  FUZZ_REQUIRE(std::memcmp(package->startImageBlock + start, AllFF(), kStartImageSize - start) == 0);
  FUZZ_REQUIRE(std::memcmp(package->screenSetData.data(), data + 12 + user + start, screen) == 0);

  // What was placed builds into a file that loads back into the same payloads.
  ByteBuffer built = BuildPackageBytes(*package);
  // The built file always carries a full start image block, however short the loaded one was.
  FUZZ_REQUIRE(built.ok() && built.size() == 12ull + user + kStartImageSize + screen);
  static const std::unique_ptr<ImagePackage> again = std::make_unique<ImagePackage>();
  FUZZ_REQUIRE(LoadPackageBytes(*again, built.data(), static_cast<std::uint32_t>(built.size())) == 1);
  FUZZ_REQUIRE(SamePayloads(*package, *again));
  return 0;
}
