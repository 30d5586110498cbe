// pictavo_session.cpp: starting and driving Pictavo.exe for the end-to-end tests.
#include "pictavo_session.h"

#include <cstdlib>
#include <filesystem>

#include "app/resource.h"

namespace e2e {

// The settings file in the Windows folder, the same file that a bare "Pictavo.ini" names in the
// profile calls below.
std::string SettingsFile() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\Pictavo.ini";
}

std::string TerminalOut() {
  const char* out = std::getenv("PICTAVO_TERMINAL_OUT");
  // Empty when PICTAVO_TERMINAL_OUT is unset.
  return out ? WindowsPath(out) : "";
}

PictavoSession::PictavoSession() : driver(60000) {}

void PictavoSession::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The work folder is named "Suite.Test" after the running test.
  work = FreshWorkDir(std::string(info->test_suite_name()) + "." + info->name());
  // Every test starts without remembered paths; the link goes to the runner's terminal, or to a
  // port where nothing listens.
  DeleteFileA(SettingsFile().c_str());
  // A terminal served on a COM port (a pty pair) is reached over serial.
  const char* port = std::getenv("PICTAVO_TERMINAL_PORT");
  const char* com = std::getenv("PICTAVO_COM_PORT");
  WritePrivateProfileStringA("QorvaViaLink", "Transport", com ? "SERIAL" : "TCP", "Pictavo.ini");
  WritePrivateProfileStringA("QorvaViaLink", "ComPort", com ? com : "COM1", "Pictavo.ini");
  WritePrivateProfileStringA("QorvaViaLink", "BaudRate", "115200", "Pictavo.ini");
  WritePrivateProfileStringA("QorvaViaLink", "Host", "127.0.0.1", "Pictavo.ini");
  WritePrivateProfileStringA("QorvaViaLink", "TcpPort", port ? port : "1", "Pictavo.ini");
}

void PictavoSession::TearDown() { driver.Close(&process); }

void PictavoSession::Start() {
  ASSERT_EQ(1, driver.Start(CommandLine(PICTAVO_EXE), "", &process)) << driver.LastError();
  ASSERT_EQ(1, driver.WaitForDialog("", process.id, &dialog)) << driver.LastError();
}

// A plain click must not leave a modal window open; the failure names what opened.
void PictavoSession::Click(int id) {
  HWND modal = nullptr;
  ASSERT_EQ(1, driver.Click(dialog, id, &modal)) << driver.LastError();
  ASSERT_EQ(modal, nullptr) << "control " << id << " opened " << uidriver::Describe(modal);
}

// Opens the chooser behind a button and cancels it for an empty path, otherwise chooses the folder
// or file according to the chooser's kind; returns any modal window still open afterwards, null
// when the choice closed cleanly.
HWND PictavoSession::Browse(int id, const std::string& path) {
  HWND chooser = nullptr;
  EXPECT_EQ(1, driver.ClickOpening(dialog, id, &chooser)) << driver.LastError();
  // The failed open was already recorded above.
  if (chooser == nullptr) return nullptr;
  if (path.empty()) {
    EXPECT_EQ(1, driver.CancelDialog(chooser)) << driver.LastError();
  } else if (uidriver::Driver::KindOf(chooser) == uidriver::DialogKind::FolderBrowser) {
    EXPECT_EQ(1, driver.ChooseFolder(chooser, path)) << driver.LastError();
  } else {
    EXPECT_EQ(1, driver.ChooseFile(chooser, path)) << driver.LastError();
  }
  HWND box = nullptr;
  EXPECT_EQ(1, driver.Settle(dialog, &box)) << driver.LastError();
  return box;
}

namespace {

struct ChooserSearch {
  DWORD process;
  HWND found;
};

// Stops the enumeration, by returning FALSE, at the first visible file dialog of the tool's
// process.
BOOL CALLBACK FindChooser(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<ChooserSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && IsWindowVisible(window) &&
      uidriver::Driver::KindOf(window) == uidriver::DialogKind::FileDialog) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND PictavoSession::WaitForChooser() {
  ChooserSearch search{process.id, nullptr};
  // found is reset on each poll, so a result from an earlier pass cannot end the wait.
  auto look = [&] {
    search.found = nullptr;
    EnumWindows(FindChooser, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  };
  EXPECT_EQ(1, driver.WaitFor(look, "an open or save dialog of the tool")) << driver.LastError();
  return search.found;
}

void PictavoSession::Settled() {
  HWND modal = nullptr;
  ASSERT_EQ(1, driver.Settle(dialog, &modal)) << driver.LastError();
  ASSERT_EQ(modal, nullptr) << "still open: " << uidriver::Describe(modal);
}

void PictavoSession::ExpectBox(const std::string& text, int button) {
  HWND box = nullptr;
  ASSERT_EQ(1, driver.Settle(dialog, &box)) << driver.LastError();
  ASSERT_NE(box, nullptr) << "no message box \"" << text << "\"";
  std::string shown;
  ASSERT_EQ(1, driver.ReadMessageBox(box, &shown)) << driver.LastError();
  EXPECT_EQ(shown, text);
  ASSERT_EQ(1, driver.AnswerMessageBox(box, button)) << driver.LastError();
}

// Clicks Save, checks and photographs the save-mode question, answers Yes or No, and returns the
// file chooser that follows, or null.
HWND PictavoSession::Save(bool yes) {
  HWND question = nullptr;
  EXPECT_EQ(1, driver.Click(dialog, IDB_SAVE, &question)) << driver.LastError();
  if (question == nullptr) return nullptr;
  std::string text;
  // The result is not checked; a failed read shows up in the text comparison below.
  driver.ReadMessageBox(question, &text);
  EXPECT_EQ(text, "Please select save mode\n(Yes= All), No(Select)");
  Picture("save-mode-question");
  EXPECT_EQ(1, driver.AnswerMessageBox(question, yes ? IDYES : IDNO)) << driver.LastError();
  HWND chooser = nullptr;
  EXPECT_EQ(1, driver.Settle(dialog, &chooser)) << driver.LastError();
  if (chooser != nullptr) Picture(yes ? "save-package-file" : "save-one-file");
  return chooser;
}

std::string PictavoSession::Text(int id) {
  std::string text;
  EXPECT_EQ(1, driver.Text(dialog, id, &text)) << driver.LastError();
  return text;
}

uidriver::ControlState PictavoSession::State(int id) {
  uidriver::ControlState state;
  EXPECT_EQ(1, driver.State(dialog, id, &state)) << driver.LastError();
  return state;
}

void PictavoSession::ExpectExit() {
  DWORD code = 0;
  ASSERT_EQ(1, driver.WaitForExit(process, &code)) << driver.LastError();
}

DWORD PictavoSession::RunCommandLine(const std::string& arguments) {
  uidriver::Process cli;
  // Starts at 99 so that a failed start or wait also returns a non-zero code besides the recorded
  // failure.
  DWORD code = 99;
  if (driver.Start(CommandLine(PICTAVO_CLI_EXE) + " " + arguments, work, &cli) != 1 ||
      driver.WaitForExit(cli, &code) != 1) {
    ADD_FAILURE() << driver.LastError();
  }
  // The command-line process is closed whether or not it ran to its end.
  driver.Close(&cli);
  return code;
}

void PictavoSession::Picture(const std::string& name, HWND window) {
  std::string why;
  // The picture is of the given window, or of the main dialog when none is given.
  EXPECT_EQ(1, SaveScreenshot(name, window != nullptr ? window : dialog, &why)) << name << ": " << why;
}

}  // namespace e2e
