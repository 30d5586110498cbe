// file_helpers_test.cpp: the edge cases of the four file helpers on this platform's back end.
#include <gtest/gtest.h>

#include "package/file_helpers.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

// GetFileLength gives 0 for null, empty, missing, folder and empty-file paths alike, so 0 alone
// cannot tell them apart.
TEST(FileHelpers, LengthIsZeroForEveryFileThatCannotBeMeasuredAndForAnEmptyOne) {
  test::TempDir dir;
  test::WriteBytes(dir.Join("empty.bin"), {});
  test::WriteBytes(dir.Join("five.bin"), test::Pattern(5, 1));
  test::MakeDirectory(dir.Join("folder"));

  EXPECT_EQ(GetFileLength(nullptr), 0u);
  EXPECT_EQ(GetFileLength(""), 0u);
  EXPECT_EQ(GetFileLength(dir.Join("missing.bin").c_str()), 0u);
  EXPECT_EQ(GetFileLength(dir.Join("empty.bin").c_str()), 0u);
  EXPECT_EQ(GetFileLength(dir.Join("folder").c_str()), 0u);
  EXPECT_EQ(GetFileLength(dir.Join("five.bin").c_str()), 5u);

  // QueryFileLength tells an empty file from one that is not there.
  std::uint32_t length = 99;
  // On failure, QueryFileLength returns 0 and leaves length at 99. For the empty file it returns 1
  // and sets length to 0.
  EXPECT_EQ(QueryFileLength(dir.Join("missing.bin").c_str(), length), 0);
  EXPECT_EQ(QueryFileLength(dir.Join("folder").c_str(), length), 0);
  EXPECT_EQ(QueryFileLength("", length), 0);
  EXPECT_EQ(length, 99u);
  EXPECT_EQ(QueryFileLength(dir.Join("empty.bin").c_str(), length), 1);
  EXPECT_EQ(length, 0u);
}

TEST(FileHelpers, ReadAtGivesWhatTheFileHoldsFromTheOffset) {
  test::TempDir dir;
  const Bytes content = test::Pattern(10, 2);
  const std::string file = dir.Join("ten.bin");
  test::WriteBytes(file, content);

  struct Case {
    const char* name;
    std::uint32_t offset, count, expected;
  };
  // The expected count is the smaller of count and length - offset, or 0 once the offset reaches
  // the end. Example: offset 7 and count 8 on 10 bytes give 3.
  const Case cases[] = {
      {"whole file", 0, 10, 10},          {"short file", 0, 64, 10},
      {"middle", 3, 4, 4},                {"tail shorter than count", 7, 8, 3},
      {"offset at the end", 10, 4, 0},    {"offset past the end", 1000, 4, 0},
      {"nothing asked", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One extra 0xAB byte past count acts as a sentinel, so a write beyond the returned count
    // shows up.
    Bytes buffer(c.count + 1, 0xAB);
    ASSERT_EQ(ReadFileAt(file.c_str(), buffer.data(), c.offset, c.count), c.expected);
    for (std::uint32_t i = 0; i < c.expected; ++i) EXPECT_EQ(buffer[i], content[c.offset + i]) << i;
    EXPECT_EQ(buffer[c.expected], 0xAB) << "no byte beyond what was read";
  }

  Bytes buffer(4, 0xAB);
  EXPECT_EQ(ReadFileAt("", buffer.data(), 0, 4), 0u);
  EXPECT_EQ(ReadFileAt(nullptr, buffer.data(), 0, 4), 0u);
  EXPECT_EQ(ReadFileAt(dir.Join("missing.bin").c_str(), buffer.data(), 0, 4), 0u);
}

TEST(FileHelpers, ReadExactIsAllOrNothing) {
  test::TempDir dir;
  const Bytes content = test::Pattern(10, 3);
  const std::string file = dir.Join("ten.bin");
  test::WriteBytes(file, content);
  const Bytes untouched(16, 0xAB);

  Bytes destination = untouched;
  // The destination comes first here, unlike in ReadFileAt. Offset 8 with count 4 needs 12 bytes
  // of a 10-byte file, so nothing is copied.
  EXPECT_EQ(ReadFileExact(destination.data(), file.c_str(), 0, 16), 0) << "short read";
  EXPECT_EQ(destination, untouched);
  EXPECT_EQ(ReadFileExact(destination.data(), file.c_str(), 8, 4), 0) << "short tail";
  EXPECT_EQ(destination, untouched);
  EXPECT_EQ(ReadFileExact(destination.data(), "", 0, 0), 0) << "empty path";
  EXPECT_EQ(ReadFileExact(destination.data(), dir.Join("missing.bin").c_str(), 0, 4), 0);
  EXPECT_EQ(destination, untouched);

  // Offset 2 with count 8 ends exactly at byte 10, so all 8 bytes are copied and destination[8]
  // keeps its 0xAB.
  EXPECT_EQ(ReadFileExact(destination.data(), file.c_str(), 2, 8), 1);
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 8), Bytes(content.begin() + 2, content.end()));
  EXPECT_EQ(destination[8], 0xAB);

  // Nothing asked of a file that cannot even be opened still counts as read in full.
  EXPECT_EQ(ReadFileExact(destination.data(), dir.Join("missing.bin").c_str(), 0, 0), 1);
}

