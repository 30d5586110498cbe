// window.h: what a dialog's behaviour asks of the window it runs in (Win32 or headless).
#pragma once
#include <cstdint>

namespace pictavo {

using WindowHandle = void*;  // the platform's window handle, opaque to the behaviour
using IconHandle = void*;

class Window {
 public:
  virtual ~Window() = default;

  // Controls, by number.
  virtual void SetItemText(int id, const char* text) = 0;
  virtual void EnableItem(int id, bool on) = 0;
  virtual void ShowItem(int id, bool on) = 0;
  virtual void SetItemCheck(int id, bool on) = 0;
  virtual bool GetItemCheck(int id) = 0;

  // The progress bar control.
  virtual void SetProgressRange(int id, int low, int high) = 0;
  virtual void SetProgressPosition(int id, int position) = 0;
  virtual int GetProgressPosition(int id) = 0;
  virtual void GetProgressRange(int id, int* low, int* high) = 0;

  // The window itself.
  virtual void SetCaption(const char* text) = 0;
  virtual void SetIcon(IconHandle icon) = 0;  // big and small
  // While minimised, erases the icon's background and draws icon centred; false when not minimised.
  virtual bool PaintMinimizedIcon(IconHandle icon) = 0;
  virtual void ShowMessage(const char* text) = 0;  // warning icon, OK; caption the program's name
  virtual bool AskYesNo(const char* text) = 0;     // warning icon, Yes and No; true for Yes
  virtual void PumpMessages() = 0;                 // drains the queue, never waits
  virtual void EndDialog(int result) = 0;
  virtual WindowHandle Handle() = 0;

  // Choosers: 1 with the chosen full path in path (260 characters), 0 when cancelled.
  // path may be null for the file choosers (the dialog then starts with no name).
  virtual int ChooseOpenFile(char* path, const char* filter) = 0;
  virtual int ChooseSaveFile(char* path, const char* filter) = 0;
  virtual int ChooseFolder(const char* title, char* path) = 0;

  // Loads string number id of the program's string table; gives its length (0 when missing).
  virtual int LoadText(int id, char* buffer, int capacity) = 0;
};

}  // namespace pictavo
