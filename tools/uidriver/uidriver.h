// UI driver for end-to-end tests: starts a Win32 program and operates its dialogs from outside its process.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace uidriver {

// A program started by the driver. The handle belongs to the caller: release it with Driver::Close.
struct Process {
  HANDLE handle = nullptr;
  DWORD id = 0;
};

// States of one control as another process sees them.
struct ControlState {
  bool enabled = false;
  bool visible = false;
  int checked = -1;  // BST_UNCHECKED 0, BST_CHECKED 1, BST_INDETERMINATE 2; -1 when not a check box or radio button
};

// A progress bar ("msctls_progress32").
struct ProgressState {
  int position = 0;
  int low = 0;
  int high = 0;
  bool visible = false;
};

enum class Key { Enter, Escape, Tab };

// What an owned dialog turned out to be, told by its children.
enum class DialogKind {
  Any,            // any visible #32770
  MessageBox,     // has the message text static 0xFFFF
  FileDialog,     // open or save dialog: has the file name box cmb13 (0x47C)
  FolderBrowser,  // SHBrowseForFolder: has the folder tree 0x3741
};

// All routines return 1 on success and 0 on failure; after a failure LastError() says what went
// wrong, naming the control, window or condition concerned. Every wait ends after Timeout() ms.
// A driver lives on one thread, which it pumps while waiting (replies to its clicks arrive there).
class Driver {
 public:
  explicit Driver(DWORD timeoutMs = 10000);

  void SetTimeout(DWORD timeoutMs) { timeoutMs_ = timeoutMs; }
  DWORD Timeout() const { return timeoutMs_; }
  const std::string& LastError() const { return error_; }

  // --- processes
  // Starts commandLine (program path first, quoted if it has blanks) in workDir ("" keeps ours).
  int Start(const std::string& commandLine, const std::string& workDir, Process* out);
  // Waits for the process to end and hands back its exit code.
  int WaitForExit(const Process& process, DWORD* exitCode);
  // 1 while the process runs, 0 once it has ended.
  int IsRunning(const Process& process) const;
  // Ends the process if it still runs (test clean-up) and releases the handle.
  void Close(Process* process);

  // --- finding windows
  // An unowned visible dialog (#32770) with this caption ("" any) of this process (0 any).
  int WaitForDialog(const std::string& caption, DWORD processId, HWND* out);
  // A visible dialog of the given kind owned by owner (a message box, a chooser, an error box).
  int WaitForOwned(HWND owner, DialogKind kind, HWND* out);
  // Waits until the window is hidden or destroyed (EndDialog hides before it destroys).
  int WaitUntilClosed(HWND window);
  // The direct child of dialog with this control number.
  int Control(HWND dialog, int id, HWND* out);
  // Tells what kind of dialog a window is (Any when none of the others).
  static DialogKind KindOf(HWND dialog);

  // --- reading
  int Text(HWND dialog, int id, std::string* out);
  int Caption(HWND window, std::string* out);
  int State(HWND dialog, int id, ControlState* out);
  int Progress(HWND dialog, int id, ProgressState* out);
  // The control number of the control of dialog holding the keyboard focus.
  int FocusedControl(HWND dialog, int* id);

  // --- acting
  int SetText(HWND dialog, int id, const std::string& text);
  // Moves the focus the way the dialog manager does (WM_NEXTDLGCTL) and checks it arrived.
  int SetFocus(HWND dialog, int id);
  // Clicks a visible, enabled control of an enabled window and returns once its handler has run.
  // When the handler opens a modal dialog instead, *modal receives it (the click stays pending);
  // with modal null that counts as a failure. *modal is null when no modal window opened.
  int Click(HWND dialog, int id, HWND* modal = nullptr);
  // Clicks and requires a modal dialog owned by dialog to open; returns it.
  int ClickOpening(HWND dialog, int id, HWND* modal);
  // Waits until every click this driver sent into dialog's process has been handled, or a modal
  // dialog owned by dialog is showing (*modal gets it, or null).
  int Settle(HWND dialog, HWND* modal);
  // Posts the key (down and up) to the control of window that has the focus, as a keyboard would.
  // Returns once posted: wait for its effect with WaitFor or Settle.
  int PressKey(HWND window, Key key);
  // The close request of the caption bar's close box (WM_SYSCOMMAND SC_CLOSE).
  int RequestClose(HWND dialog, HWND* modal = nullptr);

  // --- message boxes
  int ReadMessageBox(HWND box, std::string* text);
  // Presses the box's button (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7) and waits until the box is gone.
  int AnswerMessageBox(HWND box, int buttonId);

  // --- choosers
  // Types a full path (backslashes) into an open or save dialog and confirms it. When the dialog
  // refuses the path with a box of its own, the box's text goes to *refusal (and LastError), the
  // box is answered and the dialog stays open. Succeeds only when the dialog has closed.
  int ChooseFile(HWND fileDialog, const std::string& path, std::string* refusal = nullptr);
  // Selects the folder in a folder browser, checks the tree selection, confirms with OK.
  int ChooseFolder(HWND browser, const std::string& path);
  // Presses IDCANCEL of a dialog (chooser, box) and waits until it is gone.
  int CancelDialog(HWND dialog);

  // --- waiting
  // Polls condition (pumping meanwhile) until it holds; on time-out the failure names `what`.
  int WaitFor(const std::function<bool()>& condition, const std::string& what);
  int WaitFor(const std::function<bool()>& condition, const std::string& what, DWORD timeoutMs);

 private:
  int Fail(const std::string& message);
  int Usable(HWND dialog, int id, const char* action, HWND* control);
  ULONG_PTR SendAsync(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
  int AwaitSent(ULONG_PTR ticket, HWND target, HWND owner, const std::string& what, HWND* modal);
  int Pump(DWORD maxWaitMs);
  int ReadText(HWND window, std::string* out, const std::string& what);

  DWORD timeoutMs_;
  std::string error_;
  std::map<ULONG_PTR, HWND> pending_;  // sent clicks whose reply has not come, by ticket: their target
};

// A readable name for a window in messages: its caption (or class) and control number.
std::string Describe(HWND window);

}  // namespace uidriver
