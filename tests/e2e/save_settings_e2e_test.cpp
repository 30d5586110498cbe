// save_settings_e2e_test.cpp: Save through the real save dialog, and the settings file across runs.
#include <algorithm>

#include "app/resource.h"
#include "pictavo_session.h"

namespace e2e {
namespace {

// Adds to the session a two-source setup and a reader for what a run leaves in the settings file.
class SaveAndSettings : public PictavoSession {
 protected:
  // Ticks separate-sources mode and loads a user image and a start image through the open dialog.
  void LoadTwoSources() {
    // The two files get 3000 and 100 bytes of different patterns, so a saved copy shows which
    // source it came from.
    WriteFileBytes(work + "\\user.bin", Pattern(3000, 2));
    WriteFileBytes(work + "\\logo.bmp", Pattern(100, 3));
    Start();
    // The mode box comes first: until a mode is chosen, ticking a source leaves its chooser
    // disabled.
    Click(IDC_ALL_SOURCES);
    Click(IDC_USER_IMAGE);
    Click(IDC_START_IMAGE);
    // Null means the load ended with no message box, so both paths are taken.
    ASSERT_EQ(Browse(IDB_USER_IMAGE_BROWSE, work + "\\user.bin"), nullptr);
    ASSERT_EQ(Browse(IDB_START_IMAGE_BROWSE, work + "\\logo.bmp"), nullptr);
  }
  // The "TYPE" section of the settings file, one "key=value" per line.
  std::vector<std::string> TypeSection() {
    std::vector<std::uint8_t> bytes = ReadFileBytes(SettingsFile());
    std::string text(bytes.begin(), bytes.end()), line;
    std::vector<std::string> lines;
    bool inType = false;
    // The extra newline flushes a last line that has none, and dropping carriage returns makes
    // CRLF files give the same lines.
    for (char c : text + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      // Each section header turns collection on or off, so keys under a later section are not
      // returned; blank lines are skipped.
      if (!line.empty() && line[0] == '[') inType = line == "[TYPE]";
      else if (inType && !line.empty()) lines.push_back(line);
      line.clear();
    }
    return lines;
  }
  void CloseBox() {
    // Posts the same command as the title bar's close button and requires the tool to end on it,
    // which is the run that stores the settings.
    ASSERT_EQ(1, PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0));
    ExpectExit();
  }
};

TEST_F(SaveAndSettings, YesSavesThePackageOverALongerFile) {
  // A 12-byte head followed by the user, start and screen parts, 12 + 1000 + 154624 + 51200 =
  // 206836 bytes in all.
  std::vector<std::uint8_t> file = {0xE8, 0x03, 0, 0, 0x00, 0x5C, 0x02, 0x00, 0x00, 0xC8, 0, 0};
  std::vector<std::uint8_t> user = Pattern(1000, 4), start = Pattern(154624, 5), screen = Pattern(51200, 6);
  for (auto* part : {&user, &start, &screen}) file.insert(file.end(), part->begin(), part->end());
  std::string source = work + "\\all.bin", target = work + "\\saved.bin";
  WriteFileBytes(source, file);
  // The target starts at 400000 bytes, longer than the package, so any tail left of it would fail
  // the comparison.
  WriteFileBytes(target, Pattern(400000, 7));
  Start();
  Click(IDC_PACKAGE_FILE);
  ASSERT_EQ(Browse(IDB_PACKAGE_FILE_BROWSE, source), nullptr);
  ASSERT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");

  // Yes asks for a single package file, so one save dialog is expected.
  HWND chooser = Save(true);
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(1, driver.ChooseFile(chooser, target)) << driver.LastError();
  Settled();
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  EXPECT_EQ(ReadFileBytes(target), file) << "exactly the package, nothing of the longer file";
}

TEST_F(SaveAndSettings, NoStopsWhenTheSecondChooserIsCancelled) {
  LoadTwoSources();
  // No saves each ticked source to its own file, one dialog after the other: the user image first,
  // then the start image.
  HWND first = Save(false);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(1, driver.ChooseFile(first, work + "\\out-user.bin")) << driver.LastError();
  HWND second = WaitForChooser();
  ASSERT_NE(second, nullptr) << "the start image's save dialog";
  ASSERT_EQ(1, driver.CancelDialog(second)) << driver.LastError();
  Settled();
  EXPECT_EQ(ReadFileBytes(work + "\\out-user.bin"), Pattern(3000, 2));
  // The cancel ends the command with an empty status line but keeps the file already written.
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "");
}

