// Finding dialogs and controls, and reading their texts and states from outside the program.

#include <vector>

#include "driver_internal.h"
#include <commctrl.h>  // after windows.h
#include "uidriver.h"

namespace uidriver {
namespace {

struct DialogSearch {
  const std::string* caption;
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) || !detail::IsDialogWindow(window)) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (search->processId && processId != search->processId) return TRUE;
  if (!search->caption->empty()) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);  // a top-level caption reads fine from outside
    if (*search->caption != text) return TRUE;
  }
  search->found = window;
  return FALSE;
}

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::MessageBox: return "message box";
    case DialogKind::FileDialog: return "file dialog";
    case DialogKind::FolderBrowser: return "folder browser";
    default: return "dialog";
  }
}

bool IsCheckable(HWND control) {
  if (detail::ClassOf(control) != "Button") return false;
  switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

}  // namespace

int Driver::WaitForDialog(const std::string& caption, DWORD processId, HWND* out) {
  DialogSearch search{&caption, processId, nullptr};
  std::string what = "a dialog";
  if (!caption.empty()) what += " \"" + caption + "\"";
  if (processId) what += " of process " + std::to_string(processId);
  if (!WaitFor([&]() { EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search)); return search.found != nullptr; },
               what)) {
    return 0;
  }
  *out = search.found;
  return 1;
}

int Driver::WaitForOwned(HWND owner, DialogKind kind, HWND* out) {
  HWND found = nullptr;
  if (!WaitFor([&]() { return (found = detail::FindOwnedDialog(owner, kind)) != nullptr; },
               std::string("a ") + KindName(kind) + " owned by " + Describe(owner))) {
    return 0;
  }
  *out = found;
  return 1;
}

int Driver::WaitUntilClosed(HWND window) {
  const std::string name = Describe(window);
  return WaitFor([&]() { return !IsWindow(window) || !IsWindowVisible(window); }, name + " to close");
}

DialogKind Driver::KindOf(HWND dialog) {
  if (GetDlgItem(dialog, detail::kFileNameBoxId)) return DialogKind::FileDialog;
  if (detail::FindChild(dialog, WC_TREEVIEWA, detail::kFolderTreeId)) return DialogKind::FolderBrowser;
  if (detail::FindChild(dialog, "Static", detail::kMessageTextId)) return DialogKind::MessageBox;
  return DialogKind::Any;
}

int Driver::Control(HWND dialog, int id, HWND* out) {
  if (!IsWindow(dialog)) return Fail("no such window " + detail::Hex(reinterpret_cast<ULONG_PTR>(dialog)));
  *out = GetDlgItem(dialog, id);
  if (!*out) return Fail(Describe(dialog) + " has no control " + std::to_string(id));
  return 1;
}

int Driver::ReadText(HWND window, std::string* out, const std::string& what) {
  // WM_GETTEXT through the message (GetWindowText from outside gives '' for edit fields).
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, timeoutMs_, &length)) {
    return Fail("no answer reading the text of " + what);
  }
  std::vector<char> text(length + 1, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, timeoutMs_, &copied)) {
    return Fail("no answer reading the text of " + what);
  }
  out->assign(text.data(), copied < text.size() ? copied : text.size() - 1);
  return 1;
}

int Driver::Text(HWND dialog, int id, std::string* out) {
  HWND control = nullptr;
  if (!Control(dialog, id, &control)) return 0;
  return ReadText(control, out, Describe(control));
}

int Driver::Caption(HWND window, std::string* out) {
  if (!IsWindow(window)) return Fail("no such window " + detail::Hex(reinterpret_cast<ULONG_PTR>(window)));
  return ReadText(window, out, Describe(window));
}

int Driver::State(HWND dialog, int id, ControlState* out) {
  HWND control = nullptr;
  if (!Control(dialog, id, &control)) return 0;
  out->enabled = IsWindowEnabled(control) != FALSE;
  out->visible = IsWindowVisible(control) != FALSE;
  out->checked = -1;
  if (IsCheckable(control)) {
    DWORD_PTR check = 0;
    if (!SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, timeoutMs_, &check)) {
      return Fail("no answer reading the check mark of " + Describe(control));
    }
    out->checked = static_cast<int>(check);
  }
  return 1;
}

int Driver::Progress(HWND dialog, int id, ProgressState* out) {
  HWND control = nullptr;
  if (!Control(dialog, id, &control)) return 0;
  if (detail::ClassOf(control) != PROGRESS_CLASSA) return Fail(Describe(control) + " is not a progress bar");
  DWORD_PTR position = 0, low = 0, high = 0;
  if (!SendMessageTimeoutA(control, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, timeoutMs_, &position) ||
      !SendMessageTimeoutA(control, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, timeoutMs_, &low) ||
      !SendMessageTimeoutA(control, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, timeoutMs_, &high)) {
    return Fail("no answer reading " + Describe(control));
  }
  out->position = static_cast<int>(position);
  out->low = static_cast<int>(low);
  out->high = static_cast<int>(high);
  out->visible = IsWindowVisible(control) != FALSE;
  return 1;
}

int Driver::FocusedControl(HWND dialog, int* id) {
  if (!IsWindow(dialog)) return Fail("no such window " + detail::Hex(reinterpret_cast<ULONG_PTR>(dialog)));
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) {
    return Fail("cannot read the focus of the thread of " + Describe(dialog));
  }
  HWND focus = info.hwndFocus;
  if (!focus) return Fail("no window of the thread of " + Describe(dialog) + " has the focus");
  if (focus == dialog) return Fail("the focus is on " + Describe(dialog) + " itself, on none of its controls");
  if (!IsChild(dialog, focus)) return Fail("the focus is not in " + Describe(dialog) + " but on " + Describe(focus));
  while (GetParent(focus) != dialog) focus = GetParent(focus);  // the inner edit of a combo box
  *id = GetDlgCtrlID(focus);
  return 1;
}

int Driver::SetText(HWND dialog, int id, const std::string& text) {
  HWND control = nullptr;
  if (!Control(dialog, id, &control)) return 0;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                           timeoutMs_, &result) || !result) {
    return Fail("cannot set the text of " + Describe(control));
  }
  return 1;
}

}  // namespace uidriver
