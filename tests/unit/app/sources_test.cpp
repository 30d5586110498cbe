// sources_test.cpp: the browse buttons and loads as the operator sees them: status line, message
// boxes, path fields and what stays loaded after a failure.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_fixture.h"
#include "ui/filter_text.h"

namespace pictavo {
namespace {

// A filter list as the chooser saw it: its pairs, each text ended by a NUL.
template <std::size_t N>
std::string FilterList(const char (&text)[N]) {
  // N - 1 drops only the literal's final terminator and keeps the NULs inside it: "a\0b\0" has N =
  // 5 and gives the four characters a, NUL, b, NUL.
  return std::string(text, N - 1);
}

class SourcesTest : public DialogTest {
 protected:
  // All Sources is ticked first, so the dialog is in separate mode and ticking the three payload
  // boxes enables their browse buttons and path fields.
  void SetUp() override {
    Open();
    window.Click(IDC_ALL_SOURCES);
    for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET}) window.Click(id);
  }
  std::vector<std::uint8_t> UserImage() const {
    const ImagePackage& p = dialog->package();
    // Only the first userImageLength bytes are copied, so any bytes beyond the recorded length are
    // ignored.
    return {p.userImageData.data(), p.userImageData.data() + p.userImageLength};
  }
  std::vector<std::uint8_t> StartBlock() const {
    const ImagePackage& p = dialog->package();
    // The start block always has kStartImageSize bytes, however long the loaded file was.
    return {p.startImageBlock, p.startImageBlock + kStartImageSize};
  }
};

