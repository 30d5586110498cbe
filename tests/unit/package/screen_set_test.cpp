// screen_set_test.cpp: screen folders built per case and packed into slots, on this platform's search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "package/screen_set.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

using test::Bytes;

// The size of one screen slot in bytes; a file one byte longer does not fit.
constexpr int kSlot = 51200;
constexpr int kFolder = -1;  // a file size that makes a folder of that name instead

struct Entry {
  std::string name;
  int size;
};

// Names are two-digit and zero-padded, and each size is size + i, so Numbered(0, 2, 100) gives
// 00.jpg of 100, 01.jpg of 101 and 02.jpg of 102 bytes. From 100 up the names have three digits.
std::vector<Entry> Numbered(int from, int to, int size) {
  std::vector<Entry> entries;
  char name[16];
  for (int i = from; i <= to; ++i) {
    std::snprintf(name, sizeof name, "%02d.jpg", i);
    entries.push_back({name, size + i});
  }
  return entries;
}

std::vector<Entry> operator+(std::vector<Entry> a, const std::vector<Entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The seed is the entry's position plus one, so same-sized files still differ; SlotCandidates must
// pass the same position.
Bytes ContentOf(const Entry& entry, std::size_t position) {
  return test::Pattern(static_cast<std::size_t>(entry.size), static_cast<unsigned>(position + 1));
}

void MakeFolder(const test::TempDir& dir, const std::vector<Entry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size == kFolder) {
      test::MakeDirectory(dir.Join(entries[i].name));
    } else {
      test::WriteBytes(dir.Join(entries[i].name), ContentOf(entries[i], i));
    }
  }
}

// A .jpg test that ignores letter case, as the "02.JPG" and "03.Jpg" case expects.
bool EndsWithJpg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".jpg";
}

// What slot i may hold: the bytes of an entry named for index i, then 0xFF; only 0xFF for an empty
// file or a folder. Names sharing two leading digits ("10.jpg", "100.jpg") each may, the search's order
// decides which.
std::vector<Bytes> SlotCandidates(const std::vector<Entry>& entries, int index) {
  char key[8];
  std::snprintf(key, sizeof key, "%02d", index);
  std::vector<Bytes> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only the first two characters of the name are compared, which makes "100.jpg" a candidate
    // for index 10.
    if (!EndsWithJpg(entries[i].name) || entries[i].name.compare(0, 2, key) != 0) continue;
    Bytes slot(kSlot, 0xFF);
    // A folder entry leaves its candidate slot all 0xFF, just as an empty file does.
    if (entries[i].size != kFolder) {
      Bytes content = ContentOf(entries[i], i);
      std::copy(content.begin(), content.end(), slot.begin());
    }
    candidates.push_back(slot);
  }
  return candidates;
}

struct Loader {
  std::unique_ptr<ImagePackage> package = std::make_unique<ImagePackage>();
  std::vector<std::string> messages;
  // Each message the loader reports through its callback is kept, so the cases can count them.
  ScreenSetLoad Load(const std::string& folder) {
    return LoadScreenSetInto(*package, folder.c_str(),
                             [this](const char* text) { messages.push_back(text); });
  }
};

struct FolderCase {
  const char* name;
  std::vector<Entry> entries;
  ScreenSetLoad outcome;
  int slots;    // when loaded
  int unreadable;  // "File UnCorrect" messages
};

