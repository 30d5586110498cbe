// wine_link_test.cpp: QorvaViaDev.dll under Wine: uploads to the native reference terminal over Winsock
// and over a COM port, progress as window messages, and the settings dialog, also opened in the middle
// of a block write. The wrapper run_wine_link_test.sh starts the terminal and names it in the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QorvaViaDev.h"
#include "settings_dialog_ids.h"
#include "upload_sequence.h"

namespace {

using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::Upload;

// An unset variable reads as "", so callers test with empty().
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The terminal writes into a Linux folder; Wine shows it on drive Z:.
std::string TerminalFile(const std::string& name) {
  std::string path = "Z:" + Env("PICTAVO_TERMINAL_OUT") + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The name holds the process id, and any old file is deleted, so each test starts with no stored
// settings.
std::string TempIni(const char* name) {
  char folder[MAX_PATH] = "";
  GetTempPathA(sizeof folder, folder);
  std::string path = std::string(folder) + "pictavo-link-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  DeleteFileA(path.c_str());
  return path;
}

// A missing file or key gives "". Values longer than 259 characters are cut short.
std::string Profile(const std::string& file, const char* section, const char* key) {
  char text[260] = "";
  GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
  return text;
}

// The port comes from the wrapper's environment; the TYPE section stands in for the tool's own
// settings beside the link section.
std::string TcpSettings(const char* name) {
  const std::string ini = TempIni(name);
  WritePrivateProfileStringA("TYPE", "ROOTPATH", "C:\\pictures", ini.c_str());
  WritePrivateProfileStringA("QorvaViaLink", "Transport", "TCP", ini.c_str());
  WritePrivateProfileStringA("QorvaViaLink", "Host", "127.0.0.1", ini.c_str());
  WritePrivateProfileStringA("QorvaViaLink", "TcpPort", Env("PICTAVO_TERMINAL_PORT").c_str(), ini.c_str());
  return ini;
}

// A window that records the progress messages it gets and, like the tool, drains its queue in the
// handler. It can open the settings dialog from inside the first message, as an operator could.
struct ProgressWindow {
  // seen keeps the wParam of each progress message in arrival order. settingsResult stays -1
  // unless the dialog is opened from Proc.
  HWND hwnd = nullptr;
  std::vector<WPARAM> seen;
  CQorvaViaDev* openSettingsFrom = nullptr;
  long settingsResult = -1;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // self is null for messages that arrive before the constructor stores this, such as those sent
    // during window creation; they go to DefWindowProcA.
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == QORVAVIA_PROGRESS_MESSAGE && self != nullptr) {
      self->seen.push_back(wParam);
      MSG msg;
      // Messages dispatched here may re-enter Proc, so further progress messages can be recorded
      // before this call returns.
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Checking for exactly one entry opens the dialog only once, from the first progress
      // message. Proc then stays here until the operator thread closes the dialog.
      if (self->openSettingsFrom != nullptr && self->seen.size() == 1) {
        self->settingsResult = self->openSettingsFrom->Qorva_ShowComPropertyDlgWindow(1, nullptr, nullptr, nullptr,
                                                                                       nullptr, nullptr, nullptr,
                                                                                       nullptr, nullptr);
      }
      return 1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  // RegisterClassA fails harmlessly for every ProgressWindow after the first, since the class
  // already exists. HWND_MESSAGE makes a message-only window that is never shown.
  ProgressWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PictavoLinkTestWindow";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "progress", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~ProgressWindow() { DestroyWindow(hwnd); }

  // Splits the messages into blocks (each starts at 0) and checks each rises from 0 to 100.
  void ExpectBlocks(std::size_t blocks) const {
    // Example: seen {0, 50, 100, 0, 100} splits into {0, 50, 100} and {0, 100}, which is 2 blocks.
    // A repeated value inside a block fails the strict rise.
    std::vector<std::vector<WPARAM>> split;
    for (WPARAM p : seen) {
      if (p == 0) split.emplace_back();
      ASSERT_FALSE(split.empty()) << "the first message of a block is not 0";
      split.back().push_back(p);
    }
    ASSERT_EQ(split.size(), blocks);
    for (const auto& b : split) {
      EXPECT_EQ(b.back(), 100u);
      for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LT(b[i - 1], b[i]);
    }
  }
};

// This is an EnumWindows callback; returning FALSE stops the enumeration once a visible standard
// dialog (#32770) of this process with the settings caption is found.
BOOL CALLBACK MatchSettingsDialog(HWND hwnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = "";
  char caption[128] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, caption, sizeof caption);
  if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" && std::string(caption) == LINK_SETTINGS_CAPTION &&
      IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Finds the settings dialog of this process, waiting up to timeoutMs.
HWND FindSettingsDialog(DWORD timeoutMs) {
  // The unsigned subtraction stays correct when GetTickCount wraps. The search polls every 20 ms
  // and returns null on timeout.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    HWND found = nullptr;
    EnumWindows(MatchSettingsDialog, reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    Sleep(20);
  }
  return nullptr;
}

std::string ItemText(HWND dialog, int id) {
  char text[260] = "";
  SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// SendMessageA from the operator thread blocks until the dialog's thread has handled the message,
// so each step is done before the next one starts.
void SetItem(HWND dialog, int id, const char* text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// BM_CLICK makes the button send its WM_COMMAND to the dialog, as a real click would.
void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// 1 byte needs one block, 524,289 needs 524,288 + 1, and 1,200,000 needs three. The seed is the
// length, so each case sends different bytes. Command 35 lands in user-image.bin.
TEST(TcpLink, UploadsArriveByteExactWithProgress) {
  ASSERT_FALSE(Env("PICTAVO_TERMINAL_PORT").empty()) << "run through run_wine_link_test.sh";
  const std::string ini = TcpSettings("tcp.ini");
  CQorvaViaDev device(ini.c_str());
  struct Case {
    std::size_t length;
    std::size_t blocks;
  } cases[] = {{1, 1}, {524289, 2}, {1200000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes");
    // A new window for each case makes seen start empty.
    ProgressWindow window;
    const auto payload = Pattern(c.length, static_cast<std::uint32_t>(c.length));
    const auto r = Upload(device, 35, payload, linktest::Timeouts(), window.hwnd);
    EXPECT_EQ(r.open, 1);
    EXPECT_EQ(r.writes, std::vector<long>(c.blocks, 1));
    EXPECT_EQ(r.blockCommands, std::vector<long>(c.blocks, 1));
    EXPECT_EQ(r.enable, 1);
    EXPECT_TRUE(ReadFileBytes(TerminalFile("user-image.bin")) == payload);
    window.ExpectBlocks(c.blocks);
  }
}

// Timeouts are aggregate-initialised in the order enableMs, blockCommandMs, writeMs. The checks
// expect 129/0 to succeed and the first write to return 0, with no block command, no 129/1 and no
// user-image.bin.
TEST(TcpLink, BrokenLinkFailsTheWriteAndKeepsTheContent) {
  const std::string ini = TcpSettings("broken.ini");
  CQorvaViaDev device(ini.c_str());
  const auto r = Upload(device, 35, Pattern(1200000, 1), {3000, 3000, 2000});
  EXPECT_EQ(r.disable, 1);
  EXPECT_EQ(r.writes, std::vector<long>{0});
  EXPECT_FALSE(r.enableSent);
  bool exists = true;
  // exists starts true, so a false here shows that ReadFileBytes set it.
  ReadFileBytes(TerminalFile("user-image.bin"), &exists);
  EXPECT_FALSE(exists);
}

// The operator opens the settings while a block is being written: the dialog works, the block arrives.
TEST(TcpLink, SettingsDialogDuringAWrite) {
  const std::string ini = TcpSettings("during.ini");
  CQorvaViaDev device(ini.c_str());
  ProgressWindow window;
  window.openSettingsFrom = &device;
  std::atomic<bool> driven{false};
  std::thread operatorThread([&] {
    // The dialog only appears once Upload, on the main thread, gets its first progress message, so
    // the operator thread has to wait for it.
    HWND dialog = FindSettingsDialog(10000);
    if (dialog == nullptr) return;
    Sleep(700);  // longer than the block takes on this line
    // The new port is checked in the file at the end, while the upload already under way still
    // finishes on its link.
    SetItem(dialog, IDC_LINK_TCP_PORT, "47999");
    Click(dialog, IDOK);
    driven = true;
  });
  const auto payload = Pattern(524288, 21);
  const auto r = Upload(device, 35, payload, {15000, 9000, 4000}, window.hwnd);
  // The join comes after Upload because the dialog opens only inside Upload. Joining first would
  // make the operator thread give up after 10 s and leave driven false.
  operatorThread.join();
  EXPECT_TRUE(driven) << "the settings dialog did not appear";
  EXPECT_EQ(window.settingsResult, 1);
  EXPECT_EQ(r.writes, std::vector<long>{1});
  EXPECT_EQ(r.enable, 1);
  EXPECT_TRUE(ReadFileBytes(TerminalFile("user-image.bin")) == payload);
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "TcpPort"), "47999");
  window.ExpectBlocks(1);
}

// 600,000 bytes make two blocks: 524,288 and 75,712. The second upload uses command 33 and no
// window, and its 154,624 bytes fit in one block written to start-image.bin.
TEST(SerialLink, UploadThroughAComPort) {
  const std::string com = Env("PICTAVO_COM_PORT");
  ASSERT_FALSE(com.empty()) << "run through run_wine_link_test.sh --serial";
  const std::string ini = TempIni("serial.ini");
  WritePrivateProfileStringA("QorvaViaLink", "Transport", "SERIAL", ini.c_str());
  WritePrivateProfileStringA("QorvaViaLink", "ComPort", com.c_str(), ini.c_str());
  WritePrivateProfileStringA("QorvaViaLink", "BaudRate", "115200", ini.c_str());
  CQorvaViaDev device(ini.c_str());
  ProgressWindow window;
  const auto payload = Pattern(600000, 31);
  const auto r = Upload(device, 35, payload, linktest::Timeouts(), window.hwnd);
  EXPECT_EQ(r.open, 1);
  EXPECT_EQ(r.writes, (std::vector<long>{1, 1}));
  EXPECT_EQ(r.blockCommands, (std::vector<long>{1, 1}));
  EXPECT_EQ(r.enable, 1);
  EXPECT_TRUE(ReadFileBytes(TerminalFile("user-image.bin")) == payload);
  window.ExpectBlocks(2);
  // A second payload on a new link over the same port.
  std::vector<std::uint8_t> start(154624, 0xFF);
  EXPECT_EQ(Upload(device, 33, start).enable, 1);
  EXPECT_TRUE(ReadFileBytes(TerminalFile("start-image.bin")) == start);
}

TEST(SettingsDialog, StoresTheChoiceOnOkInItsOwnSection) {
  const std::string ini = TempIni("dialog.ini");
  WritePrivateProfileStringA("TYPE", "ROOTPATH", "C:\\pictures", ini.c_str());
  CQorvaViaDev device(ini.c_str());
  std::string shown[4];
  std::string complaint;
  std::thread operatorThread([&] {
    HWND dialog = FindSettingsDialog(10000);
    if (dialog == nullptr) return;
    // What it shows with nothing stored: the local terminal over TCP.
    shown[0] = IsDlgButtonChecked(dialog, IDC_LINK_TCP) == BST_CHECKED ? "TCP" : "SERIAL";
    shown[1] = ItemText(dialog, IDC_LINK_HOST);
    shown[2] = ItemText(dialog, IDC_LINK_TCP_PORT);
    shown[3] = IsWindowEnabled(GetDlgItem(dialog, IDC_LINK_COM_PORT)) ? "enabled" : "disabled";
    Click(dialog, IDC_LINK_SERIAL);
    SetItem(dialog, IDC_LINK_COM_PORT, "COM7");
    SetItem(dialog, IDC_LINK_BAUD_RATE, "fast");
    Click(dialog, IDOK);  // refused: the dialog stays and says why
    complaint = ItemText(dialog, IDC_LINK_MESSAGE);
    SetItem(dialog, IDC_LINK_BAUD_RATE, "921600");
    Click(dialog, IDOK);
  });
  // Mode 1 shows the dialog and returns only when it closes: 1 after OK here, and 2 after Cancel
  // in the next test, the same values as IDOK and IDCANCEL.
  const long result =
      device.Qorva_ShowComPropertyDlgWindow(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  operatorThread.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown[0], "TCP");
  EXPECT_EQ(shown[1], "127.0.0.1");
  EXPECT_EQ(shown[2], "47110");
  EXPECT_EQ(shown[3], "disabled");
  EXPECT_NE(complaint.find("baud rate"), std::string::npos) << complaint;
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "Transport"), "SERIAL");
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "ComPort"), "COM7");
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "BaudRate"), "921600");
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "TcpPort"), "47110");
  EXPECT_EQ(Profile(ini, "TYPE", "ROOTPATH"), "C:\\pictures");
}

// The dialog shows the stored port 5000. The edit to 6000 is dropped on Cancel, and no Transport
// key is ever written.
TEST(SettingsDialog, CancelStoresNothing) {
  const std::string ini = TempIni("cancel.ini");
  WritePrivateProfileStringA("QorvaViaLink", "TcpPort", "5000", ini.c_str());
  CQorvaViaDev device(ini.c_str());
  std::string port;
  std::thread operatorThread([&] {
    HWND dialog = FindSettingsDialog(10000);
    if (dialog == nullptr) return;
    port = ItemText(dialog, IDC_LINK_TCP_PORT);
    SetItem(dialog, IDC_LINK_TCP_PORT, "6000");
    Click(dialog, IDCANCEL);
  });
  const long result =
      device.Qorva_ShowComPropertyDlgWindow(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  operatorThread.join();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(port, "5000");
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "TcpPort"), "5000");
  EXPECT_EQ(Profile(ini, "QorvaViaLink", "Transport"), "");
}

}  // namespace
