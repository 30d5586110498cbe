// modal_dialog.cpp: runs a DialogBase as a Win32 modal dialog and routes its messages.
#include <windows.h>

#include "platform/dialog_base.h"
#include "platform/win32/win32_window.h"

namespace pictavo {

namespace {

struct ModalRun {
  DialogBase* dialog;
  Win32Window window;
};

void CenterOnScreen(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ModalRun* run;
  if (message == WM_INITDIALOG) {
    run = reinterpret_cast<ModalRun*>(lParam);
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    run->window.set_hwnd(hwnd);
    run->dialog->Attach(&run->window);
  } else {
    run = reinterpret_cast<ModalRun*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  }
  if (run == nullptr) return FALSE;
  DialogBase* dialog = run->dialog;

  // The dialog's own window procedure sees every message before anything else.
  std::intptr_t result = 0;
  if (dialog->WindowProc(message, wParam, lParam, &result)) {
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
  }

  switch (message) {
    case WM_INITDIALOG: {
      bool focusFirst = dialog->OnInitDialog();
      CenterOnScreen(hwnd);
      if (!focusFirst) return FALSE;
      // Give the first tab stop the focus the dialog manager's way, so a push button that gets it is
      // also the default button and Enter presses it (Wine's start focus does not do that). The focus
      // is then set, which the system is told by returning FALSE.
      HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
      if (first == nullptr) return TRUE;
      SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
      return FALSE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) {
        dialog->OnOK();
        return TRUE;
      }
      if (id == IDCANCEL) {
        dialog->OnCancel();
        return TRUE;
      }
      return dialog->OnCommand(id, code) ? TRUE : FALSE;
    }
    case WM_CLOSE:
      dialog->OnClose();
      return TRUE;
    case WM_PAINT:
      return dialog->OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(dialog->OnQueryDragIcon());
    default:
      return FALSE;
  }
}

}  // namespace

int DialogBase::DoModal() {
  ModalRun run{this, Win32Window()};
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId()), nullptr, DialogProc,
                                   reinterpret_cast<LPARAM>(&run));
  Attach(nullptr);
  return static_cast<int>(result);
}

}  // namespace pictavo
