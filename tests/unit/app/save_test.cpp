// save_test.cpp: Save in both modes: the question, the refusals, the files written and the status line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "dialog_fixture.h"

namespace pictavo {
namespace {

// Each test starts with an open dialog holding all three payloads, each marked loaded: a 1000-byte
// user image, two screen slots, and a start block whose first byte is 0x11.
class SaveTest : public DialogTest {
 protected:
  void SetUp() override {
    Open();
    Put(package().userImageData, package().userImageLength, Pattern(1000, 1));
    Put(package().screenSetData, package().screenSetLength, Pattern(2 * kScreenSlotSize, 2));
    package().startImageBlock[0] = 0x11;
    package().userImageLoaded = package().startImageLoaded = package().screenSetLoaded = 1;
  }
  // Sizes the buffer to the pattern, filled with 0xFF, then copies the pattern over it. The copy
  // is skipped for an empty pattern, and the length field is set to match.
  static void Put(ByteBuffer& buffer, std::int32_t& length, const std::vector<std::uint8_t>& bytes) {
    buffer = ByteBuffer::FilledWithFF(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
    length = static_cast<std::int32_t>(bytes.size());
  }
  std::vector<std::uint8_t> StartBlock() const {
    return {dialog->package().startImageBlock, dialog->package().startImageBlock + kStartImageSize};
  }
};

// The question and status texts are matched exactly as the dialog shows them.
TEST_F(SaveTest, YesWritesThePackageFileThatLoadsBackTheSame) {
  window.Click(IDC_PACKAGE_FILE);
  std::string file = folder.Join("all.bin");
  WriteBytes(file, Pattern(2000000, 4));  // a longer file is replaced by exactly the package
  window.AnswerNextQuestion(true);
  window.ChooseNextFile(file);
  window.Click(IDB_SAVE);
  EXPECT_EQ(window.questions(), (std::vector<std::string>{"Please select save mode\n(Yes= All), No(Select)"}));
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_TRUE(window.enabled(IDB_SAVE));
  std::vector<std::uint8_t> saved = ReadBytes(file);
  // The header holds three little-endian 32-bit lengths: E8 03 is 1000, 00 5C 02 is 154,624 and 00
  // 90 01 is 102,400. The file is therefore 12 + 1000 + 154,624 + 102,400 bytes.
  ASSERT_EQ(saved.size(), 12u + 1000 + 154624 + 2 * 51200);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 12),
            (std::vector<std::uint8_t>{0xE8, 0x03, 0, 0, 0x00, 0x5C, 0x02, 0x00, 0x00, 0x90, 0x01, 0x00}));

  // Read back through the package browse button: the same three payloads.
  std::vector<std::uint8_t> start = StartBlock();
  package().userImageData.Release();
  // The user image is released and the start block zeroed first, so matching values can only have
  // come from the loaded file.
  std::memset(package().startImageBlock, 0, kStartImageSize);
  window.ChooseNextFile(file);
  window.Click(IDB_PACKAGE_FILE_BROWSE);
  EXPECT_EQ(package().userImageLength, 1000);
  EXPECT_EQ(std::vector<std::uint8_t>(package().userImageData.data(), package().userImageData.data() + 1000),
            Pattern(1000, 1));
  EXPECT_EQ(StartBlock(), start);
  EXPECT_EQ(std::vector<std::uint8_t>(package().screenSetData.data(), package().screenSetData.data() + 102400),
            Pattern(2 * kScreenSlotSize, 2));
}

// Each case reopens the dialog with a fresh package, but the one window carries over. That is why
// the status line is reset each time.
TEST_F(SaveTest, RefusalsAndNothingToSave) {
  struct Case {
    const char* name;
    std::vector<int> clicks;
    bool yes;
    std::int32_t userLength;
    std::vector<std::string> messages;
  } cases[] = {
      {"Yes without the package box", {IDC_ALL_SOURCES}, true, 1000, {"Please select checkbox"}},
      {"No without the separate-sources box", {IDC_PACKAGE_FILE}, false, 1000, {"Please select checkbox"}},
      {"Yes with an empty user image", {IDC_PACKAGE_FILE}, true, 0, {}},
      {"No with nothing ticked", {IDC_ALL_SOURCES}, false, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    Put(package().userImageData, package().userImageLength, Pattern(c.userLength));
    Put(package().screenSetData, package().screenSetLength, Pattern(51200));
    package().userImageLoaded = 1;
    window.SetItemText(IDS_STATUS_TEXT_CTL, "before");
    for (int id : c.clicks) window.Click(id);
    // Messages pile up across cases in the shared window, so only those added by this Save are
    // compared.
    std::size_t shown = window.messages().size();
    window.AnswerNextQuestion(c.yes);
    window.Click(IDB_SAVE);
    EXPECT_EQ(std::vector<std::string>(window.messages().begin() + shown, window.messages().end()), c.messages);
    EXPECT_EQ(status(), "before") << "no chooser was offered, so the status line is untouched";
    EXPECT_TRUE(window.unexpected().empty());
  }
}

// No mode offers one chooser per ticked payload, in the order user image, start image, screen set.
// The status is cleared before each chooser and set after each save, which gives the alternating
// history.
TEST_F(SaveTest, NoSavesEachTickedPayloadInTurnAndStopsAtACancel) {
  window.Click(IDC_ALL_SOURCES);
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET}) window.Click(id);
  std::string user = folder.Join("user.bin"), start = folder.Join("start.bin"), screens = folder.Join("screens.bin");
  window.AnswerNextQuestion(false);
  window.ChooseNextFile(user);
  window.ChooseNextFile(start);
  window.ChooseNextFile(screens);
  window.Click(IDB_SAVE);
  EXPECT_EQ(ReadBytes(user), Pattern(1000, 1));
  EXPECT_EQ(ReadBytes(start), StartBlock());
  EXPECT_EQ(ReadBytes(screens), Pattern(2 * kScreenSlotSize, 2));
  EXPECT_EQ(window.statusHistory(),
            (std::vector<std::string>{"", "Sucess!", "", "Sucess!", "", "Sucess!"}));

