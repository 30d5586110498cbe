// dir_search.cpp: POSIX back end of the wildcard folder search (readdir order, Windows matching rules).
#include "platform/dir_search.h"

#include <cstring>
#include <dirent.h>

#include "platform/posix/posix_path.h"

namespace pictavo {

std::int32_t SearchDirectory(const char* searchText, DirEntrySink& sink) {
  char folder[kPosixPathCapacity];
  if (!ToPosixPath(searchText, folder, sizeof folder)) return 0;
  char* slash = std::strrchr(folder, '/');
  const char* pattern = folder;
  if (slash != nullptr) {
    *slash = '\0';
    pattern = slash + 1;
  }
  // "\*.jpg" names the root, "*.jpg" the current folder, as on Windows.
  const char* where = slash == nullptr ? "." : (folder[0] == '\0' ? "/" : folder);

  DIR* directory = ::opendir(where);
  if (directory == nullptr) return 0;
  std::int32_t found = 0;
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!MatchesWildcard(pattern, name)) continue;
    ++found;
    if (!sink.OnEntry(name)) break;
  }
  ::closedir(directory);
  return found;
}

}  // namespace pictavo