TEST(ScreenSet, FoldersPackIntoSlotsByTheirTwoDigitIndex) {
  // A set must start at 00 and packs consecutive indices, stopping at the first missing index or
  // at a file over 51,200 bytes; either at index 0 fails the load. Indices run up to one below the
  // count of .jpg entries, at most 99: 11 entries reach slot 10, and 120 stop after 99.
  const FolderCase cases[] = {
      {"three files", {{"00a.jpg", 1000}, {"01b.jpg", 2000}, {"02c.jpg", 3000}}, ScreenSetLoad::Loaded, 3, 0},
      {"a file fills its slot", {{"00.jpg", 51200}, {"01.jpg", 10}}, ScreenSetLoad::Loaded, 2, 0},
      {"too large at index 3 ends the set", Numbered(0, 2, 100) + std::vector<Entry>{{"03.jpg", 51201}},
       ScreenSetLoad::Loaded, 3, 0},
      {"too large at index 0 fails", {{"00.jpg", 51201}, {"01.jpg", 5}}, ScreenSetLoad::Failed, 0, 0},
      {"a gap ends the set", {{"00.jpg", 1}, {"01.jpg", 2}, {"03.jpg", 3}}, ScreenSetLoad::Loaded, 2, 0},
      {"numbering from 01 fails", Numbered(1, 3, 10), ScreenSetLoad::Failed, 0, 0},
      {"100.jpg fills slot 10", Numbered(0, 9, 40) + std::vector<Entry>{{"100.jpg", 77}}, ScreenSetLoad::Loaded,
       11, 0},
      {"letter case is ignored", {{"00.jpg", 5}, {"01.jpg", 6}, {"02.JPG", 7}, {"03.Jpg", 8}},
       ScreenSetLoad::Loaded, 4, 0},
      {"an empty file leaves its slot erased", Numbered(0, 3, 20) + std::vector<Entry>{{"04.jpg", 0}, {"05.jpg", 9}},
       ScreenSetLoad::Loaded, 6, 0},
      {"120 files end after slot 99", Numbered(0, 119, 1), ScreenSetLoad::Loaded, 100, 0},
      {"other files are not entries", {{"00.jpg", 3}, {"01.txt", 3}, {"02.png", 3}, {"noext", 3}},
       ScreenSetLoad::Loaded, 1, 0},
      {"an unnumbered entry shortens the range", {{"00.jpg", 3}, {"01.jpg", 4}, {"logo.jpg", 5}},
       ScreenSetLoad::Loaded, 2, 0},
      {"5.jpg matches no index", {{"00.jpg", 3}, {"5.jpg", 4}}, ScreenSetLoad::Loaded, 1, 0},
      {"a matching folder counts like a file", {{"00.jpg", 3}, {"01.jpg", kFolder}, {"02.jpg", 4}},
       ScreenSetLoad::Loaded, 3, 0},
      {"nothing matches", {{"readme.txt", 3}}, ScreenSetLoad::NoMatchingFile, 0, 0},
      {"an empty folder", {}, ScreenSetLoad::NoMatchingFile, 0, 0},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    MakeFolder(dir, c.entries);
    Loader loader;
    ASSERT_EQ(loader.Load(dir.path()), c.outcome);
    EXPECT_EQ(static_cast<int>(loader.messages.size()), c.unreadable);
    int matching = 0;
    for (const Entry& entry : c.entries) matching += EndsWithJpg(entry.name);
    // screenFileCount counts every .jpg entry, folders and unnumbered names included, whether or
    // not the load succeeds.
    EXPECT_EQ(loader.package->screenFileCount, matching);
    // A fresh package that fails or finds no match is left with no length, no buffer and no flag.
    if (c.outcome != ScreenSetLoad::Loaded) {
      EXPECT_EQ(loader.package->screenSetLength, 0);
      EXPECT_FALSE(loader.package->screenSetData.ok());
      EXPECT_EQ(loader.package->screenSetLoaded, 0);
      continue;
    }
    EXPECT_EQ(loader.package->screenSetLoaded, 1);
    // The length is exactly slots × 51,200, while the buffer may be larger.
    ASSERT_EQ(loader.package->screenSetLength, c.slots * kSlot);
    ASSERT_GE(loader.package->screenSetData.size(), static_cast<std::size_t>(c.slots * kSlot));
    for (int i = 0; i < c.slots; ++i) {
      const std::uint8_t* slot = loader.package->screenSetData.data() + i * kSlot;
      const std::vector<Bytes> candidates = SlotCandidates(c.entries, i);
      // The slot must equal one of its candidates; where two names share the leading digits,
      // either may win.
      ASSERT_NE(std::find(candidates.begin(), candidates.end(), Bytes(slot, slot + kSlot)), candidates.end())
          << "slot " << i;
    }
  }
}

