// Message boxes, the open and save dialogs and the folder browser, operated from outside.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "driver_internal.h"
#include <commctrl.h>  // after windows.h
#include "uidriver.h"

namespace uidriver {
namespace {

// The folder browser's "select this path" message (shlobj.h's BFFM_SETSELECTIONA).
constexpr UINT kSetSelectionA = WM_USER + 102;

std::string Lower(std::string text) {
  // Each char is passed to tolower as unsigned char, because a negative char value is not a valid
  // argument to it.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Both texts are compared in lower case, so "Users" matches "users".
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }
// The search is case-insensitive; an empty part is found in any text.
bool ContainsText(const std::string& text, const std::string& part) { return Lower(text).find(Lower(part)) != std::string::npos; }

// A block of memory inside another process, freed when it goes out of scope.
class RemoteBlock {
 public:
  RemoteBlock(HWND window, SIZE_T size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Only the access needed to allocate, read and write memory is asked for; if the process
    // cannot be opened, address_ stays null and ok() reports false.
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    // VirtualFreeEx with MEM_RELEASE takes size 0 and frees the whole allocation.
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool ok() const { return address_ != nullptr; }
  // The pointer is an address in the other process and is only valid for passing to that process
  // or to Read and Write.
  char* at(SIZE_T offset) const { return static_cast<char*>(address_) + offset; }
  bool Write(SIZE_T offset, const void* data, SIZE_T size) const {
    SIZE_T done = 0;
    // A partial copy counts as a failure, just as a refused one does.
    return WriteProcessMemory(process_, at(offset), data, size, &done) && done == size;
  }
  bool Read(SIZE_T offset, void* data, SIZE_T size) const {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, at(offset), data, size, &done) && done == size;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

}  // namespace

int Driver::ReadMessageBox(HWND box, std::string* text) {
  HWND message = detail::FindChild(box, "Static", detail::kMessageTextId);
  // The message text control identifies a message box; without it the window is refused before any
  // text is read.
  if (!message) return Fail(Describe(box) + " is not a message box (no message text)");
  return ReadText(message, text, "the message of " + Describe(box));
}

int Driver::AnswerMessageBox(HWND box, int buttonId) {
  if (!detail::FindChild(box, "Button", buttonId)) {
    return Fail(Describe(box) + " has no button " + std::to_string(buttonId));
  }
  HWND next = nullptr;
  // next is required by Click but ignored here, since answering a box should close it.
  if (!Click(box, buttonId, &next)) return 0;
  return WaitUntilClosed(box);
}

int Driver::CancelDialog(HWND dialog) {
  if (!detail::FindChild(dialog, "Button", IDCANCEL)) return Fail(Describe(dialog) + " has no Cancel button");
  HWND next = nullptr;
  if (!Click(dialog, IDCANCEL, &next)) return 0;
  // Cancel must close the dialog without opening another window; any window it opens is reported
  // as a failure.
  if (next) return Fail("cancelling " + Describe(dialog) + " opened " + Describe(next));
  return WaitUntilClosed(dialog);
}

int Driver::ChooseFile(HWND fileDialog, const std::string& path, std::string* refusal) {
  if (refusal) refusal->clear();
  if (!IsWindow(fileDialog) || KindOf(fileDialog) != DialogKind::FileDialog) {
    return Fail(Describe(fileDialog) + " is not an open or save dialog");
  }
  // The file name box is a ComboBoxEx (cmb13); the toolbar also has a control 1: take the Button.
  if (!SetText(fileDialog, detail::kFileNameBoxId, path)) return 0;
  HWND ok = detail::FindChild(fileDialog, "Button", IDOK);
  if (!ok) return Fail(Describe(fileDialog) + " has no OK button");
  if (!IsWindowEnabled(ok) || !IsWindowEnabled(fileDialog)) return Fail("the OK button of " + Describe(fileDialog) + " is not usable");
  // OK is sent asynchronously, because a refused name makes the dialog run a modal message box
  // inside the click handler, and a plain send would not return until that box closed.
  const ULONG_PTR ticket = SendAsync(ok, BM_CLICK, 0, 0);
  if (!ticket) return Fail("cannot send the click to the OK button of " + Describe(fileDialog));
  HWND errorBox = nullptr;
  if (!AwaitSent(ticket, ok, fileDialog, "OK of the file dialog with " + path, &errorBox)) return 0;
  // A message box owned by the dialog means the name was refused: its text is read, the box is
  // dismissed, and the text goes to the caller through refusal.
  if (errorBox) {
    std::string text;
    if (!ReadMessageBox(errorBox, &text)) return 0;
    if (!AnswerMessageBox(errorBox, IDOK)) return 0;
    if (refusal) *refusal = text;
    return Fail("the file dialog refused " + path + ": " + text);
  }
  // With no error box and no reply closing it, a dialog still showing means OK did not pick a
  // file.
  if (IsWindow(fileDialog) && IsWindowVisible(fileDialog)) {
    return Fail("the file dialog stayed open after OK with " + path + " (a folder?)");
  }
  return 1;
}

namespace {

// Reads the text of a tree item through a TVITEMA and text buffer placed in the tree's process.
bool ItemText(HWND tree, const RemoteBlock& remote, SIZE_T itemAt, SIZE_T textAt, SIZE_T textSize, DWORD timeoutMs,
              HTREEITEM item, std::string* text) {
  TVITEMA query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  // pszText points into the block in the tree's process, because the tree control writes the text
  // there, not in this process.
  query.pszText = remote.at(textAt);
  query.cchTextMax = static_cast<int>(textSize);
  std::string shown(textSize, '\0');
  DWORD_PTR result = 0;
  if (!remote.Write(itemAt, &query, sizeof query) ||
      !SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(itemAt)), SMTO_ABORTIFHUNG,
                           timeoutMs, &result) ||
      !remote.Read(textAt, &shown[0], textSize)) {
    return false;
  }
  // The whole buffer is read back, and c_str() cuts it at the first NUL to keep only the item's
  // text.
  text->assign(shown.c_str());
  return true;
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM relation, DWORD timeoutMs) {
  DWORD_PTR next = 0;
  // A timed-out or failed query gives null, which ends every walk that calls this.
  if (!SendMessageTimeoutA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG,
                           timeoutMs, &next)) {
    return nullptr;
  }
  return reinterpret_cast<HTREEITEM>(next);
}

}  // namespace

