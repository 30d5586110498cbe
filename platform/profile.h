// profile.h: private-profile (INI) settings access. Win32 uses the system's functions; POSIX has its own
// reader and writer with the same rules.
#pragma once
#include <cstdint>

namespace pictavo {

// Reads key of section in file into buffer (capacity counts the NUL). A missing file, section or key
// gives fallback. Blanks around the value and one pair of enclosing quotes are removed; a longer value is
// cut to capacity - 1 characters. Gives the number of characters stored. A file name without a folder
// resolves in the profile directory (the Windows directory on Win32).
std::uint32_t GetProfileText(const char* section, const char* key, const char* fallback, char* buffer,
                             std::uint32_t capacity, const char* file);

// Writes key=value into section of file, creating file and section when missing, leaving every other
// section and key alone. Gives 1 on success, 0 on failure.
int WriteProfileText(const char* section, const char* key, const char* value, const char* file);

// Where a file name without a folder resolves. POSIX: $HOME/.config/pictavo unless set here (null or ""
// restores that default); the folder is created on the first write. Win32 always uses the Windows
// directory, as the system's functions do, and gives 0 here. Gives 1 when the directory was taken.
int SetProfileDirectory(const char* directory);

}  // namespace pictavo