  // Cancelling the second chooser ends the command: the screen set is not offered.
  std::string user2 = folder.Join("user2.bin");
  // The user image chooser gets user2 and the start image chooser is cancelled. No answer is
  // queued for a third chooser, because none must appear.
  window.AnswerNextQuestion(false);
  window.ChooseNextFile(user2);
  window.CancelNextFileChooser();
  window.Click(IDB_SAVE);
  EXPECT_TRUE(Exists(user2));
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(window.unexpected().empty());
}

// The save fails two ways: the path names a folder, or the path's parent folder does not exist.
// Both end in the error status, and the second leaves no file behind.
TEST_F(SaveTest, FailedSaveKeepsTheOldFileAndSaysSo) {
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_USER_IMAGE);
  std::string blocked = folder.Join("blocked");
  MakeDirectory(blocked);  // a folder where the file should be: the save cannot replace it
  window.AnswerNextQuestion(false);
  window.ChooseNextFile(blocked);
  window.Click(IDB_SAVE);
  EXPECT_EQ(status(), "File save error!");
  EXPECT_TRUE(window.enabled(IDB_SAVE));

  std::string missing = folder.Join("no-such-folder/user.bin");
  window.AnswerNextQuestion(false);
  window.ChooseNextFile(missing);
  window.Click(IDB_SAVE);
  EXPECT_EQ(status(), "File save error!");
  EXPECT_FALSE(Exists(missing));
}

// A 64 KiB file system of its own, so a save can run out of room after its file was opened.
class SmallDisk {
 public:
  // Only Linux tries the mount, and mounting needs the rights to do so. Elsewhere, or when mount
  // fails, mounted_ stays false and the test skips.
  explicit SmallDisk(const std::string& path) : path_(path) {
#ifdef __linux__
    MakeDirectory(path_);
    std::string command = "mount -t tmpfs -o size=64k pictavo-test '" + path_ + "' 2>/dev/null";
    mounted_ = std::system(command.c_str()) == 0;
#endif
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount '" + path_ + "'").c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(SaveTest, ASaveThatRunsOutOfRoomKeepsTheEarlierFileWhole) {
  SmallDisk disk(folder.Join("small"));
  if (!disk.mounted()) GTEST_SKIP() << "mounting a 64 KiB tmpfs needs Linux and root; the full-disk save is untested here";
  std::string file = folder.Join("small/all.bin");
  // The 30,000-byte earlier file fits in 64 KiB, but the 258,036-byte package does not.
  const std::vector<std::uint8_t> earlier = Pattern(30000, 7);
  WriteBytes(file, earlier);

  window.Click(IDC_PACKAGE_FILE);
  window.AnswerNextQuestion(true);
  window.ChooseNextFile(file);
  window.Click(IDB_SAVE);  // the package is over 250 KB: the disk fills up while it is written
  EXPECT_EQ(status(), "File save error!");
  EXPECT_EQ(ReadBytes(file), earlier);
  EXPECT_EQ(Names(folder.Join("small")), (std::set<std::string>{"all.bin"})) << "no temporary file stays";
}

// The close request is posted, so it runs only once the save drains the queue. The file must still
// be complete afterwards, the window ended and the user image released.
TEST_F(SaveTest, CloseDuringAUserImageSaveWaitsForTheSave) {
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_USER_IMAGE);
  std::string file = folder.Join("user.bin");
  window.AnswerNextQuestion(false);
  window.ChooseNextFile(file);
  window.Post([&] { window.RequestClose(); });  // runs while the save drains the queue
  window.Click(IDB_SAVE);
  EXPECT_EQ(ReadBytes(file), Pattern(1000, 1));
  EXPECT_TRUE(window.ended());
  EXPECT_FALSE(package().userImageData.ok());
}

}  // namespace
}  // namespace pictavo
