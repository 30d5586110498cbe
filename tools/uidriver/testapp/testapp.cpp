// uidriver-testapp: a small modal dialog whose commands show their effect, so the driver can be proven.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "testapp_ids.h"

namespace {

int g_count = 0;

void Status(HWND dialog, const std::string& text) { SetDlgItemTextA(dialog, IDC_STATUS, text.c_str()); }

// The open and save dialogs as the tool under test runs them: the 76-byte request, flags 0x8804,
// owner the focused window, the current directory as start folder.
void ChooseFile(HWND dialog, bool save) {
  const char* verb = save ? "save" : "open";
  char file[MAX_PATH] = "";
  char startDir[256] = "";
  GetCurrentDirectoryA(sizeof startDir, startDir);
  OPENFILENAMEA request{};
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  request.hwndOwner = GetFocus();
  request.lpstrFilter = "Data Files(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0";
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = startDir;
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
  const BOOL chosen = save ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request);
  Status(dialog, std::string(verb) + (chosen ? std::string(" ") + file : " cancelled"));
}

void ChooseFolder(HWND dialog) {
  char name[MAX_PATH] = "";
  BROWSEINFOA request{};
  request.hwndOwner = dialog;
  request.pszDisplayName = name;
  request.lpszTitle = "Pick a folder";
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&request);
  if (!chosen) {
    Status(dialog, "folder cancelled");
    return;
  }
  char path[MAX_PATH] = "";
  const BOOL ok = SHGetPathFromIDListA(chosen, path);
  CoTaskMemFree(chosen);
  Status(dialog, ok ? std::string("folder ") + path : "folder not a file-system folder");
}

void Step(HWND dialog) {
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
  SendMessageA(bar, PBM_SETPOS, SendMessageA(bar, PBM_GETPOS, 0, 0) + 25, 0);
  ShowWindow(bar, SW_SHOW);
}

void OnCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK: EndDialog(dialog, TESTAPP_EXIT_OK); break;
    case IDCANCEL: EndDialog(dialog, TESTAPP_EXIT_CANCEL); break;
    case IDC_COUNT: Status(dialog, "count " + std::to_string(++g_count)); break;
    case IDC_MESSAGE:
      MessageBoxA(dialog, "First line\nSecond line", "uidriver testapp", MB_OK | MB_ICONEXCLAMATION);
      Status(dialog, "message closed");
      break;
    case IDC_ASK:
      Status(dialog, MessageBoxA(dialog, "Go on?", "uidriver testapp", MB_YESNO | MB_ICONEXCLAMATION) == IDYES
                         ? "answer yes" : "answer no");
      break;
    case IDC_OPEN: ChooseFile(dialog, false); break;
    case IDC_SAVE: ChooseFile(dialog, true); break;
    case IDC_FOLDER: ChooseFolder(dialog); break;
    case IDC_STEP: Step(dialog); break;
    case IDC_DISABLED: Status(dialog, "disabled button pressed"); break;
    case IDC_HIDDEN: Status(dialog, "hidden button pressed"); break;
    default: break;
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char workDir[MAX_PATH] = "";
      GetCurrentDirectoryA(sizeof workDir, workDir);
      SetDlgItemTextA(dialog, IDC_WORKDIR, workDir);
      SetDlgItemTextA(dialog, IDC_NAME, "alpha");
      return TRUE;  // focus to the first tab stop, Count
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(dialog, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, TESTAPP_EXIT_CLOSE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_TESTAPP), nullptr, DialogProc, 0);
  return result == -1 ? TESTAPP_EXIT_FAILED : static_cast<int>(result);
}