TEST_F(SourcesTest, UserImageLoadsWholeAndShowsItsPath) {
  std::string file = folder.Join("user.bin");
  WriteBytes(file, Pattern(70000));
  window.ChooseNextFile(file);
  window.Click(IDB_USER_IMAGE_BROWSE);
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_EQ(window.text(IDE_USER_IMAGE_PATH), file);
  EXPECT_EQ(UserImage(), Pattern(70000));
  EXPECT_EQ(package().userImageLoaded, 1);
  // back() is the filter list of the most recent chooser, here the user image browse.
  EXPECT_EQ(window.fileFilters().back(), FilterList("User ImageFiles(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0"));
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(SourcesTest, FailedUserImageLoadKeepsTheEarlierImage) {
  std::string first = folder.Join("first.bin");
  WriteBytes(first, Pattern(1000, 3));
  window.ChooseNextFile(first);
  window.Click(IDB_USER_IMAGE_BROWSE);

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"missing file", folder.Join("gone.bin")},
               {"a folder", folder.path()},
               {"path longer than 255", folder.path() + "/" + std::string(255, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t messages = window.messages().size();
    // The chooser returns at most 259 characters, so the long path is cut to that length before it
    // is offered.
    window.ChooseNextFile(c.path.substr(0, 259));
    window.Click(IDB_USER_IMAGE_BROWSE);
    ASSERT_EQ(window.messages().size(), messages + 1);
    EXPECT_EQ(window.messages().back(), "File select faile !");
    EXPECT_EQ(status(), "File load error!");
    EXPECT_EQ(package().userImageLoaded, 0);
    // Neither the bytes nor the length of the first image change after a refusal.
    EXPECT_EQ(UserImage(), Pattern(1000, 3)) << "bytes and length of the earlier image stay";
    EXPECT_EQ(window.text(IDE_USER_IMAGE_PATH), first);
  }
  // The folder choice replaces the remembered path even though it failed to load, but the
  // over-long path that followed does not.
  EXPECT_EQ(dialog->userImagePathText().c_str(), folder.path()) << "the refused long path is not taken";
}

TEST_F(SourcesTest, EmptyUserImageFileLoadsAsLengthZero) {
  std::string file = folder.Join("empty.bin");
  // An empty file still counts as loaded, with status success and length 0.
  WriteBytes(file, {});
  window.ChooseNextFile(file);
  window.Click(IDB_USER_IMAGE_BROWSE);
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_EQ(package().userImageLoaded, 1);
  EXPECT_EQ(package().userImageLength, 0);
}

TEST_F(SourcesTest, CancelledUserImageChooserLeavesTheStatusLineEmpty) {
  // The status line is filled first, so the check shows that cancelling clears it.
  window.SetItemText(IDS_STATUS_TEXT_CTL, "Sucess!");
  window.CancelNextFileChooser();
  window.Click(IDB_USER_IMAGE_BROWSE);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(package().userImageLoaded, 0);
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(SourcesTest, StartImageTooLongIsRefusedAndTheEarlierOneStays) {
  std::string good = folder.Join("logo.bmp");
  // 154624 bytes fill the start block exactly; the 154625-byte file below is one byte too many.
  WriteBytes(good, Pattern(154624, 5));
  window.ChooseNextFile(good);
  window.Click(IDB_START_IMAGE_BROWSE);
  EXPECT_EQ(window.text(IDE_START_IMAGE_PATH), good);
  EXPECT_EQ(StartBlock(), Pattern(154624, 5));
  EXPECT_EQ(window.fileFilters().back(), FilterList("Open LOGO Files (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0"));

  std::string big = folder.Join("big.bmp");
  WriteBytes(big, Pattern(154625, 6));
  window.ChooseNextFile(big);
  window.Click(IDB_START_IMAGE_BROWSE);
  // An over-long start image is refused with a message box, while the status line stays unchanged.
  EXPECT_EQ(window.messages(), (std::vector<std::string>{"Folder Select Faile !"}));
  EXPECT_EQ(StartBlock(), Pattern(154624, 5));
  EXPECT_EQ(package().startImageLoaded, 1);
  EXPECT_EQ(window.text(IDE_START_IMAGE_PATH), good) << "the field keeps the earlier path";
  // The refused file's path is still remembered, although the field and the block keep the earlier
  // ones.
  EXPECT_STREQ(dialog->startBmpPathText().c_str(), big.c_str()) << "the chosen path is remembered";
  EXPECT_EQ(status(), "") << "the start image leaves the status line alone";
}

TEST_F(SourcesTest, FilterTextFromTheStringTableEndsWithTwoNuls) {
  // The buffer is zeroed so that the string table load alone decides its contents.
  char buffer[kFilterTextCapacity];
  std::memset(buffer, 0, sizeof buffer);
  LoadFilterText(window, buffer, IDS_LOGO_FILTER);
  const char expected[] = "Open LOGO Files (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0";
  // sizeof expected counts the literal's implicit terminator, so the comparison requires the two
  // closing NULs.
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
  EXPECT_EQ(buffer[sizeof expected], '\0');

  std::memset(buffer, 0, sizeof buffer);
  // 9999 is an identifier with no string, so nothing is written into the buffer.
  LoadFilterText(window, buffer, 9999);
  EXPECT_EQ(buffer[0], '\0') << "a missing string leaves the buffer cleared";
}

TEST_F(SourcesTest, ScreenFolderLoadsAndIsRememberedTwice) {
  std::string screens = folder.Join("screens");
  MakeDirectory(screens);
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3};
  WriteBytes(screens + "/00a.jpg", jpeg);
  WriteBytes(screens + "/01b.jpg", jpeg);
  window.ChooseNextFolder(screens);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  EXPECT_TRUE(window.messages().empty());
  EXPECT_EQ(window.text(IDE_SCREEN_FOLDER), screens);
  EXPECT_STREQ(dialog->screenRootPathText().c_str(), screens.c_str());
  // Each of the two JPEG files takes one slot of kScreenSlotSize bytes.
  EXPECT_EQ(package().screenSetLength, 2 * kScreenSlotSize);
  EXPECT_EQ(package().screenSetLoaded, 1);
  EXPECT_EQ(status(), "");
}

TEST_F(SourcesTest, ScreenFolderFailuresShowTheirMessages) {
  // Cancelling the folder chooser gives one message.
  window.CancelNextFolderChooser();
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  EXPECT_EQ(window.messages(), (std::vector<std::string>{"Folder Select Faile !"}));

  std::string from01 = folder.Join("from01");
  MakeDirectory(from01);
  // The folder's only file starts at 01 and not 00, so the load fails; that attempt adds two
  // messages to the one from the cancel.
  WriteBytes(from01 + "/01.jpg", {0xFF, 0xD8});
  window.ChooseNextFolder(from01);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  EXPECT_EQ(window.messages(), (std::vector<std::string>(3, "Folder Select Faile !"))) << "once from the load, once here";
  EXPECT_EQ(package().screenSetLoaded, 0);
  EXPECT_EQ(window.text(IDE_SCREEN_FOLDER), "");
  // The path field is cleared, but the refused folder is still remembered as the screen path.
  EXPECT_STREQ(dialog->screenPathText().c_str(), from01.c_str());
}

// A path of 257 characters, over the 255 the tool's path buffers hold but within the chooser's 259:
// a subfolder of the test folder whose name fills the rest, and the leaf inside it.
std::string LongPath(const std::string& base, const std::string& leaf) {
  // The name length makes base + "/" + name + "/" + leaf exactly 257: a 40-character base and a
  // 5-character leaf give a name of 210. The base must be shorter than 255 minus the leaf, or the
  // unsigned subtraction wraps.
  std::size_t name = 257 - base.size() - 2 - leaf.size();
  return base + "/" + std::string(name, 'd') + "/" + leaf;
}

TEST_F(SourcesTest, StartImagePathLongerThan255IsRefusedAndTheEarlierImageStays) {
  std::string logo = folder.Join("logo.bmp");
  WriteBytes(logo, Pattern(1000, 5));
  window.ChooseNextFile(logo);
  window.Click(IDB_START_IMAGE_BROWSE);
  ASSERT_TRUE(window.messages().empty());
  const std::vector<std::uint8_t> before = StartBlock();

  // The long file exists and would load: only its path's length refuses it.
  std::string longLogo = LongPath(folder.path(), "s.bmp");
  // The subfolder, everything before the last '/', must exist before the file is written into it.
  MakeDirectory(longLogo.substr(0, longLogo.rfind('/')));
  WriteBytes(longLogo, Pattern(2000, 6));
  ASSERT_EQ(longLogo.size(), 257u);
  window.ChooseNextFile(longLogo);
  window.Click(IDB_START_IMAGE_BROWSE);
  EXPECT_EQ(window.messages(), (std::vector<std::string>{"Folder Select Faile !"}));
  EXPECT_EQ(StartBlock(), before);
  // Unlike the file one byte too long, a path that is too long never changes the remembered path.
  EXPECT_STREQ(dialog->startBmpPathText().c_str(), logo.c_str()) << "never cut, never replaced";
  EXPECT_EQ(window.text(IDE_START_IMAGE_PATH), logo);
}

TEST_F(SourcesTest, ScreenFolderPathLongerThan255IsRefusedWithOneMessageAndTheEarlierSetStays) {
  std::string screens = folder.Join("screens");
  MakeDirectory(screens);
  WriteBytes(screens + "/00.jpg", {0xFF, 0xD8, 1});
  window.ChooseNextFolder(screens);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  ASSERT_TRUE(window.messages().empty());
  // The screen set's bytes are saved here so the refused pick can be compared against them.
  const std::vector<std::uint8_t> before(package().screenSetData.data(),
                                         package().screenSetData.data() + package().screenSetLength);

  std::string longScreens = LongPath(folder.path(), "jpegs");
  MakeDirectory(longScreens);
  WriteBytes(longScreens + "/00.jpg", {0xFF, 0xD8, 2});
  WriteBytes(longScreens + "/01.jpg", {0xFF, 0xD8, 3});
  ASSERT_EQ(longScreens.size(), 257u);
  window.ChooseNextFolder(longScreens);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  // A single message, unlike the two that the failed load from the 01 folder gave.
  EXPECT_EQ(window.messages(), (std::vector<std::string>{"Folder Select Faile !"}));
  EXPECT_EQ(std::vector<std::uint8_t>(package().screenSetData.data(),
                                      package().screenSetData.data() + package().screenSetLength),
            before);
  EXPECT_STREQ(dialog->screenPathText().c_str(), screens.c_str());
  EXPECT_STREQ(dialog->screenRootPathText().c_str(), screens.c_str());
  EXPECT_EQ(window.text(IDE_SCREEN_FOLDER), screens);
}

TEST_F(SourcesTest, PackageFileBrowseShowsTheResultInTheStatusLine) {
  // Open runs again after SetUp; ticking the package box then switches to package mode and enables
  // its browse button.
  Open();
  window.Click(IDC_PACKAGE_FILE);
  std::string file = folder.Join("all.bin");
  // Header bytes, then 'a','b','c', then a full start block; the check expects "abc" as the user
  // image.
  std::vector<std::uint8_t> bytes = {3, 0, 0, 0, 0x00, 0x5C, 0x02, 0x00, 0, 0, 0, 0, 'a', 'b', 'c'};
  std::vector<std::uint8_t> start = Pattern(154624, 9);
  bytes.insert(bytes.end(), start.begin(), start.end());
  WriteBytes(file, bytes);
  window.ChooseNextFile(file);
  window.Click(IDB_PACKAGE_FILE_BROWSE);
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_EQ(window.text(IDE_PACKAGE_FILE_PATH), file);
  EXPECT_EQ(package().packageLoaded, 1);
  EXPECT_EQ(UserImage(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(window.fileFilters().back(), FilterList("Total ImageFiles(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0"));

  window.ChooseNextFile(folder.Join("missing.bin"));
  window.Click(IDB_PACKAGE_FILE_BROWSE);
  EXPECT_EQ(status(), "File load error!");
  EXPECT_EQ(package().packageLoaded, 0);
  // The field shows the new choice even though it failed, while the user image from the earlier
  // package stays.
  EXPECT_EQ(window.text(IDE_PACKAGE_FILE_PATH), folder.Join("missing.bin")) << "the field shows the choice at once";
  EXPECT_EQ(UserImage(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(window.messages().empty());
}

}  // namespace
}  // namespace pictavo
