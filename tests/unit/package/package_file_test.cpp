// package_file_test.cpp: package files built per case, their header checks and the round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "package/package_file.h"
#include "package/safe_save.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

// Writes value as four little-endian bytes starting at at; bytes must already hold at least at + 4
// bytes.
void PutLength(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A header with the three lengths, then body bytes of a pattern.
Bytes PackageBytes(std::uint32_t user, std::uint32_t start, std::uint32_t screen, std::size_t bodyLength) {
  // The pattern fills the whole file first and the lengths then overwrite its first twelve bytes,
  // so bodyLength counts only what follows the header. PackageBytes(3, 0, 5, 8) gives a 20-byte
  // file whose body holds exactly 3 + 0 + 5 bytes.
  Bytes bytes = test::Pattern(12 + bodyLength, 21);
  PutLength(bytes, 0, user);
  PutLength(bytes, 4, start);
  PutLength(bytes, 8, screen);
  return bytes;
}

Bytes UserImage(const ImagePackage& p) {
  return Bytes(p.userImageData.data(), p.userImageData.data() + p.userImageLength);
}
Bytes ScreenSet(const ImagePackage& p) {
  return Bytes(p.screenSetData.data(), p.screenSetData.data() + p.screenSetLength);
}
// The start block has the fixed size kStartImageSize and is compared whole, whatever length the
// header gave.
Bytes StartBlock(const ImagePackage& p) { return Bytes(p.startImageBlock, p.startImageBlock + kStartImageSize); }

// A package that already holds payloads and flags, so a refusal can be seen to change nothing.
std::unique_ptr<ImagePackage> Preloaded() {
  auto package = std::make_unique<ImagePackage>();
  // Seeds 31, 32 and 33 differ from the seed 21 that PackageBytes uses, so a payload taken from
  // the file never equals a preloaded one by chance.
  Bytes user = test::Pattern(40, 31), screen = test::Pattern(51200, 32), start = test::Pattern(kStartImageSize, 33);
  package->userImageData = ByteBuffer::FilledWithFF(user.size());
  std::memcpy(package->userImageData.data(), user.data(), user.size());
  package->userImageLength = 40;
  package->screenSetData = ByteBuffer::FilledWithFF(screen.size());
  std::memcpy(package->screenSetData.data(), screen.data(), screen.size());
  package->screenSetLength = 51200;
  std::memcpy(package->startImageBlock, start.data(), start.size());
  package->packageLoaded = 1;
  package->userImageLoaded = 1;
  package->startImageLoaded = 0;
  package->screenSetLoaded = 1;
  package->screenFileCount = 7;
  return package;
}

TEST(PackageFile, HeadersAreCheckedAndPayloadsPlacedOrKept) {
  struct Case {
    const char* name;
    Bytes file;
    int loads;
  };
  // Refused cases cover a start length over the 154,624-byte block, a body one byte short (10 +
  // 100 + 5 is 115, against 114), sums that wrap, and a file shorter than the header. In the 2 GiB
  // case 0xFFFFFFF0 + 0x20 also wraps to 16, so a 32-bit sum would ask for only 28 of the 52
  // bytes.
  const Case cases[] = {
      {"exactly 154,636 bytes with 0, 154,624, 0", PackageBytes(0, 154624, 0, 154624), 1},
      {"start length 0 leaves the block erased", PackageBytes(3, 0, 5, 8), 1},
      {"start length 100", PackageBytes(7, 100, 9, 116), 1},
      {"all three lengths 0", PackageBytes(0, 0, 0, 0), 1},
      {"trailing bytes are ignored", PackageBytes(4, 154624, 51200, 4 + 154624 + 51200 + 333), 1},
      {"start length one above the block", PackageBytes(0, 154625, 0, 154625), 0},
      {"header promises one byte more", PackageBytes(10, 100, 5, 114), 0},
      // 12 + 0x7FFFFFFF + 154,624 + 0x7FFFFFFF is 154,634 once cut to 32 bits: the file seems to hold it.
      {"lengths whose sum wraps around 32 bits", PackageBytes(0x7FFFFFFFu, 154624, 0x7FFFFFFFu, 154640), 0},
      {"a length beyond 2 GiB", PackageBytes(0xFFFFFFF0u, 0, 0x20, 40), 0},
      {"11 bytes", Bytes(11, 0), 0},
  };
  test::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Join("case" + std::to_string(n++) + ".bin");
    test::WriteBytes(path, c.file);
    // Two identical packages: one takes the load, the other is the reference that a refused load
    // must still match.
    auto package = Preloaded();
    auto before = Preloaded();
    // An ASSERT, because the payload checks below read their lengths from the file and would be
    // wrong after an unexpected result.
    ASSERT_EQ(LoadPackageFile(*package, path.c_str()), c.loads);
    EXPECT_EQ(package->packageLoaded, c.loads);
    // A package load never touches the single-source flags.
    EXPECT_EQ(package->userImageLoaded, 1);
    EXPECT_EQ(package->startImageLoaded, 0);
    EXPECT_EQ(package->screenSetLoaded, 1);
    EXPECT_EQ(package->screenFileCount, 7);
    // A refused header clears packageLoaded to 0, but all three payloads must still equal the
    // preloaded ones byte for byte.
    if (!c.loads) {
      EXPECT_EQ(UserImage(*package), UserImage(*before));
      EXPECT_EQ(StartBlock(*package), StartBlock(*before));
      EXPECT_EQ(ScreenSet(*package), ScreenSet(*before));
      continue;
    }
    std::uint32_t user, start, screen;
    // The lengths come back from the file bytes, so the expected layout is user image, then start
    // image, then screen set, straight after the twelve-byte header.
    std::memcpy(&user, c.file.data(), 4);  // the tests run on little-endian machines only
    std::memcpy(&start, c.file.data() + 4, 4);
    std::memcpy(&screen, c.file.data() + 8, 4);
    const auto at = [&](std::size_t offset) { return c.file.begin() + static_cast<std::ptrdiff_t>(offset); };
    EXPECT_EQ(UserImage(*package), Bytes(at(12), at(12 + user)));
    // Even a user length of 0, as in the all-zero case, must leave an ok buffer behind.
    EXPECT_TRUE(package->userImageData.ok());
    // The start bytes fill the front of the block and the rest becomes 0xFF; with a start length
    // of 0 the whole block is 0xFF, replacing the preloaded pattern.
    Bytes block(kStartImageSize, 0xFF);
    std::copy(at(12 + user), at(12 + user + start), block.begin());
    EXPECT_EQ(StartBlock(*package), block);
    // Bytes after the screen set belong to no payload, which is why the trailing-bytes case still
    // loads.
    EXPECT_EQ(ScreenSet(*package), Bytes(at(12 + user + start), at(12 + user + start + screen)));
    EXPECT_TRUE(package->screenSetData.ok());
  }
}

