// safe_save_test.cpp: a replacing save either puts exactly the new bytes in place or changes nothing.
#include <gtest/gtest.h>

#include "package/safe_save.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

TEST(SafeSave, TheSavedFileHoldsExactlyTheNewBytes) {
  test::TempDir dir;
  const std::string file = dir.Join("out.bin");
  const Bytes longer = test::Pattern(5000, 41), shorter = test::Pattern(70, 42);

  // The return value is the number of bytes written, 5,000 here for a file that did not exist.
  ASSERT_EQ(SaveFileReplacing(file.c_str(), longer.data(), 5000), 5000u) << "new file";
  EXPECT_EQ(test::ReadBytes(file), longer);
  // Saving 70 bytes over 5,000 must leave no tail of the old file.
  ASSERT_EQ(SaveFileReplacing(file.c_str(), shorter.data(), 70), 70u) << "over a longer file";
  EXPECT_EQ(test::ReadBytes(file), shorter);

  int replaced = 0;
  // A zero-length save returns 0 as a failure would, so only the replaced flag shows that it
  // succeeded.
  ASSERT_EQ(SaveFileReplacing(file.c_str(), shorter.data(), 0, &replaced), 0u);
  EXPECT_EQ(replaced, 1) << "an empty save is still a save";
  EXPECT_TRUE(test::ReadBytes(file).empty());
  // Only the target remains in the folder after the three saves.
  EXPECT_EQ(test::Names(dir.path()), (std::set<std::string>{"out.bin"})) << "no temporary file stays";
}

TEST(SafeSave, AFailedSaveLeavesTheEarlierFileAndNoTemporaryFile) {
  test::TempDir dir;
  const Bytes old = test::Pattern(300, 43), fresh = test::Pattern(10, 44);
  test::WriteBytes(dir.Join("old.bin"), old);
  test::MakeDirectory(dir.Join("folder"));
  test::WriteBytes(dir.Join("folder/inside.bin"), old);
  // A snapshot of the folder's entries, to compare after each failed save.
  const std::set<std::string> before = test::Names(dir.path());

  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"target folder missing", dir.Join("missing/old.bin")},
      {"target is a folder", dir.Join("folder")},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // replaced starts at 1 so that its reset to 0 can be seen.
    int replaced = 1;
    EXPECT_EQ(SaveFileReplacing(c.target.c_str(), fresh.data(), 10, &replaced), 0u);
    EXPECT_EQ(replaced, 0);
    // A failed save leaves no temporary file in the folder, and the folder target keeps its one
    // file with the old bytes.
    EXPECT_EQ(test::Names(dir.path()), before);
    EXPECT_EQ(test::Names(dir.Join("folder")), (std::set<std::string>{"inside.bin"}));
    EXPECT_EQ(test::ReadBytes(dir.Join("old.bin")), old);
    EXPECT_EQ(test::ReadBytes(dir.Join("folder/inside.bin")), old);
  }
}

}  // namespace
}  // namespace pictavo
