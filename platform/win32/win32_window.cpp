// win32_window.cpp: controls, message boxes, caption, progress bar and queue draining on Win32.
#include "platform/win32/win32_window.h"

#include <commctrl.h>

#include <cstring>

namespace pictavo {

// Computes the name once and keeps it in a static buffer. An empty buffer means not yet computed,
// so a path whose base name comes out empty is looked up again on every call. A program at
// \tools\viewer.exe gives viewer.
const char* ApplicationName() {
  static char name[MAX_PATH] = {};
  if (name[0] == '\0') {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* base = path;
    for (const char* p = path; *p; ++p) {
      // Backslash, slash and colon all count as separators and the last one wins, so a
      // drive-relative C:viewer.exe still yields the bare name.
      if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    }
    lstrcpynA(name, base, MAX_PATH);
    // strrchr finds the last dot, so only the final extension goes: viewer.v2.exe becomes
    // viewer.v2.
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr) *dot = '\0';
  }
  return name;
}

void Win32Window::SetItemText(int id, const char* text) { SetDlgItemTextA(hwnd_, id, text); }
void Win32Window::EnableItem(int id, bool on) { EnableWindow(GetDlgItem(hwnd_, id), on ? TRUE : FALSE); }
void Win32Window::ShowItem(int id, bool on) { ShowWindow(GetDlgItem(hwnd_, id), on ? SW_SHOW : SW_HIDE); }
void Win32Window::SetItemCheck(int id, bool on) { CheckDlgButton(hwnd_, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Only BST_CHECKED gives true; an indeterminate three-state box reads as unchecked.
bool Win32Window::GetItemCheck(int id) { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void Win32Window::SetProgressRange(int id, int low, int high) {
  // MAKELPARAM packs each bound into 16 bits, so low and high must lie within 0..65535; the upload
  // uses 0..100.
  SendDlgItemMessageA(hwnd_, id, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void Win32Window::SetProgressPosition(int id, int position) {
  SendDlgItemMessageA(hwnd_, id, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int Win32Window::GetProgressPosition(int id) {
  return static_cast<int>(SendDlgItemMessageA(hwnd_, id, PBM_GETPOS, 0, 0));
}

void Win32Window::GetProgressRange(int id, int* low, int* high) {
  PBRANGE range = {};
  // Both limits are read from the PBRANGE the control fills; the TRUE in wParam only picks which
  // limit is the return value, which is ignored.
  SendDlgItemMessageA(hwnd_, id, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  *low = range.iLow;
  *high = range.iHigh;
}

void Win32Window::SetCaption(const char* text) { SetWindowTextA(hwnd_, text); }

void Win32Window::SetIcon(IconHandle icon) {
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

bool Win32Window::PaintMinimizedIcon(IconHandle icon) {
  if (!IsIconic(hwnd_)) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  SendMessageA(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(hwnd_, &client);
  // Adding 1 before halving rounds an odd margin up: a 37-pixel client and a 32-pixel icon give x
  // = (37 - 32 + 1) / 2 = 3.
  int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, static_cast<HICON>(icon));
  EndPaint(hwnd_, &paint);
  return true;
}

void Win32Window::ShowMessage(const char* text) {
  MessageBoxA(hwnd_, text, ApplicationName(), MB_OK | MB_ICONEXCLAMATION);
}

bool Win32Window::AskYesNo(const char* text) {
  return MessageBoxA(hwnd_, text, ApplicationName(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void Win32Window::PumpMessages() {
  MSG message;
  // With PM_REMOVE the loop ends as soon as the queue is empty instead of waiting; the null window
  // takes messages for every window of the thread.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Ends the modal loop that DoModal started; result becomes the value DoModal returns.
void Win32Window::EndDialog(int result) { ::EndDialog(hwnd_, result); }

int Win32Window::LoadText(int id, char* buffer, int capacity) {
  if (capacity <= 0) return 0;
  // Cleared first so a missing string also leaves an empty text; a non-positive capacity returns
  // before the buffer is touched.
  buffer[0] = '\0';
  return LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, capacity);
}

}  // namespace pictavo