TEST(PackageFile, AFileThatCannotBeReadChangesNothingAtAll) {
  test::TempDir dir;
  test::WriteBytes(dir.Join("empty.bin"), {});
  // A missing name, an empty file, a folder and an empty path must each return 0.
  for (const std::string& path : {dir.Join("missing.bin"), dir.Join("empty.bin"), dir.path(), std::string()}) {
    SCOPED_TRACE(path);
    auto package = Preloaded();
    EXPECT_EQ(LoadPackageFile(*package, path.c_str()), 0);
    // Unlike a header refusal, which clears packageLoaded, a file that cannot be read leaves the
    // preloaded flag at 1.
    EXPECT_EQ(package->packageLoaded, 1);
    // A fresh Preloaded() serves as the reference because its contents are the same on every call.
    EXPECT_EQ(UserImage(*package), UserImage(*Preloaded()));
  }
}

TEST(PackageFile, BuildThenLoadGivesTheSamePayloads) {
  auto source = Preloaded();
  source->startImageBlock[0] = 0x42;
  // A start block as a 1-byte start image would leave it: one byte, then 0xFF padding.
  std::memset(source->startImageBlock + 1, 0xFF, kStartImageSize - 1);  // as from a 1-byte file
  ByteBuffer bytes = BuildPackageBytes(*source);
  ASSERT_TRUE(bytes.ok());
  // The full 154,624-byte start block is always written, though only one byte of it came from an
  // image; the other lengths are the preloaded 40 and 51,200.
  ASSERT_EQ(bytes.size(), 12u + 40 + 154624 + 51200);
  // The header holds the user, start and screen lengths in that order, four little-endian bytes
  // each, as PutLength writes them.
  EXPECT_EQ(Bytes(bytes.data(), bytes.data() + 12),
            (Bytes{40, 0, 0, 0, 0x00, 0x5C, 0x02, 0x00, 0x00, 0xC8, 0, 0}));

  test::TempDir dir;
  const std::string path = dir.Join("all.bin");
  // SaveFileReplacing returns the number of bytes it wrote, so success means the whole build
  // reached the file.
  ASSERT_EQ(SaveFileReplacing(path.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
  auto loaded = std::make_unique<ImagePackage>();
  // Loading into a fresh package shows that the file alone carries every payload.
  ASSERT_EQ(LoadPackageFile(*loaded, path.c_str()), 1);
  EXPECT_EQ(UserImage(*loaded), UserImage(*source));
  EXPECT_EQ(StartBlock(*loaded), StartBlock(*source));
  EXPECT_EQ(ScreenSet(*loaded), ScreenSet(*source));
}

TEST(PackageFile, BuildRefusesLengthsItsBuffersDoNotBack) {
  auto package = Preloaded();
  package->ReleaseBuffers();  // the close request keeps the lengths
  // After the release the lengths 40 and 51,200 remain but their buffers are gone, so the build
  // must give a buffer that is not ok.
  EXPECT_FALSE(BuildPackageBytes(*package).ok());

  auto fresh = std::make_unique<ImagePackage>();
  ByteBuffer empty = BuildPackageBytes(*fresh);
  ASSERT_TRUE(empty.ok());
  // A default package has zero user and screen lengths, so the build is the header plus the full
  // start block.
  EXPECT_EQ(empty.size(), 12u + 154624);
}

}  // namespace
}  // namespace pictavo
