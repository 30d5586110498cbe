// out_of_memory_test.cpp: a source too large for the memory left is refused, and the payloads loaded
// before it stay whole.
#include <gtest/gtest.h>

#include "allocation_failure.h"
#include "package/package_file.h"
#include "package/payload_files.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

// Copies only the first userImageLength bytes of the buffer, so any spare room past the payload
// never takes part in a comparison.
Bytes UserImage(const ImagePackage& package) {
  return Bytes(package.userImageData.data(), package.userImageData.data() + package.userImageLength);
}

TEST(OutOfMemory, ASourceWhoseBuffersCannotBeHadIsRefusedAndTheEarlierPayloadsStay) {
  test::TempDir dir;
  const Bytes earlier = test::Pattern(500, 1);
  ImagePackage package;
  test::WriteBytes(dir.Join("earlier.bin"), earlier);
  // The earlier payload must load for real first, since every refused case below is checked
  // against these 500 bytes.
  ASSERT_EQ(LoadUserImageFile(package, dir.Join("earlier.bin").c_str()), 1);

  // A package file whose user image (7,000 bytes) gets no buffer, though the file itself was read.
  Bytes file = {0x58, 0x1B, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
  // The user bytes follow the twelve header bytes, then the start bytes, which is the order the
  // header's lengths describe.
  Bytes user = test::Pattern(7000, 2), start = test::Pattern(16, 3);
  file.insert(file.end(), user.begin(), user.end());
  file.insert(file.end(), start.begin(), start.end());
  test::WriteBytes(dir.Join("package.bin"), file);
  test::WriteBytes(dir.Join("big.bin"), test::Pattern(9000, 4));
  // A snapshot of the start block before any refused load, so each case can show that a refused
  // package file leaves the block as it was.
  const Bytes startBefore(package.startImageBlock, package.startImageBlock + kStartImageSize);

  // Each case refuses allocations of one size only: 9,000 for the big user image, 7,000 for the
  // package's user image buffer, and the whole file's length for the buffer the package file is
  // read into.
  struct Case {
    const char* name;
    std::size_t refusedSize;
    int (*load)(ImagePackage&, const char*);
    std::string path;
  } cases[] = {
      {"user image file", 9000, LoadUserImageFile, dir.Join("big.bin")},
      {"package file, its user image", 7000, LoadPackageFile, dir.Join("package.bin")},
      {"package file, the file itself", file.size(), LoadPackageFile, dir.Join("package.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int loaded = -1;
    {
      // The refusal lasts only for this scope, so the checks below and the final load run with
      // memory again.
      test::FailAllocationsOf noMemory(c.refusedSize);
      loaded = c.load(package, c.path.c_str());
      // Without this check a case could pass only because the loader never asked for the size
      // being refused.
      EXPECT_GE(noMemory.refused(), 1) << "the load never asked for the buffer this case refuses";
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(UserImage(package), earlier);
    EXPECT_EQ(Bytes(package.startImageBlock, package.startImageBlock + kStartImageSize), startBefore);
    // No refused package load sets the package flag; the earlier user image load does not set it
    // either.
    EXPECT_EQ(package.packageLoaded, 0);
  }
  // With no refusal the same file loads and its 7,000 user bytes replace the earlier 500, so the
  // refusals above came from memory and not from the file.
  EXPECT_EQ(LoadPackageFile(package, dir.Join("package.bin").c_str()), 1) << "with memory the same file loads";
  EXPECT_EQ(UserImage(package), user);
}

}  // namespace
}  // namespace pictavo