TEST_F(SaveAndSettings, FailedSaveLeavesTheOldFileIntact) {
  std::string target = work + "\\busy.bin";
  WriteFileBytes(target, Pattern(10, 8));
  LoadTwoSources();
  // Unticking the start image leaves one source to save, so only one dialog opens.
  Click(IDC_START_IMAGE);  // the user image alone
  // Another program holds the file open without letting it be replaced.
  HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Shared for reading only, the handle refuses any other open for writing or deleting, so the
  // tool cannot replace the file while it is held.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HWND chooser = Save(false);
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(1, driver.ChooseFile(chooser, target)) << driver.LastError();
  Settled();
  // Released only after the command has ended, so the whole save ran against the held file.
  CloseHandle(held);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "File save error!");
  EXPECT_EQ(ReadFileBytes(target), Pattern(10, 8));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((work + "\\*").c_str(), &found);
  int entries = 0;
  // Counts the folder's entries, skipping the dot entries, so a leftover temporary file would
  // raise the count.
  do {
    if (found.cFileName[0] != '.') ++entries;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_EQ(entries, 3) << "user.bin, logo.bmp and busy.bin only: no temporary file left";
}

TEST_F(SaveAndSettings, CloseBoxWritesTheSixKeysInOrder) {
  Start();
  // With nothing loaded, each key is written with an empty value.
  CloseBox();
  EXPECT_EQ(TypeSection(), (std::vector<std::string>{"ROOTPATH=", "USERIMAGEPATH=", "STARTBMPPATH=",
                                                     "SCREENROOTPATH=", "SCREENPATH=", "LOADFILEPATH="}));
}

TEST_F(SaveAndSettings, NextStartPreloadsTheRememberedSourcesWithoutTicking) {
  // A bare file name makes the profile API use the Windows folder, where the session keeps
  // Pictavo.ini; this hand-written key must survive the tool's own saving.
  WritePrivateProfileStringA("TYPE", "ROOTPATH", "C:\\by hand", "Pictavo.ini");
  LoadTwoSources();
  CloseBox();

  Start();
  // Both paths come back from the settings file, yet every box starts unticked.
  EXPECT_EQ(Text(IDE_USER_IMAGE_PATH), work + "\\user.bin");
  EXPECT_EQ(Text(IDE_START_IMAGE_PATH), work + "\\logo.bmp");
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_ALL_SOURCES, IDC_PACKAGE_FILE}) EXPECT_EQ(State(id).checked, 0);
  // The preloaded user image is there to save.
  Click(IDC_ALL_SOURCES);
  Click(IDC_USER_IMAGE);
  HWND chooser = Save(false);
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(1, driver.ChooseFile(chooser, work + "\\again.bin")) << driver.LastError();
  Settled();
  EXPECT_EQ(ReadFileBytes(work + "\\again.bin"), Pattern(3000, 2));

  // Escape ends the run without storing: a path chosen now is forgotten.
  WriteFileBytes(work + "\\other.bin", Pattern(5));
  ASSERT_EQ(Browse(IDB_USER_IMAGE_BROWSE, work + "\\other.bin"), nullptr);
  ASSERT_EQ(1, driver.SetFocus(dialog, IDC_USER_IMAGE)) << driver.LastError();
  ASSERT_EQ(1, driver.PressKey(dialog, uidriver::Key::Escape)) << driver.LastError();
  // Escape also ends the process, but the stored user path stays the one from the close-box run.
  ExpectExit();
  std::vector<std::string> stored = TypeSection();
  EXPECT_NE(std::find(stored.begin(), stored.end(), "USERIMAGEPATH=" + work + "\\user.bin"), stored.end());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "ROOTPATH=C:\\by hand"), stored.end());
}

TEST_F(SaveAndSettings, LongStoredValuesAreReadUpToTheBuffers) {
  // 3 + 297 = 300 characters, longer than either read.
  std::string longValue = "C:\\" + std::string(297, 'p');
  WritePrivateProfileStringA("TYPE", "SCREENPATH", longValue.c_str(), "Pictavo.ini");
  WritePrivateProfileStringA("TYPE", "LOADFILEPATH", longValue.c_str(), "Pictavo.ini");
  Start();
  // The screen folder is read up to 255 characters and the package path up to 259, so each field
  // shows that prefix of the 300-character value.
  EXPECT_EQ(Text(IDE_SCREEN_FOLDER), longValue.substr(0, 255));
  EXPECT_EQ(Text(IDE_PACKAGE_FILE_PATH), longValue.substr(0, 259));
}

}  // namespace
}  // namespace e2e