TEST(ScreenSet, AFailedOrEmptyLoadKeepsTheSetLoadedBefore) {
  test::TempDir good, failing, empty;
  MakeFolder(good, Numbered(0, 1, 500));
  MakeFolder(failing, Numbered(1, 2, 500));
  Loader loader;
  ASSERT_EQ(loader.Load(good.path()), ScreenSetLoad::Loaded);
  // The buffer's address is kept to show that later loads keep the same block.
  const std::uint8_t* block = loader.package->screenSetData.data();
  const Bytes before(block, block + 2 * kSlot);

  struct Case {
    const char* name;
    const std::string& folder;
    ScreenSetLoad outcome;
    int count;
  };
  const std::string missing = good.Join("missing");
  // A failed load still updates screenFileCount, here to 2, but keeps the flag, the length and the
  // bytes of the earlier set.
  const Case cases[] = {
      {"numbering from 01", failing.path(), ScreenSetLoad::Failed, 2},
      {"empty folder", empty.path(), ScreenSetLoad::NoMatchingFile, 0},
      {"missing folder", missing, ScreenSetLoad::NoMatchingFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(loader.Load(c.folder), c.outcome);
    EXPECT_EQ(loader.package->screenFileCount, c.count);
    EXPECT_EQ(loader.package->screenSetLoaded, 1);
    ASSERT_EQ(loader.package->screenSetLength, 2 * kSlot);
    ASSERT_EQ(loader.package->screenSetData.data(), block);
    EXPECT_EQ(Bytes(block, block + 2 * kSlot), before);
  }
}

// 41,944 entries take a second or two to make here and minutes under Wine; the guard is the same
// portable code in both builds.
#ifndef _WIN32
TEST(ScreenSet, AFolderWhoseSlotsExceed32BitLengthsFailsAndKeepsTheEarlierSet) {
  test::TempDir good, huge;
  MakeFolder(good, Numbered(0, 0, 10));
  // Slots 00 to 99 would pack; only the size of the block refuses the folder.
  MakeFolder(huge, Numbered(0, 99, 1));
  // 41,844 empty unnumbered files bring the .jpg count to 41,944.
  for (int i = 100; i < 41944; ++i) test::WriteBytes(huge.Join("x" + std::to_string(i) + ".jpg"), {});
  Loader loader;
  ASSERT_EQ(loader.Load(good.path()), ScreenSetLoad::Loaded);
  const std::uint8_t* block = loader.package->screenSetData.data();

  // 41,944 x 51,200 is just above 2^31 - 1.
  EXPECT_EQ(loader.Load(huge.path()), ScreenSetLoad::Failed);
  // The count of 41,944 × 51,200 = 2,147,532,800 bytes is still recorded, while the length stays
  // at the earlier set's single slot.
  EXPECT_EQ(loader.package->screenFileCount, 41944);
  EXPECT_EQ(loader.package->screenSetLength, kSlot);
  EXPECT_EQ(loader.package->screenSetData.data(), block);
}
#endif

TEST(ScreenSet, APathLongerThan255CharactersIsRefusedNotCut) {
  test::TempDir dir;
  // A folder of 240 characters: its files' paths fit the system's 259 but not the tool's 255.
  std::string folder = dir.path();
  // The separator follows whichever kind the temporary path already uses.
  folder += folder.find('\\') != std::string::npos ? '\\' : '/';
  // Pads the folder path to exactly 240 characters, which assumes the temporary path is shorter
  // than that.
  folder += std::string(240 - folder.size(), 'f');
  ASSERT_EQ(folder.size(), 240u);
  test::MakeDirectory(folder);
  // "/00-screen-1.jpg" adds 16 characters, so the file's path is 256 long, one over the limit.
  test::WriteBytes(folder + "/00-screen-1.jpg", test::Pattern(10, 1));

  Loader loader;
  EXPECT_EQ(loader.Load(folder), ScreenSetLoad::Failed);
  // The path that is too long is reported once, as an unreadable file.
  EXPECT_EQ(loader.messages, (std::vector<std::string>{"File UnCorrect"}));
  EXPECT_EQ(loader.package->screenFileCount, 1);
  EXPECT_EQ(loader.package->screenSetLoaded, 0);
}

TEST(ScreenSet, PackingNeverWritesPastTheBlockWhenTheFolderGrew) {
  test::TempDir dir;
  MakeFolder(dir, Numbered(0, 2, 100));
  // Room for three slots, of which the packer is told two: the third must stay 0xFF.
  Bytes block(3 * kSlot, 0xFF);
  // The packer gets room for two slots while the folder holds three files, and the callback is
  // empty.
  std::int64_t packed = PackScreenSet(dir.path().c_str(), "*.jpg", kSlot, block.data(), 2 * kSlot, {});
  // The return is the 3 slots the folder needs, though only the 2 slots of room were written.
  EXPECT_EQ(packed, 3 * kSlot);
  EXPECT_EQ(Bytes(block.begin() + 2 * kSlot, block.end()), Bytes(kSlot, 0xFF));
  EXPECT_EQ(CountFiles(dir.path().c_str(), "*.jpg"), 3);
}

TEST(ScreenSet, IndexedFileComparesTheFirstTwoCharactersOfTheName) {
  FileList list;
  // Each Append returns 1; the joined paths use a backslash after "C:\\00".
  for (const char* name : {"7.jpg", "05b.jpg", "05a.jpg", "100.jpg", "x"}) ASSERT_EQ(list.Append("C:\\00", name), 1);
  // "05b.jpg" was appended before "05a.jpg", so list order decides the match, not the alphabet.
  EXPECT_STREQ(FindIndexedFile(list, "C:\\00", 5), "C:\\00\\05b.jpg") << "the first in list order";
  EXPECT_STREQ(FindIndexedFile(list, "C:\\00", 10), "C:\\00\\100.jpg");
  // Only the name is compared, so the "00" in the folder does not match index 0.
  EXPECT_STREQ(FindIndexedFile(list, "C:\\00", 0), "") << "the folder's own digits do not count";
  EXPECT_STREQ(FindIndexedFile(list, "C:\\00", 7), "") << "one digit is not an index";
  // Index 100 formats as three digits, which never equal the two characters compared.
  EXPECT_STREQ(FindIndexedFile(list, "C:\\00", 100), "") << "three digits never match";
}

}  // namespace
}  // namespace pictavo
