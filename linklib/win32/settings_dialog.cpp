// settings_dialog.cpp: the link settings dialog: shows the stored settings, checks the operator's entries
// and stores them on OK. It keeps nothing of its own, so it may open while a block write is under way.
#include <windows.h>

#include <string>

#include "link_settings.h"
#include "settings_dialog.h"
#include "settings_dialog_ids.h"

namespace qorva {
namespace {

// Handed to the dialog through the lParam of DialogBoxParamA and kept in DWLP_USER. file is the
// path that OK stores to. settings starts as the loaded values, and Take overwrites it only when
// every check passes.
struct DialogState {
  const char* file;
  LinkSettings settings;
};

// Asks for the module that holds this function's own address, so the dialog template comes from
// this module's resources. The unchanged-refcount flag means nothing has to be freed afterwards.
HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

// GetDlgItemTextA cuts the text to 259 characters. Only spaces are trimmed, at both ends, so "
// COM3 " becomes "COM3". An entry of nothing but spaces becomes empty, and Take treats that as
// missing.
std::string ItemText(HWND dialog, int id) {
  char text[260] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The fields of the other transport are only disabled and keep their text, which Take still reads
// and may keep.
void ShowTransport(HWND dialog, LinkKind kind) {
  CheckRadioButton(dialog, IDC_LINK_SERIAL, IDC_LINK_TCP, kind == LinkKind::kSerial ? IDC_LINK_SERIAL : IDC_LINK_TCP);
  const BOOL serial = kind == LinkKind::kSerial;
  EnableWindow(GetDlgItem(dialog, IDC_LINK_COM_PORT), serial);
  EnableWindow(GetDlgItem(dialog, IDC_LINK_BAUD_RATE), serial);
  EnableWindow(GetDlgItem(dialog, IDC_LINK_HOST), !serial);
  EnableWindow(GetDlgItem(dialog, IDC_LINK_TCP_PORT), !serial);
}

// The combo lists only offer choices. The edit text is then set to the stored values, so a stored
// port such as COM20, or a rate outside the list, still shows. Host is limited to 255 characters
// and the TCP port to 5, enough for 65535. Running this again would add the list entries twice, so
// it runs once, from WM_INITDIALOG.
void Fill(HWND dialog, const LinkSettings& s) {
  HWND ports = GetDlgItem(dialog, IDC_LINK_COM_PORT);
  for (int i = 1; i <= 16; ++i) {
    std::string name = "COM" + std::to_string(i);
    SendMessageA(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  HWND rates = GetDlgItem(dialog, IDC_LINK_BAUD_RATE);
  for (const char* rate : {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"}) {
    SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
  }
  SetDlgItemTextA(dialog, IDC_LINK_COM_PORT, s.comPort.c_str());
  SetDlgItemTextA(dialog, IDC_LINK_BAUD_RATE, std::to_string(s.baud).c_str());
  SetDlgItemTextA(dialog, IDC_LINK_HOST, s.host.c_str());
  SetDlgItemTextA(dialog, IDC_LINK_TCP_PORT, std::to_string(s.tcpPort).c_str());
  SendDlgItemMessageA(dialog, IDC_LINK_HOST, EM_LIMITTEXT, 255, 0);
  SendDlgItemMessageA(dialog, IDC_LINK_TCP_PORT, EM_LIMITTEXT, 5, 0);
  ShowTransport(dialog, s.kind);
}

// Takes the entries into s. The chosen transport's entries must be valid; the other one's keep their
// stored values when they are not.
bool Take(HWND dialog, LinkSettings& s, std::string& problem, int& badItem) {
  const bool serial = IsDlgButtonChecked(dialog, IDC_LINK_SERIAL) == BST_CHECKED;
  // The work is done on a copy, so a refused entry leaves the caller's settings exactly as they
  // were.
  LinkSettings next = s;
  next.kind = serial ? LinkKind::kSerial : LinkKind::kTcp;
  const std::string comPort = ItemText(dialog, IDC_LINK_COM_PORT);
  const std::string baud = ItemText(dialog, IDC_LINK_BAUD_RATE);
  const std::string host = ItemText(dialog, IDC_LINK_HOST);
  const std::string tcpPort = ItemText(dialog, IDC_LINK_TCP_PORT);
  const bool comOk = !comPort.empty();
  // Both transports' numbers are parsed even when only one is chosen, so valid entries for the
  // inactive transport are kept as well.
  const bool baudOk = ParseBaudRate(baud.c_str(), next.baud) == 1;
  const bool hostOk = !host.empty();
  const bool portOk = ParseTcpPort(tcpPort.c_str(), next.tcpPort) == 1;
  // A name is taken only when it is non-empty, so clearing the inactive transport's field keeps
  // its stored value.
  if (comOk) next.comPort = comPort;
  if (hostOk) next.host = host;
  // The checks run in a fixed order and the first failure is the only one reported. For example,
  // serial with an empty port and a bad baud rate reports only the port.
  if (serial && !comOk) {
    problem = "Enter the serial port, such as COM1.";
    badItem = IDC_LINK_COM_PORT;
  } else if (serial && !baudOk) {
    problem = "The baud rate must be a number from 110 to 4000000.";
    badItem = IDC_LINK_BAUD_RATE;
  } else if (!serial && !hostOk) {
    problem = "Enter the terminal's host name or address.";
    badItem = IDC_LINK_HOST;
  } else if (!serial && !portOk) {
    problem = "The TCP port must be a number from 1 to 65535.";
    badItem = IDC_LINK_TCP_PORT;
  } else {
    s = next;
    return true;
  }
  return false;
}

// state is null until WM_INITDIALOG stores it; only the WM_COMMAND branches dereference it.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Points at the local in ShowSettingsDialog, which lives as long as DialogBoxParamA runs,
      // and that is the dialog's whole life.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      Fill(dialog, reinterpret_cast<DialogState*>(lParam)->settings);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_LINK_SERIAL:
        case IDC_LINK_TCP:
          // Only clicks switch the fields; other notifications from the radio buttons are still
          // reported as handled.
          if (HIWORD(wParam) == BN_CLICKED) {
            ShowTransport(dialog, LOWORD(wParam) == IDC_LINK_SERIAL ? LinkKind::kSerial : LinkKind::kTcp);
          }
          return TRUE;
        case IDOK: {
          std::string problem;
          int badItem = 0;
          // On refusal the dialog stays open, shows the reason and moves focus to the bad control.
          // With lParam TRUE, WM_NEXTDLGCTL takes wParam as that control's handle.
          if (!Take(dialog, state->settings, problem, badItem)) {
            SetDlgItemTextA(dialog, IDC_LINK_MESSAGE, problem.c_str());
            SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, badItem)), TRUE);
            return TRUE;
          }
          // state->settings already holds the checked entries here, so after a failed store
          // another OK retries with them. The error number is taken at once, before later calls
          // can change it. If the system has no text for it, text stays empty.
          if (!StoreLinkSettings(state->file, state->settings)) {
            const DWORD error = GetLastError();
            char text[256] = "";
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
            SetDlgItemTextA(dialog, IDC_LINK_MESSAGE, (std::string("The settings could not be saved: ") + text).c_str());
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          // Nothing is stored on cancel. Escape and the close box also arrive as IDCANCEL.
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

// Modal: DialogBoxParamA runs its own message loop until EndDialog. This gives 1 once the settings
// are stored, 2 on cancel, and 0 for anything else, such as -1 when the dialog cannot be created.
// The owner is the calling thread's active window, which may be null.
long ShowSettingsDialog(const char* settingsFile) {
  DialogState state{settingsFile, LoadLinkSettings(settingsFile)};
  INT_PTR result = DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(IDD_LINK_SETTINGS), GetActiveWindow(), DialogProc,
                                   reinterpret_cast<LPARAM>(&state));
  if (result == IDOK) return 1;
  if (result == IDCANCEL) return 2;
  return 0;
}

}  // namespace qorva
