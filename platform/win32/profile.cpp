// profile.cpp: Win32 back end of the private-profile functions (the system's own).
#include "platform/profile.h"

#include <windows.h>

namespace pictavo {

std::uint32_t GetProfileText(const char* section, const char* key, const char* fallback, char* buffer,
                             std::uint32_t capacity, const char* file) {
  if (buffer == nullptr || capacity == 0) return 0;
  if (fallback == nullptr) fallback = "";
  // A null section or key would ask the system for a list of names; this interface reads one value.
  if (section == nullptr || key == nullptr || file == nullptr) {
    std::uint32_t length = ::lstrlenA(fallback);
    while (length > 0 && fallback[length - 1] == ' ') --length;
    if (length > capacity - 1) length = capacity - 1;
    ::CopyMemory(buffer, fallback, length);
    buffer[length] = '\0';
    return length;
  }
  return ::GetPrivateProfileStringA(section, key, fallback, buffer, capacity, file);
}

int WriteProfileText(const char* section, const char* key, const char* value, const char* file) {
  // A null key or value would delete a section or key; this interface only writes.
  if (section == nullptr || key == nullptr || value == nullptr || file == nullptr) return 0;
  return ::WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}

int SetProfileDirectory(const char*) { return 0; }

}  // namespace pictavo
