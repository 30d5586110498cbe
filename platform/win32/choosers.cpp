// choosers.cpp: the open and save file dialogs and the folder browser.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_window.h"

namespace pictavo {

namespace {

// Hides the read-only box, requires the typed folder to exist and refuses a read-only file as the
// result.
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;  // 0x8804

// Joins two texts into out (capacity counts the NUL); false when they do not fit.
bool Join(char* out, std::size_t capacity, const char* first, const char* second) {
  std::size_t a = std::strlen(first), b = std::strlen(second);
  // Refuses when the NUL would not fit; the second memcpy copies the second text together with its
  // NUL.
  if (a + b >= capacity) return false;
  std::memcpy(out, first, a);
  std::memcpy(out + a, second, b + 1);
  return true;
}

// path is both the seed (folder and name shown first) and the result, and may be null to seed
// nothing and keep nothing.
int ChooseFile(char* path, const char* filter, bool save) {
  char initialDir[256] = {};
  char fileName[260] = {};
  if (path != nullptr) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(path, drive, dir, name, ext);
    // A drive and folder too long for 256 bytes fall back to the current directory below.
    if (!Join(initialDir, sizeof initialDir, drive, dir)) initialDir[0] = '\0';
    if (!Join(fileName, sizeof fileName, name, ext)) fileName[0] = '\0';
  }
  if (initialDir[0] == '\0') {
    DWORD length = GetCurrentDirectoryA(sizeof initialDir, initialDir);
    // The call returns the size it needs when the buffer is too small, so a length that reaches
    // the buffer size means nothing usable was written.
    if (length == 0 || length >= sizeof initialDir) initialDir[0] = '\0';
  }

  OPENFILENAMEA request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the older 76-byte form
  request.hwndOwner = GetFocus();
  request.lpstrFilter = filter;
  request.nFilterIndex = 1;
  request.lpstrFile = fileName;
  request.nMaxFile = sizeof fileName;
  request.lpstrInitialDir = initialDir;
  request.Flags = kFileDialogFlags;

  BOOL chosen = save ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request);
  if (!chosen) return 0;
  // The caller's buffer must hold 260 bytes; longer names are cut to 259 characters.
  if (path != nullptr) lstrcpynA(path, fileName, 260);
  return 1;
}

}  // namespace

int Win32Window::ChooseOpenFile(char* path, const char* filter) { return ChooseFile(path, filter, false); }
int Win32Window::ChooseSaveFile(char* path, const char* filter) { return ChooseFile(path, filter, true); }

// Offers only file system folders; the item list is freed once converted, and path stays untouched
// when the user cancels or the conversion fails.
int Win32Window::ChooseFolder(const char* title, char* path) {
  char displayName[260] = {};
  BROWSEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.hwndOwner = hwnd_;
  request.pszDisplayName = displayName;
  request.lpszTitle = title;
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&request);
  if (item == nullptr) return 0;
  char chosen[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListA(item, chosen);
  CoTaskMemFree(item);
  if (!ok) return 0;
  lstrcpynA(path, chosen, 260);
  return 1;
}

}  // namespace pictavo
