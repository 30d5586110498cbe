// settings_store_win32.cpp: the library's settings through the Win32 private-profile functions.
#include <windows.h>

#include "link_settings.h"
#include "settings_store.h"

namespace qorva {

// GetPrivateProfileStringA gives the count copied without the terminating zero, and 0 for a
// missing or empty key. In that case value is left unchanged; longer text is cut to fit the
// buffer.
int ReadSetting(const char* file, const char* key, std::string& value) {
  char buffer[260] = "";
  DWORD n = GetPrivateProfileStringA(kSettingsSection, key, "", buffer, sizeof buffer, file);
  if (n == 0) return 0;
  value.assign(buffer, n);
  return 1;
}

int WriteSetting(const char* file, const char* key, const char* value) {
  return WritePrivateProfileStringA(kSettingsSection, key, value, file) ? 1 : 0;
}

}  // namespace qorva