TEST(FileHelpers, WriteAtLeavesExactlyWhatWasWritten) {
  test::TempDir dir;
  const std::string file = dir.Join("out.bin");
  const Bytes longer = test::Pattern(100, 4);
  const Bytes shorter = test::Pattern(30, 5);

  // Each write leaves the file ending after the new bytes: 30 over 100 leaves 30 bytes. Writing 5
  // at offset 10 leaves 15 bytes, the first 10 of shorter then 5 of longer.
  ASSERT_EQ(WriteFileAt(file.c_str(), longer.data(), 0, 100), 100u) << "new file";
  EXPECT_EQ(test::ReadBytes(file), longer);

  ASSERT_EQ(WriteFileAt(file.c_str(), shorter.data(), 0, 30), 30u) << "over a longer file";
  EXPECT_EQ(test::ReadBytes(file), shorter);

  // At an offset the file keeps what stands before it and ends after the new bytes.
  ASSERT_EQ(WriteFileAt(file.c_str(), longer.data(), 10, 5), 5u);
  Bytes expected(shorter.begin(), shorter.begin() + 10);
  expected.insert(expected.end(), longer.begin(), longer.begin() + 5);
  EXPECT_EQ(test::ReadBytes(file), expected);

  // A count of 0 at offset 0 truncates the file to empty.
  ASSERT_EQ(WriteFileAt(file.c_str(), longer.data(), 0, 0), 0u) << "nothing written";
  EXPECT_TRUE(test::ReadBytes(file).empty());
}

TEST(FileHelpers, WriteAtRefusesWhatItCannotCreate) {
  test::TempDir dir;
  const Bytes bytes = test::Pattern(8, 6);
  test::MakeDirectory(dir.Join("folder"));

  // Null or empty paths, a missing parent folder and a path naming a folder all give 0. No folder
  // is created, and the existing folder is left a folder.
  EXPECT_EQ(WriteFileAt("", bytes.data(), 0, 8), 0u);
  EXPECT_EQ(WriteFileAt(nullptr, bytes.data(), 0, 8), 0u);
  EXPECT_EQ(WriteFileAt(dir.Join("missing/out.bin").c_str(), bytes.data(), 0, 8), 0u);
  EXPECT_EQ(WriteFileAt(dir.Join("folder").c_str(), bytes.data(), 0, 8), 0u);
  EXPECT_FALSE(test::Exists(dir.Join("missing"))) << "a missing folder creates nothing";
  EXPECT_EQ(test::Names(dir.path()), (std::set<std::string>{"folder"}));
  EXPECT_TRUE(test::IsDirectory(dir.Join("folder")));
}

}  // namespace
}  // namespace pictavo
