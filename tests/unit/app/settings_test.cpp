// settings_test.cpp: the remembered paths: read and preloaded at start, written at the close box.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "platform/profile.h"

namespace pictavo {
namespace {

// Tests the remembered paths kept in the "TYPE" section of Pictavo.ini. It checks the preloads
// Open makes from them, the message a missing start image gives, the keys the close box writes and
// their order, and how long values are cut to their buffers. Store and Stored use the same profile
// functions as the dialog. Store asserts that the write returned 1, so a failed setup stops the
// test before the dialog opens.
void Store(const char* key, const std::string& value) {
  ASSERT_EQ(WriteProfileText("TYPE", key, value.c_str(), "Pictavo.ini"), 1);
}

// The default "<missing>" lets a test tell an absent key from one written empty; the 400-character
// buffer limits what can be read back.
std::string Stored(const char* key) {
  char value[400] = {};
  GetProfileText("TYPE", key, "<missing>", value, sizeof value, "Pictavo.ini");
  return value;
}

TEST_F(DialogTest, StartPreloadsTheRememberedSourcesWithoutTickingAnyBox) {
  std::string user = folder.Join("user.bin"), start = folder.Join("start.bmp"), screens = folder.Join("screens");
  std::string packageFile = folder.Join("all.bin");
  WriteBytes(user, Pattern(10));
  WriteBytes(start, Pattern(20));
  MakeDirectory(screens);
  WriteBytes(screens + "/00.jpg", {0xFF, 0xD8});
  // The check below expects this package to leave a user image two bytes long, which replaces the
  // ten-byte user.bin loaded before it.
  std::vector<std::uint8_t> pkg = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'};
  WriteBytes(packageFile, pkg);
  Store("USERIMAGEPATH", user);
  Store("STARTBMPPATH", start);
  Store("SCREENPATH", screens);
  Store("LOADFILEPATH", packageFile);
  Open();
  EXPECT_EQ(window.text(IDE_USER_IMAGE_PATH), user);
  EXPECT_EQ(window.text(IDE_START_IMAGE_PATH), start);
  EXPECT_EQ(window.text(IDE_SCREEN_FOLDER), screens);
  EXPECT_EQ(window.text(IDE_PACKAGE_FILE_PATH), packageFile);
  const ImagePackage& p = package();
  // Each loaded flag is 0 or 1, so a sum of 4 means every one of the four preloads succeeded.
  EXPECT_EQ(p.userImageLoaded + p.startImageLoaded + p.screenSetLoaded + p.packageLoaded, 4);
  EXPECT_EQ(p.userImageLength, 2) << "the package file, loaded last, replaced the user image";
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET, IDC_ALL_SOURCES, IDC_PACKAGE_FILE})
    EXPECT_FALSE(window.checked(id));
  EXPECT_EQ(status(), "");
}

TEST_F(DialogTest, AMissingStartImageComplainsAndTheLaterPreloadsStillRun) {
  std::string packageFile = folder.Join("all.bin");
  WriteBytes(packageFile, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x'});
  Store("STARTBMPPATH", folder.Join("gone.bmp"));
  Store("LOADFILEPATH", packageFile);
  Store("SCREENPATH", folder.Join("no-screens"));
  Open();
  // Exactly one message appears although the start image and the screen folder are both missing,
  // and the package stored after them still loads.
  EXPECT_EQ(window.messages(), (std::vector<std::string>{"Folder Select Faile !"}));
  EXPECT_EQ(package().packageLoaded, 1);
}

TEST_F(DialogTest, CloseBoxStoresTheSixKeysInOrderAndKeepsAHandWrittenRoot) {
  Store("ROOTPATH", "C:\\by hand");
  Open();
  std::string screens = folder.Join("screens");
  MakeDirectory(screens);
  // Ticking All Sources and then Screen Set enables the screen folder browse button, so the click
  // below reaches the folder chooser.
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_SCREEN_SET);
  window.ChooseNextFolder(screens);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  window.RequestClose();

  // No control sets the root path, so the value written by hand survives the close.
  EXPECT_EQ(Stored("ROOTPATH"), "C:\\by hand");
  EXPECT_EQ(Stored("SCREENROOTPATH"), screens);
  EXPECT_EQ(Stored("SCREENPATH"), screens);
  // The user image key is written empty: Stored returns "" and not its "<missing>" default.
  EXPECT_EQ(Stored("USERIMAGEPATH"), "");

#ifndef _WIN32
  // Off Windows the profile is a text file in the test folder. Each key is searched with a newline
  // in front, so "ROOTPATH=" is not found inside "SCREENROOTPATH=", and each must come after the
  // one before.
  std::vector<std::uint8_t> bytes = ReadBytes(folder.Join("Pictavo.ini"));
  std::string text(bytes.begin(), bytes.end());
  std::size_t last = 0;
  for (const char* key : {"ROOTPATH=", "USERIMAGEPATH=", "STARTBMPPATH=", "SCREENROOTPATH=", "SCREENPATH=",
                          "LOADFILEPATH="}) {
    std::size_t at = text.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key << " is out of order in:\n" << text;
    last = at;
  }
#endif
}

TEST_F(DialogTest, LongValuesAreReadUpToTheirBuffersCapacity) {
  std::string longValue(300, 'a');
  for (const char* key : {"ROOTPATH", "SCREENROOTPATH"}) Store(key, longValue);
  Store("LOADFILEPATH", longValue);
  Open();
  // From 300-character values, the root and screen root paths keep 255 characters and the load
  // file path keeps 259.
  EXPECT_EQ(dialog->rootPathText().length(), 255u);
  EXPECT_EQ(dialog->screenRootPathText().length(), 255u);
  EXPECT_EQ(dialog->loadFilePathText().length(), 259u);
  // A path of 300 'a' characters names no file, so the package load is skipped without a message.
  EXPECT_EQ(package().packageLoaded, 0) << "no such package file; silently skipped";
  EXPECT_TRUE(window.messages().empty());
}

}  // namespace
}  // namespace pictavo
