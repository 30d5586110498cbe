// win32_window.h: the Window operations over a real Win32 dialog.
#pragma once
#include <windows.h>

#include "platform/window.h"

namespace pictavo {

// Wraps one dialog's HWND without owning it: nothing here destroys the window. The handle is null
// until set_hwnd, which DialogProc calls on WM_INITDIALOG before attaching the dialog, so the
// overrides act on the real window from then on.
class Win32Window : public Window {
 public:
  explicit Win32Window(HWND hwnd = nullptr) : hwnd_(hwnd) {}
  void set_hwnd(HWND hwnd) { hwnd_ = hwnd; }
  HWND hwnd() const { return hwnd_; }

  void SetItemText(int id, const char* text) override;
  void EnableItem(int id, bool on) override;
  void ShowItem(int id, bool on) override;
  void SetItemCheck(int id, bool on) override;
  bool GetItemCheck(int id) override;
  void SetProgressRange(int id, int low, int high) override;
  void SetProgressPosition(int id, int position) override;
  int GetProgressPosition(int id) override;
  void GetProgressRange(int id, int* low, int* high) override;
  void SetCaption(const char* text) override;
  void SetIcon(IconHandle icon) override;
  bool PaintMinimizedIcon(IconHandle icon) override;
  void ShowMessage(const char* text) override;
  bool AskYesNo(const char* text) override;
  void PumpMessages() override;
  void EndDialog(int result) override;
  // Hands the HWND out as an opaque pointer; the terminal library adapter casts it back to HWND
  // for its progress window.
  WindowHandle Handle() override { return hwnd_; }
  int ChooseOpenFile(char* path, const char* filter) override;
  int ChooseSaveFile(char* path, const char* filter) override;
  int ChooseFolder(const char* title, char* path) override;
  int LoadText(int id, char* buffer, int capacity) override;

 private:
  HWND hwnd_;
};

// The program file's name without folder and extension: the caption of message boxes.
const char* ApplicationName();

}  // namespace pictavo
