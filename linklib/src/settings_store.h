// settings_store.h: one key of the library's section in the settings file, read or written by the platform.
#pragma once
#include <string>

namespace qorva {

// Gives 1 and the value when the key holds text, 0 when it is missing or empty.
int ReadSetting(const char* file, const char* key, std::string& value);

// Gives 1 when the key was written, 0 on failure.
int WriteSetting(const char* file, const char* key, const char* value);

}  // namespace qorva