int Driver::ChooseFolder(HWND browser, const std::string& path) {
  if (!IsWindow(browser) || KindOf(browser) != DialogKind::FolderBrowser) {
    return Fail(Describe(browser) + " is not a folder browser");
  }
  // Only paths of the form "C:\dir\sub" are accepted: a drive letter and colon first, and no
  // forward slashes.
  if (path.size() < 2 || path[1] != ':' || path.find('/') != std::string::npos) {
    return Fail("the folder browser needs a full path with a drive letter and backslashes, not " + path);
  }
  std::vector<std::string> names;  // the folders below the drive
  // The path is split at backslashes after the drive; empty pieces from doubled or trailing
  // backslashes are skipped. For example, "C:\Users\a\" gives names "Users" and "a", and "C:\"
  // gives none.
  for (size_t at = 2; at < path.size();) {
    const size_t end = std::min(path.find('\\', at), path.size());
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  const std::string driveTag = "(" + path.substr(0, 2) + ")";  // a drive shows as "label (Z:)"
  // The target is the last folder name, or the drive item itself when the path names only a drive.
  auto isTarget = [&](const std::string& text) {
    return names.empty() ? ContainsText(text, driveTag) : SameText(text, names.back());
  };

  // One block in the browser's process: the path for the selection message, then a TVITEMA and
  // its text buffer to read items back.
  constexpr SIZE_T kTextSize = 260;
  // The TVITEMA is placed after the path, rounded up to 8 bytes. For example, a path of 10
  // characters needs 11 bytes with its NUL, and (11 + 7) & ~7 gives 16 for itemAt.
  const SIZE_T itemAt = (path.size() + 1 + 7) & ~SIZE_T{7};
  const SIZE_T textAt = itemAt + sizeof(TVITEMA);
  RemoteBlock remote(browser, textAt + kTextSize);
  if (!remote.ok()) return Fail("cannot reach the memory of the process of " + Describe(browser));
  if (!remote.Write(0, path.c_str(), path.size() + 1)) return Fail("cannot write the path into the browser's process");
  HWND tree = detail::FindChild(browser, WC_TREEVIEWA, detail::kFolderTreeId);
  // A failed read leaves the text empty, and an empty text never matches a drive tag or a folder
  // name.
  auto textOf = [&](HTREEITEM item) {
    std::string text;
    ItemText(tree, remote, itemAt, textAt, kTextSize, timeoutMs_, item, &text);
    return text;
  };
  auto send = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs_, &result) ? result : 0;
  };

  // With wParam TRUE, the lParam of the selection message is a path string, so it must point at
  // the copy in the browser's process.
  send(browser, kSetSelectionA, TRUE, reinterpret_cast<LPARAM>(remote.at(0)));
  HTREEITEM selected = NextItem(tree, nullptr, TVGN_CARET, timeoutMs_);
  if (!selected || !isTarget(textOf(selected))) {
    // The browser matches the path's item IDs byte for byte against its tree, and a folder's ID
    // holds its modification time: the selection fails whenever a folder on the path changed since
    // the tree listed it. Walk the tree by the names shown instead.
    HTREEITEM item = nullptr;
    std::string seen;
    // The walk goes from each root item down to its children: a child showing the drive tag is
    // taken directly, otherwise that child's own children are searched for the drive.
    for (HTREEITEM top = NextItem(tree, nullptr, TVGN_ROOT, timeoutMs_); top && !item;
         top = NextItem(tree, top, TVGN_NEXT, timeoutMs_)) {
      // Items are expanded before their children are asked for, since a tree that has not been
      // expanded may not list its children yet.
      send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
      for (HTREEITEM place = NextItem(tree, top, TVGN_CHILD, timeoutMs_); place && !item;
           place = NextItem(tree, place, TVGN_NEXT, timeoutMs_)) {
        const std::string placeText = textOf(place);
        if (ContainsText(placeText, driveTag)) {
          item = place;
          break;
        }
        send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(place));
        for (HTREEITEM drive = NextItem(tree, place, TVGN_CHILD, timeoutMs_); drive;
             drive = NextItem(tree, drive, TVGN_NEXT, timeoutMs_)) {
          const std::string driveText = textOf(drive);
          // seen gathers every drive-level text checked, so a failure shows what the browser
          // offered.
          seen += (seen.empty() ? "" : ", ") + driveText;
          if (ContainsText(driveText, driveTag)) {
            item = drive;
            break;
          }
        }
      }
    }
    if (!item) return Fail("the folder browser shows no drive " + driveTag + " (seen: " + seen + ")");
    // From the drive, each folder name in turn is looked for by exact text (ignoring case) among
    // the children of the item found so far.
    for (const std::string& name : names) {
      send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
      HTREEITEM child = NextItem(tree, item, TVGN_CHILD, timeoutMs_);
      seen.clear();
      for (; child; child = NextItem(tree, child, TVGN_NEXT, timeoutMs_)) {
        const std::string childText = textOf(child);
        if (SameText(childText, name)) break;
        seen += (seen.empty() ? "" : ", ") + childText;
      }
      if (!child) {
        return Fail("the folder browser shows no folder \"" + name + "\" on the way to " + path + " (seen: " + seen + ")");
      }
      item = child;
    }
    // The walked item is selected and then read back as the caret, since a selection the tree did
    // not take would make OK choose another folder.
    send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    selected = NextItem(tree, nullptr, TVGN_CARET, timeoutMs_);
    if (selected != item) return Fail("the folder browser did not take the selection of " + path);
  }
  HWND next = nullptr;
  // Pressing OK must close the browser without opening another window.
  if (!Click(browser, IDOK, &next)) return 0;
  if (next) return Fail("OK in the folder browser opened " + Describe(next));
  return WaitUntilClosed(browser);
}

}  // namespace uidriver
