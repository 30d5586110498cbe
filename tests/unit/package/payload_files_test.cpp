// payload_files_test.cpp: user image and start image loads, their refusals and what a failure keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "package/payload_files.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

// The whole fixed-size block, including the 0xFF padding after a short image.
Bytes StartBlock(const ImagePackage& package) {
  return Bytes(package.startImageBlock, package.startImageBlock + kStartImageSize);
}

// The file's bytes, then 0xFF up to the block's end.
Bytes Padded(const Bytes& file) {
  // The file must be no longer than kStartImageSize, or the copy would run past the block.
  Bytes block(kStartImageSize, 0xFF);
  std::copy(file.begin(), file.end(), block.begin());
  return block;
}

TEST(StartImage, FilesFromOneByteToAFullBlockLoadAndLongerOnesAreRefused) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::size_t size;
    int loads;
  };
  // The boundaries: 1 byte and exactly 154,624 bytes load, and 154,625 is refused. An empty start
  // image is refused too, unlike an empty user image.
  const Case cases[] = {
      {"one byte", 1, 1},
      {"a full block", 154624, 1},
      {"one byte too many", 154625, 0},
      {"empty", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::Pattern(c.size, 7);
    const std::string path = dir.Join(std::string(c.name) + ".bmp");
    test::WriteBytes(path, file);
    auto package = std::make_unique<ImagePackage>();
    ASSERT_EQ(LoadStartImageFile(*package, path.c_str()), c.loads);
    EXPECT_EQ(package->startImageLoaded, c.loads);
    // A refused file leaves a fresh package's block as it was, which the test expects to be all
    // 0xFF.
    EXPECT_EQ(StartBlock(*package), c.loads ? Padded(file) : Bytes(kStartImageSize, 0xFF));
  }
}

TEST(StartImage, ASecondImageReplacesTheFirstAndAFailedOneKeepsIt) {
  test::TempDir dir;
  const Bytes first = test::Pattern(5000, 8);
  const Bytes second = test::Pattern(10, 9);
  test::WriteBytes(dir.Join("first.bmp"), first);
  test::WriteBytes(dir.Join("second.bmp"), second);
  test::WriteBytes(dir.Join("too-long.bmp"), test::Pattern(154625, 10));
  auto package = std::make_unique<ImagePackage>();

  ASSERT_EQ(LoadStartImageFile(*package, dir.Join("first.bmp").c_str()), 1);
  // The second image is shorter than the first, so the padding must overwrite the tail of the
  // 5,000-byte first image.
  ASSERT_EQ(LoadStartImageFile(*package, dir.Join("second.bmp").c_str()), 1);
  EXPECT_EQ(StartBlock(*package), Padded(second)) << "no byte of the first stays";

  // A file that is too long and one that is missing are both refused, and neither clears
  // startImageLoaded nor touches the block.
  for (const char* refused : {"too-long.bmp", "missing.bmp"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(LoadStartImageFile(*package, dir.Join(refused).c_str()), 0);
    EXPECT_EQ(package->startImageLoaded, 1);
    EXPECT_EQ(StartBlock(*package), Padded(second));
  }
  // An empty path and a folder are refused in the same way, and the block still holds the second
  // image.
  EXPECT_EQ(LoadStartImageFile(*package, ""), 0);
  EXPECT_EQ(LoadStartImageFile(*package, dir.path().c_str()), 0) << "a folder";
  EXPECT_EQ(StartBlock(*package), Padded(second));
}

TEST(UserImage, LoadsAnyFileWholeAnEmptyOneAsLengthZero) {
  test::TempDir dir;
  const Bytes image = test::Pattern(70000, 11);
  test::WriteBytes(dir.Join("image.bin"), image);
  test::WriteBytes(dir.Join("empty.bin"), {});
  auto package = std::make_unique<ImagePackage>();

  ASSERT_EQ(LoadUserImageFile(*package, dir.Join("image.bin").c_str()), 1);
  EXPECT_EQ(package->userImageLoaded, 1);
  // An ASSERT, because the next check reads 70,000 bytes out of the buffer.
  ASSERT_EQ(package->userImageLength, 70000);
  EXPECT_EQ(Bytes(package->userImageData.data(), package->userImageData.data() + 70000), image);

  // An empty file counts as a loaded user image of length 0, where the start image refuses one.
  ASSERT_EQ(LoadUserImageFile(*package, dir.Join("empty.bin").c_str()), 1);
  EXPECT_EQ(package->userImageLoaded, 1);
  EXPECT_EQ(package->userImageLength, 0);
  // Length 0 still leaves an ok buffer, not a missing one.
  EXPECT_TRUE(package->userImageData.ok());
}

TEST(UserImage, AFailedLoadKeepsTheImageLoadedBefore) {
  test::TempDir dir;
  const Bytes image = test::Pattern(300, 12);
  test::WriteBytes(dir.Join("image.bin"), image);
  test::MakeDirectory(dir.Join("folder"));
  auto package = std::make_unique<ImagePackage>();
  ASSERT_EQ(LoadUserImageFile(*package, dir.Join("image.bin").c_str()), 1);
  // The pointer is kept so a failed load can be shown to keep the very same buffer.
  const std::uint8_t* before = package->userImageData.data();

  for (const std::string& refused : {dir.Join("missing.bin"), dir.Join("folder"), std::string()}) {
    SCOPED_TRACE(refused);
    package->userImageLoaded = 1;
    EXPECT_EQ(LoadUserImageFile(*package, refused.c_str()), 0);
    EXPECT_EQ(package->userImageLoaded, 0);
    ASSERT_EQ(package->userImageLength, 300);
    EXPECT_EQ(package->userImageData.data(), before);
    EXPECT_EQ(Bytes(package->userImageData.data(), package->userImageData.data() + 300), image);
  }
}

}  // namespace
}  // namespace pictavo
