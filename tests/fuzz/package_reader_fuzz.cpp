// package_reader_fuzz.cpp: any bytes as a package file; the reader either refuses them and keeps the
// earlier payloads, or places exactly what the header promises, and what it placed builds back intact.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "package/package_file.h"

using namespace pictavo;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::uint32_t Length(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::unique_ptr<ImagePackage> Preloaded() {
  auto package = std::make_unique<ImagePackage>();
  package->userImageData = ByteBuffer::FilledWithFF(3);
  std::memcpy(package->userImageData.data(), "old", 3);
  package->userImageLength = 3;
  package->screenSetData = ByteBuffer::FilledWithFF(5);
  std::memcpy(package->screenSetData.data(), "older", 5);
  package->screenSetLength = 5;
  package->startImageBlock[0] = 0x11;
  package->userImageLoaded = package->screenSetLoaded = 1;
  package->screenFileCount = 9;
  return package;
}

bool SamePayloads(const ImagePackage& a, const ImagePackage& b) {
  return a.userImageLength == b.userImageLength && a.screenSetLength == b.screenSetLength &&
         std::memcmp(a.userImageData.data(), b.userImageData.data(), a.userImageLength) == 0 &&
         std::memcmp(a.screenSetData.data(), b.screenSetData.data(), a.screenSetLength) == 0 &&
         std::memcmp(a.startImageBlock, b.startImageBlock, kStartImageSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  auto package = Preloaded();
  const int loaded = LoadPackageBytes(*package, data, static_cast<std::uint32_t>(size));
  Require(package->packageLoaded == loaded);
  Require(package->userImageLoaded == 1 && package->screenSetLoaded == 1 && package->startImageLoaded == 0 &&
          package->screenFileCount == 9);
  if (!loaded) {
    Require(SamePayloads(*package, *Preloaded()));
    return 0;
  }

  Require(size >= 12);
  const std::uint32_t user = Length(data), start = Length(data + 4), screen = Length(data + 8);
  Require(start <= static_cast<std::uint32_t>(kStartImageSize));
  Require(12ull + user + start + screen <= size);
  Require(package->userImageLength == static_cast<std::int32_t>(user));
  Require(package->screenSetLength == static_cast<std::int32_t>(screen));
  Require(package->userImageData.size() == user && package->screenSetData.size() >= screen);
  Require(std::memcmp(package->userImageData.data(), data + 12, user) == 0);
  Require(std::memcmp(package->startImageBlock, data + 12 + user, start) == 0);
  for (std::uint32_t i = start; i < static_cast<std::uint32_t>(kStartImageSize); ++i) {
    Require(package->startImageBlock[i] == 0xFF);
  }
  Require(std::memcmp(package->screenSetData.data(), data + 12 + user + start, screen) == 0);

  // What was placed builds into a file that loads back into the same payloads.
  ByteBuffer built = BuildPackageBytes(*package);
  Require(built.ok() && built.size() == 12ull + user + kStartImageSize + screen);
  auto again = std::make_unique<ImagePackage>();
  Require(LoadPackageBytes(*again, built.data(), static_cast<std::uint32_t>(built.size())) == 1);
  Require(SamePayloads(*package, *again));
  return 0;
}
