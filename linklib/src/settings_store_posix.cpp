// settings_store_posix.cpp: the library's settings through the project's profile functions.
#include "settings_store.h"

#include "link_settings.h"
#include "platform/profile.h"

namespace qorva {

// The empty default makes a missing key and an empty value both give 0, leaving value unchanged.
// Text longer than the 260-byte buffer comes back cut short.
int ReadSetting(const char* file, const char* key, std::string& value) {
  char buffer[260] = "";
  std::uint32_t n = pictavo::GetProfileText(kSettingsSection, key, "", buffer, sizeof buffer, file);
  if (n == 0) return 0;
  value.assign(buffer, n);
  return 1;
}

int WriteSetting(const char* file, const char* key, const char* value) {
  return pictavo::WriteProfileText(kSettingsSection, key, value, file) == 1 ? 1 : 0;
}

}  // namespace qorva
