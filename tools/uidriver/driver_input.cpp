// Acting on a dialog: clicks, focus, keys and the close request.
#include "driver_internal.h"
#include "uidriver.h"

namespace uidriver {

// A person can operate only a visible, enabled control of an enabled window; Wine runs BM_CLICK on
// a disabled button all the same, so the driver checks first.
int Driver::Usable(HWND dialog, int id, const char* action, HWND* control) {
  // The control must be visible and enabled, and its top-level window enabled too, because a
  // disabled top-level window means a modal window is blocking it.
  if (!Control(dialog, id, control)) return 0;
  const std::string name = Describe(*control);
  if (!IsWindowVisible(*control)) return Fail(std::string("cannot ") + action + " " + name + ": it is hidden");
  if (!IsWindowEnabled(*control)) return Fail(std::string("cannot ") + action + " " + name + ": it is disabled");
  HWND top = GetAncestor(*control, GA_ROOT);
  if (!IsWindowEnabled(top)) {
    // The error names the modal window holding the top-level window disabled, if one owned by it
    // can be found.
    HWND modal = detail::FindOwnedDialog(top, DialogKind::Any);
    return Fail(std::string("cannot ") + action + " " + name + ": its window is disabled" +
                (modal ? " while " + Describe(modal) + " is open" : ""));
  }
  return 1;
}

int Driver::Click(HWND dialog, int id, HWND* modal) {
  HWND control = nullptr;
  if (!Usable(dialog, id, "click", &control)) return 0;
  const std::string name = Describe(control);
  const ULONG_PTR ticket = SendAsync(control, BM_CLICK, 0, 0);
  if (!ticket) return Fail("cannot send the click to " + name);
  HWND opened = nullptr;
  if (!AwaitSent(ticket, control, GetAncestor(control, GA_ROOT), "the click on " + name, &opened)) return 0;
  // A caller that passes modal accepts a window opening; without it, any window the click opens is
  // a failure.
  if (modal) {
    *modal = opened;
  } else if (opened) {
    return Fail("the click on " + name + " opened " + Describe(opened) + " (not expected)");
  }
  return 1;
}

int Driver::ClickOpening(HWND dialog, int id, HWND* modal) {
  if (!Click(dialog, id, modal)) return 0;
  // This requires a modal window; a click that is only handled is a failure here.
  if (!*modal) {
    return Fail("the click on control " + std::to_string(id) + " of " + Describe(dialog) +
                " was handled without opening a modal window");
  }
  return 1;
}

int Driver::SetFocus(HWND dialog, int id) {
  HWND control = nullptr;
  if (!Usable(dialog, id, "focus", &control)) return 0;
  DWORD_PTR ignored = 0;
  // With lParam TRUE, WM_NEXTDLGCTL takes wParam as the control's handle instead of moving to the
  // next or previous control.
  if (!SendMessageTimeoutA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE, SMTO_ABORTIFHUNG,
                           timeoutMs_, &ignored)) {
    return Fail("no answer moving the focus to " + Describe(control));
  }
  int focused = 0;
  if (!FocusedControl(dialog, &focused)) return 0;
  // The focus is read back, because the dialog may move it elsewhere or refuse it.
  if (focused != id) {
    return Fail("the focus went to control " + std::to_string(focused) + ", not to " + Describe(control));
  }
  return 1;
}

int Driver::PressKey(HWND window, Key key) {
  if (!IsWindow(window)) return Fail("no such window " + detail::Hex(reinterpret_cast<ULONG_PTR>(window)));
  UINT virtualKey = VK_RETURN;
  // The defaults are the Enter key's virtual key and scan code; Escape and Tab replace them below.
  UINT scanCode = 0x1C;
  const char* name = "Enter";
  if (key == Key::Escape) {
    virtualKey = VK_ESCAPE;
    scanCode = 0x01;
    name = "Escape";
  } else if (key == Key::Tab) {
    virtualKey = VK_TAB;
    scanCode = 0x0F;
    name = "Tab";
  }
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // The focus is read from the GUI thread of the window's own process, not from this thread.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
    return Fail(std::string("cannot read the focus for the key ") + name);
  }
  // Keys go where the focus is; with no focus the dialog itself takes them, as the dialog manager does.
  HWND target = info.hwndFocus ? info.hwndFocus : window;
  // A focus outside this window means the keys would go to another window, so they are not sent.
  if (target != window && !IsChild(window, target)) {
    return Fail(std::string("cannot press ") + name + " in " + Describe(window) + ": the focus is on " + Describe(target));
  }
  if (!IsWindowEnabled(window)) return Fail(std::string("cannot press ") + name + ": " + Describe(window) + " is disabled");
  // Posted, not sent: only a posted key passes through the program's IsDialogMessage.
  const LPARAM down = 1 | (static_cast<LPARAM>(scanCode) << 16);
  // Setting bits 30 and 31 marks the key as previously down and now released; for Enter, up
  // becomes 0xC01C0001.
  const LPARAM up = static_cast<LPARAM>(static_cast<ULONG_PTR>(down) | 0xC0000000u);  // previous state, released
  if (!PostMessageA(target, WM_KEYDOWN, virtualKey, down) || !PostMessageA(target, WM_KEYUP, virtualKey, up)) {
    return Fail(std::string("cannot post the key ") + name + " to " + Describe(target));
  }
  return 1;
}

int Driver::RequestClose(HWND dialog, HWND* modal) {
  if (!IsWindow(dialog)) return Fail("no such window " + detail::Hex(reinterpret_cast<ULONG_PTR>(dialog)));
  const std::string name = Describe(dialog);
  if (!IsWindowVisible(dialog)) return Fail("cannot close " + name + ": it is hidden");
  if (!IsWindowEnabled(dialog)) return Fail("cannot close " + name + ": it is disabled (a modal window is open)");
  // This sends SC_CLOSE, the command the title bar's close button sends, so the program handles it
  // as it would a person closing the window.
  const ULONG_PTR ticket = SendAsync(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (!ticket) return Fail("cannot send the close request to " + name);
  HWND opened = nullptr;
  // The dialog is its own owner for the wait, so a confirmation box it opens while closing ends
  // the wait.
  if (!AwaitSent(ticket, dialog, dialog, "the close request to " + name, &opened)) return 0;
  if (modal) {
    *modal = opened;
  } else if (opened) {
    return Fail("the close request to " + name + " opened " + Describe(opened) + " (not expected)");
  }
  return 1;
}

}  // namespace uidriver
