// sources_e2e_test.cpp: the check boxes and the user and start image choosers in the real window.
#include <algorithm>

#include "app/resource.h"
#include "pictavo_session.h"

namespace e2e {
namespace {

using Sources = PictavoSession;

TEST_F(Sources, ModeBoxesEnableTheirControls) {
  Start();
  Picture("start");
  // Ticking a source before a mode is chosen leaves its chooser and path field disabled.
  Click(IDC_USER_IMAGE);
  EXPECT_FALSE(State(IDB_USER_IMAGE_BROWSE).enabled) << "no mode chosen yet";
  EXPECT_FALSE(State(IDE_USER_IMAGE_PATH).enabled);

  // The first click chooses separate-sources mode and leaves the package box unticked.
  Click(IDC_ALL_SOURCES);
  Picture("all-sources-mode");
  EXPECT_TRUE(State(IDB_USER_IMAGE_BROWSE).enabled);
  EXPECT_TRUE(State(IDE_USER_IMAGE_PATH).enabled);
  EXPECT_EQ(State(IDC_PACKAGE_FILE).checked, 0);
  EXPECT_FALSE(State(IDB_PACKAGE_FILE_BROWSE).enabled);

  // Clicking the same box again switches to package mode, which disables every separate-source
  // control.
  Click(IDC_ALL_SOURCES);
  Picture("package-file-mode");
  EXPECT_EQ(State(IDC_PACKAGE_FILE).checked, 1);
  EXPECT_TRUE(State(IDE_PACKAGE_FILE_PATH).enabled);
  EXPECT_TRUE(State(IDB_PACKAGE_FILE_BROWSE).enabled);
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET, IDB_USER_IMAGE_BROWSE, IDE_USER_IMAGE_PATH})
    EXPECT_FALSE(State(id).enabled) << id;
  EXPECT_EQ(State(IDC_USER_IMAGE).checked, 1) << "its mark stays";
}

TEST_F(Sources, UserImageChosenInTheOpenDialogLoads) {
  std::string file = work + "\\user.bin";
  WriteFileBytes(file, Pattern(5000));
  Start();
  Click(IDC_ALL_SOURCES);
  Click(IDC_USER_IMAGE);
  // Null means no message box: the file loaded and its path shows.
  EXPECT_EQ(Browse(IDB_USER_IMAGE_BROWSE, file), nullptr);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  EXPECT_EQ(Text(IDE_USER_IMAGE_PATH), file);
  Picture("user-image-loaded");

  // Cancelling the chooser clears the status line and changes nothing else.
  EXPECT_EQ(Browse(IDB_USER_IMAGE_BROWSE, ""), nullptr);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "");
  EXPECT_EQ(Text(IDE_USER_IMAGE_PATH), file);
}

TEST_F(Sources, MissingUserImageIsALoadFailure) {
  Start();
  Click(IDC_ALL_SOURCES);
  Click(IDC_USER_IMAGE);
  // ExpectBox answers the box this load shows, so Browse's return is not checked.
  Browse(IDB_USER_IMAGE_BROWSE, work + "\\typed-but-missing.bin");
  Picture("file-select-failed");
  ExpectBox("File select faile !");
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "File load error!");
  // A failed load leaves the path field empty.
  EXPECT_EQ(Text(IDE_USER_IMAGE_PATH), "");
}

TEST_F(Sources, StartImageTooLongLeavesTheEarlierOneToSave) {
  std::string good = work + "\\logo.bmp", big = work + "\\big.bmp", saved = work + "\\start.bin";
  // A one-byte start image, and one of 154625 bytes, one more than the 154624-byte block.
  WriteFileBytes(good, {'B'});
  WriteFileBytes(big, Pattern(154625));
  Start();
  Click(IDC_ALL_SOURCES);
  Click(IDC_START_IMAGE);
  EXPECT_EQ(Browse(IDB_START_IMAGE_BROWSE, good), nullptr);
  EXPECT_EQ(Text(IDE_START_IMAGE_PATH), good);

  // The too-long file is refused with a box, and the earlier path is kept.
  Browse(IDB_START_IMAGE_BROWSE, big);
  ExpectBox("Folder Select Faile !");
  EXPECT_EQ(Text(IDE_START_IMAGE_PATH), good);

  // Saving the start image alone gives the block of the earlier file: its byte, then 0xFF.
  HWND chooser = Save(false);
  ASSERT_NE(chooser, nullptr) << "no save dialog";
  ASSERT_EQ(1, driver.ChooseFile(chooser, saved)) << driver.LastError();
  Settled();
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  std::vector<std::uint8_t> block = ReadFileBytes(saved);
  // The whole block is written however short the file was: 1 byte of data, then 154623 bytes of
  // 0xFF fill.
  ASSERT_EQ(block.size(), 154624u);
  EXPECT_EQ(block[0], 'B');
  EXPECT_EQ(std::count(block.begin() + 1, block.end(), 0xFF), 154623);
}

TEST_F(Sources, ScreenFolderChosenInTheFolderBrowserLoads) {
  std::string screens = work + "\\screens";
  MakeDir(screens);
  WriteFileBytes(screens + "\\00.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
  // Two JPEG files whose extensions differ in letter case; each takes a 51200-byte slot.
  WriteFileBytes(screens + "\\01.JPG", {0xFF, 0xD8, 0x01});
  Start();
  Click(IDC_ALL_SOURCES);
  Click(IDC_SCREEN_SET);
  EXPECT_EQ(Browse(IDB_SCREEN_FOLDER_BROWSE, screens), nullptr) << "no message box";
  EXPECT_EQ(Text(IDE_SCREEN_FOLDER), screens);
  HWND chooser = Save(false);
  ASSERT_NE(chooser, nullptr) << "no save dialog";
  ASSERT_EQ(1, driver.ChooseFile(chooser, work + "\\screens.bin")) << driver.LastError();
  Settled();
  std::vector<std::uint8_t> set = ReadFileBytes(work + "\\screens.bin");
  ASSERT_EQ(set.size(), 2u * 51200) << "two slots: 07.JPG-style names match regardless of case";
  // The second file's third byte sits at 51200 + 2, and right after its three bytes the slot is
  // padded with 0xFF.
  EXPECT_EQ(set[51200 + 2], 0x01);
  EXPECT_EQ(set[51200 + 3], 0xFF);

  // A cancelled browser says so.
  Browse(IDB_SCREEN_FOLDER_BROWSE, "");
  // Unlike a cancelled file chooser, a cancelled folder browser shows a box, and the folder field
  // keeps its value.
  ExpectBox("Folder Select Faile !");
  EXPECT_EQ(Text(IDE_SCREEN_FOLDER), screens);
}

}  // namespace
}  // namespace e2e
