// file_access.cpp: Win32 back end of the file helpers (CreateFileA, one ReadFile / WriteFile each).
#include "platform/file_access.h"

#include <windows.h>

#include <cstring>

namespace pictavo {

namespace {

// An existing file for reading; others may read it meanwhile, not write it.
HANDLE OpenForReading(const char* path) {
  if (path == nullptr || path[0] == '\0') return INVALID_HANDLE_VALUE;
  return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// With the high part given, the low part counts as unsigned: offsets up to 4 GiB - 1 work.
bool SeekTo(HANDLE file, std::uint32_t offset) {
  LONG high = 0;
  DWORD low = ::SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR);
}

}  // namespace

int QueryFileLength(const char* path, std::uint32_t& length) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = ::GetFileSize(file, &high);
  bool ok = !(low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) && high == 0;
  ::CloseHandle(file);
  if (ok) length = low;
  return ok ? 1 : 0;
}

std::uint32_t GetFileLength(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD size = ::GetFileSize(file, nullptr);
  ::CloseHandle(file);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

std::uint32_t ReadFileAt(const char* path, void* buffer, std::uint32_t offset, std::uint32_t count) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  if (!SeekTo(file, offset) || !::ReadFile(file, buffer, count, &read, nullptr)) read = 0;
  ::CloseHandle(file);
  return read;
}

std::uint32_t WriteFileAt(const char* path, const void* buffer, std::uint32_t offset,
                          std::uint32_t count) {
  if (path == nullptr || path[0] == '\0') return 0;
  // Others may write the file while it is open, not read it; a new file gets the archive attribute.
  HANDLE file = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  if (!SeekTo(file, offset) || !::WriteFile(file, buffer, count, &written, nullptr)) written = 0;
  // The file must end where the new bytes end; if it cannot be cut, the save did not succeed.
  if (written == count && !::SetEndOfFile(file)) written = 0;
  ::CloseHandle(file);
  return written;
}

int CreateTempFileBeside(const char* target, char* tempPath, std::size_t capacity) {
  if (target == nullptr || target[0] == '\0' || tempPath == nullptr || capacity < MAX_PATH) return 0;
  char folder[MAX_PATH];
  const char* lastSeparator = nullptr;
  for (const char* p = target; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') lastSeparator = p;
  }
  if (lastSeparator == nullptr) {
    std::strcpy(folder, ".");
  } else {
    // "C:\name" keeps its backslash: "C:" alone would mean the drive's current folder.
    std::size_t length = static_cast<std::size_t>(lastSeparator - target);
    if (length == 0 || (length == 2 && target[1] == ':')) ++length;
    if (length >= sizeof folder) return 0;
    std::memcpy(folder, target, length);
    folder[length] = '\0';
  }
  // Creates the file, so the name stays ours; fails when the folder is missing.
  return ::GetTempFileNameA(folder, "pct", 0, tempPath) != 0 ? 1 : 0;
}

int FlushFileToDisk(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BOOL ok = ::FlushFileBuffers(file);
  ::CloseHandle(file);
  return ok ? 1 : 0;
}

int MoveFileOver(const char* from, const char* target) {
  if (from == nullptr || target == nullptr || from[0] == '\0' || target[0] == '\0') return 0;
  return ::MoveFileExA(from, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int RemoveFileAt(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  return ::DeleteFileA(path) ? 1 : 0;
}

}  // namespace pictavo
