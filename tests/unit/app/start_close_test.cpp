// start_close_test.cpp: the window after start-up, and the three ways it ends.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "platform/profile.h"

namespace pictavo {
namespace {

// Checks the dialog right after Open and the three ways it ends. The close box releases the
// payload buffers and writes the settings. Escape ends without storing or releasing, and Enter on
// a check box ends with OK. Enter straight after start presses Write instead and the dialog stays
// open.
TEST_F(DialogTest, FirstStartShowsTheStartStates) {
  Open();
  EXPECT_EQ(status(), "");
  for (int id : {IDB_SAVE, IDB_WRITE, IDB_COMM_MODE, IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET,
                 IDC_ALL_SOURCES, IDC_PACKAGE_FILE})
    EXPECT_TRUE(window.enabled(id)) << id;
  for (int id : {IDB_USER_IMAGE_BROWSE, IDB_START_IMAGE_BROWSE, IDB_SCREEN_FOLDER_BROWSE, IDB_PACKAGE_FILE_BROWSE,
                 IDE_USER_IMAGE_PATH, IDE_START_IMAGE_PATH, IDE_SCREEN_FOLDER, IDE_PACKAGE_FILE_PATH}) {
    EXPECT_FALSE(window.enabled(id)) << id;
    // Browse buttons are labelled "..." and the path fields start empty.
    EXPECT_EQ(window.text(id), id == IDB_USER_IMAGE_BROWSE || id == IDB_START_IMAGE_BROWSE ||
                                       id == IDB_SCREEN_FOLDER_BROWSE || id == IDB_PACKAGE_FILE_BROWSE
                                   ? "..."
                                   : "");
  }
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET, IDC_ALL_SOURCES, IDC_PACKAGE_FILE})
    EXPECT_FALSE(window.checked(id)) << id;
  EXPECT_FALSE(window.visible(IDP_PROGRESS));
  // Focus starts on Write, which is why Enter right after start presses it.
  EXPECT_EQ(window.focus(), IDB_WRITE);
  EXPECT_TRUE(window.messages().empty());
  const ImagePackage& p = package();
  EXPECT_EQ(p.userImageLoaded + p.startImageLoaded + p.screenSetLoaded + p.packageLoaded, 0);
}

TEST_F(DialogTest, CloseBoxReleasesPayloadsAndStoresTheSettings) {
  Open();
  package().userImageData = ByteBuffer::FilledWithFF(4);
  package().userImageLength = 4;
  window.RequestClose();
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(window.result(), kIdCancel);
  EXPECT_FALSE(package().userImageData.ok());
  EXPECT_EQ(package().userImageLength, 4) << "lengths stay";
  char value[16] = "unset";
  // The "missing" default tells an absent key from the empty value the close writes.
  GetProfileText("TYPE", "ROOTPATH", "missing", value, sizeof value, "Pictavo.ini");
  EXPECT_STREQ(value, "") << "the key is written, empty";
}

TEST_F(DialogTest, EscapeEndsWithoutStoringOrReleasing) {
  Open();
  package().userImageData = ByteBuffer::FilledWithFF(4);
  window.PressEscape();
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(window.result(), kIdCancel);
  EXPECT_TRUE(package().userImageData.ok());
  char value[16] = "";
  GetProfileText("TYPE", "ROOTPATH", "missing", value, sizeof value, "Pictavo.ini");
  // Escape writes nothing, so the read falls back to its default.
  EXPECT_STREQ(value, "missing");
}

TEST_F(DialogTest, EnterOnACheckBoxEndsWithOk) {
  Open();
  // The click moves the focus to a check box, so Enter ends the dialog with OK instead of pressing
  // Write.
  window.Click(IDC_ALL_SOURCES);
  window.PressEnter();
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(window.result(), kIdOk);
  char value[16] = "";
  GetProfileText("TYPE", "ROOTPATH", "missing", value, sizeof value, "Pictavo.ini");
  EXPECT_STREQ(value, "missing");
}

TEST_F(DialogTest, EnterRightAfterStartPressesWrite) {
  Open();
  // Write with nothing selected does nothing visible but reset the bar; the dialog stays open.
  window.PressEnter();
  EXPECT_FALSE(window.ended());
  // With nothing selected, the one visible effect is a single reset of the progress bar to 0.
  EXPECT_EQ(window.positions(), (std::vector<int>{0}));
}

}  // namespace
}  // namespace pictavo
