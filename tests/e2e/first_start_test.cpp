// Pictavo.exe started with no settings file: its window, the start states, and the keys and close box that end it.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "uidriver.h"

namespace {

using uidriver::Key;

// The categories of control that the start-state table checks.
enum class Kind { PushButton, CheckBox, GroupBox, Edit, Static, ProgressBar };

// Kinds are compared by name so that a mismatch prints readable words; default covers ProgressBar.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::PushButton: return "push button";
    case Kind::CheckBox: return "check box";
    case Kind::GroupBox: return "group box";
    case Kind::Edit: return "edit field";
    case Kind::Static: return "static text";
    default: return "progress bar";
  }
}

// What a control is, told by its class and button style.
Kind KindOf(HWND control) {
  char name[64] = "";
  // GetClassNameA truncates to the buffer; the classes compared here fit well within 64
  // characters.
  GetClassNameA(control, name, sizeof name);
  const std::string cls = name;
  if (cls == "Edit") return Kind::Edit;
  if (cls == "Static") return Kind::Static;
  if (cls == PROGRESS_CLASSA) return Kind::ProgressBar;
  // Every control of another class is treated as a button and told apart by the type bits of its
  // style; push and default push buttons both fall to the default case.
  switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: case BS_CHECKBOX: return Kind::CheckBox;
    case BS_GROUPBOX: return Kind::GroupBox;
    default: return Kind::PushButton;
  }
}

// The window after OnInitDialog, in template order (also the tab and drawing order).
struct StartState {
  int id;
  Kind kind;
  const char* text;
  bool enabled;
  bool visible;
};

// One entry per control, in template order; texts are raw window texts, so "&Write" keeps its
// mnemonic marker and "&&" stands for one shown ampersand.
const StartState kStartStates[] = {
    {1280, Kind::PushButton, "&Write", true, true},
    {1028, Kind::Edit, "", false, true},
    {1313, Kind::PushButton, "&Save", true, true},
    {1018, Kind::PushButton, "Select COMM Mode", true, true},
    {1000, Kind::Static, "", true, true},
    {1024, Kind::PushButton, "...", false, true},
    {1040, Kind::ProgressBar, "", true, false},
    {1023, Kind::CheckBox, "Start BMP ", true, true},
    {1045, Kind::PushButton, "...", false, true},
    {1031, Kind::Edit, "", false, true},
    {1027, Kind::CheckBox, "Screen BMP ", true, true},
    {1029, Kind::Edit, "", false, true},
    {1025, Kind::PushButton, "...", false, true},
    {1026, Kind::CheckBox, "User Image", true, true},
    {1038, Kind::GroupBox, "", true, true},
    {1001, Kind::CheckBox, "UserImage && Screen && Start File Selection", true, true},
    {1030, Kind::Edit, "", false, true},
    {1032, Kind::PushButton, "...", false, true},
    {1033, Kind::CheckBox, "LoadFile Path", true, true},
};

// The tool's settings file, in the Windows folder; SetUp deletes it so that every test starts
// without one.
std::string SettingsFile() {
  char windows[MAX_PATH] = "";
  GetWindowsDirectoryA(windows, sizeof windows);
  return std::string(windows) + "\\Pictavo.ini";
}

// The remembered paths' section of the settings file, as "\nKEY=value" lines ending in "\n"; "" when absent.
std::string PathsSection() {
  std::vector<char> section(4096, '\0');
  const DWORD length = GetPrivateProfileSectionA("TYPE", section.data(), static_cast<DWORD>(section.size()),
                                                 SettingsFile().c_str());
  std::string lines;
  for (const char* entry = section.data(); entry < section.data() + length && *entry; entry += std::strlen(entry) + 1) {
    lines += "\n" + std::string(entry);
  }
  // The closing newline lets every entry, the last one too, be matched as "\nKEY=value\n".
  return lines.empty() ? lines : lines + "\n";
}

class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT that the file is really gone, since a leftover settings file would change the start
    // state under test.
    DeleteFileA(SettingsFile().c_str());
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(SettingsFile().c_str())) << "cannot remove " << SettingsFile();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("first-start\\") + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    work_ = e2e::FreshWorkDir(name);
    // The tool runs in the fresh work folder of this test.
    DRIVER_OK(driver_, driver_.Start(e2e::CommandLine(PICTAVO_EXE), work_, &app_));
    DRIVER_OK(driver_, driver_.WaitForDialog("Pictavo", app_.id, &dialog_));
  }
  void TearDown() override { driver_.Close(&app_); }

  uidriver::Driver driver_{10000};
  uidriver::Process app_;
  HWND dialog_ = nullptr;
  std::string work_;
};

