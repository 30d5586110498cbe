// Helpers shared by the driver's source files: window classes, owned-dialog search, message codes.
#pragma once

#include <windows.h>

#include <string>

#include "uidriver.h"

namespace uidriver {
namespace detail {

constexpr int kMessageTextId = 0xFFFF;  // static holding a message box's text
constexpr int kFileNameBoxId = 0x47C;   // cmb13 of the open and save dialogs
constexpr int kFolderTreeId = 0x3741;   // tree of the folder browser

std::string ClassOf(HWND window);
bool IsDialogWindow(HWND window);  // class #32770
// The topmost visible dialog of the kind owned by owner, or null.
HWND FindOwnedDialog(HWND owner, DialogKind kind);
// A direct child of parent with this class and control number, or null (GetDlgItem ignores class).
HWND FindChild(HWND parent, const char* className, int id);
std::string Hex(ULONG_PTR value);

}  // namespace detail
}  // namespace uidriver
