// image_package_test.cpp: start values of the payload record and its release on close.
#include <gtest/gtest.h>

#include <memory>

#include "package/image_package.h"

namespace pictavo {
namespace {

// A new package is expected to hold zero lengths, counts and flags, no buffers, and a start block
// of 154,624 bytes that are all 0xFF.
TEST(ImagePackage, StartsEmptyWithAnErasedStartBlock) {
  auto package = std::make_unique<ImagePackage>();
  EXPECT_EQ(package->userImageLength, 0);
  EXPECT_EQ(package->screenSetLength, 0);
  EXPECT_EQ(package->screenFileCount, 0);
  EXPECT_FALSE(package->userImageData.ok());
  EXPECT_FALSE(package->screenSetData.ok());
  EXPECT_EQ(package->packageLoaded, 0);
  EXPECT_EQ(package->userImageLoaded, 0);
  EXPECT_EQ(package->startImageLoaded, 0);
  EXPECT_EQ(package->screenSetLoaded, 0);
  // The size is asserted first so the loop below covers exactly the expected number of bytes.
  ASSERT_EQ(sizeof package->startImageBlock, 154624u);
  for (std::uint8_t byte : package->startImageBlock) ASSERT_EQ(byte, 0xFF);
}

// ReleaseBuffers drops only the two buffers. Lengths and loaded flags keep their values, so they
// do not show whether the data is still held.
TEST(ImagePackage, ReleaseDropsBothBuffersAndKeepsLengthsAndFlags) {
  auto package = std::make_unique<ImagePackage>();
  package->userImageData = ByteBuffer::FilledWithFF(5);
  package->userImageLength = 5;
  package->screenSetData = ByteBuffer::FilledWithFF(51200);
  package->screenSetLength = 51200;
  package->userImageLoaded = package->screenSetLoaded = 1;

  package->ReleaseBuffers();
  EXPECT_FALSE(package->userImageData.ok());
  EXPECT_FALSE(package->screenSetData.ok());
  EXPECT_EQ(package->userImageLength, 5);
  EXPECT_EQ(package->screenSetLength, 51200);
  EXPECT_EQ(package->userImageLoaded, 1);
  EXPECT_EQ(package->screenSetLoaded, 1);
}

}  // namespace
}  // namespace pictavo