TEST_F(FirstStart, ShowsEveryControlOfTheTemplateInItsStartState) {
  std::string caption;
  DRIVER_OK(driver_, driver_.Caption(dialog_, &caption));
  EXPECT_EQ("Pictavo", caption);

  std::vector<int> order;
  // Child windows in Z order, which for a dialog built from a template follows the template order.
  for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    order.push_back(GetDlgCtrlID(child));
  }
  std::vector<int> expectedOrder;
  for (const StartState& expected : kStartStates) expectedOrder.push_back(expected.id);
  EXPECT_EQ(expectedOrder, order) << "the controls, in template order";

  for (const StartState& expected : kStartStates) {
    // Labels each failure below with the control's id and text.
    SCOPED_TRACE("control " + std::to_string(expected.id) + " \"" + expected.text + "\"");
    HWND control = nullptr;
    DRIVER_OK(driver_, driver_.Control(dialog_, expected.id, &control));
    EXPECT_STREQ(KindName(expected.kind), KindName(KindOf(control)));
    std::string text;
    DRIVER_OK(driver_, driver_.Text(dialog_, expected.id, &text));
    EXPECT_EQ(expected.text, text);
    uidriver::ControlState state;
    DRIVER_OK(driver_, driver_.State(dialog_, expected.id, &state));
    EXPECT_EQ(expected.enabled, state.enabled);
    EXPECT_EQ(expected.visible, state.visible);
    // Only check boxes have a checked state to compare.
    if (expected.kind == Kind::CheckBox) {
      EXPECT_EQ(BST_UNCHECKED, state.checked);
    }
  }

  int focused = 0;
  DRIVER_OK(driver_, driver_.FocusedControl(dialog_, &focused));
  // 1280 is the Write button, first in the table.
  EXPECT_EQ(1280, focused) << "the first enabled tab stop, Write, has the focus";
}

// Sets the progress bar from outside, so that a Write command, which starts by setting it to 0, shows.
void MarkProgress(HWND dialog, int position) {
  DWORD_PTR ignored = 0;
  // 1040 is the progress bar of the table; the timed send with SMTO_ABORTIFHUNG keeps a hung tool
  // from blocking the test for more than 5 seconds, and the result is ignored.
  SendMessageTimeoutA(GetDlgItem(dialog, 1040), PBM_SETPOS, position, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

class EnterOnWrite : public FirstStart {
 protected:
  // Enter with the focus on Write must press Write: with nothing ticked the Write command only sets
  // the progress bar to 0 (marked beforehand), while an OK command would end the tool.
  void ExpectEnterPressesWrite() {
    // 37 is any non-zero mark, so a return to 0 can only come from the Write command.
    MarkProgress(dialog_, 37);
    uidriver::ProgressState bar;
    DRIVER_OK(driver_, driver_.Progress(dialog_, 1040, &bar));
    ASSERT_EQ(37, bar.position);
    DRIVER_OK(driver_, driver_.PressKey(dialog_, Key::Enter));
    DRIVER_OK(driver_, driver_.WaitFor(
                           [&]() {
                             // The wait also ends when the tool exits, so Enter wrongly giving OK
                             // fails at once with the message below instead of after the full
                             // timeout.
                             return !driver_.IsRunning(app_) || (driver_.Progress(dialog_, 1040, &bar) && bar.position == 0);
                           },
                           "the Write command (progress back to 0) or the end of the tool after Enter"));
    ASSERT_EQ(1, driver_.IsRunning(app_)) << "Enter with the focus on Write ended the tool instead of pressing Write";
    // bar holds the last successful read from the wait; with nothing ticked the Write command
    // leaves the bar hidden.
    EXPECT_FALSE(bar.visible);
    std::string status;
    DRIVER_OK(driver_, driver_.Text(dialog_, 1000, &status));
    EXPECT_EQ("", status) << "nothing was selected, so nothing is reported";
    EXPECT_TRUE(IsWindowVisible(dialog_));
  }
};

TEST_F(EnterOnWrite, RightAfterStart) {
  int focused = 0;
  DRIVER_OK(driver_, driver_.FocusedControl(dialog_, &focused));
  ASSERT_EQ(1280, focused);
  ExpectEnterPressesWrite();
}

TEST_F(EnterOnWrite, AfterTheFocusCameBack) {
  // Moving the focus to the User Image check box and back to Write exercises the default-button
  // change that focus moves make.
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, 1026));
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, 1280));
  ExpectEnterPressesWrite();
}

struct Ending {
  const char* name;
  int focus;  // 0: leave the focus where it is
  // When true, the close request is sent and key is ignored.
  bool closeBox;
  Key key;
  bool storesPaths;
};

class FirstStartEnding : public FirstStart, public ::testing::WithParamInterface<Ending> {};

TEST_P(FirstStartEnding, EndsTheTool) {
  const Ending& ending = GetParam();
  if (ending.focus) {
    DRIVER_OK(driver_, driver_.SetFocus(dialog_, ending.focus));
  }
  if (ending.closeBox) {
    DRIVER_OK(driver_, driver_.RequestClose(dialog_));
  } else {
    DRIVER_OK(driver_, driver_.PressKey(dialog_, ending.key));
  }
  DWORD code = 0;
  DRIVER_OK(driver_, driver_.WaitForExit(app_, &code));
  // Only the close request stores the remembered paths (all empty here).
  const std::string section = PathsSection();
  if (ending.storesPaths) {
    // Each key must appear with an empty value: the newline framing from PathsSection makes
    // "\nROOTPATH=\n" match only an empty value.
    for (const char* key : {"ROOTPATH=", "USERIMAGEPATH=", "STARTBMPPATH=", "SCREENROOTPATH=", "SCREENPATH=", "LOADFILEPATH="}) {
      EXPECT_NE(std::string::npos, section.find("\n" + std::string(key) + "\n")) << key << " in:" << section;
    }
  } else {
    EXPECT_EQ("", section) << "the paths were stored although the tool was not closed with the close request";
  }
}

// Of the three ways, only the close box expects the paths to be stored.
INSTANTIATE_TEST_SUITE_P(
    Ways, FirstStartEnding,
    ::testing::Values(Ending{"CloseBox", 0, true, Key::Escape, true},
                      Ending{"Escape", 0, false, Key::Escape, false},
                      Ending{"EnterOnACheckBox", 1026, false, Key::Enter, false}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
