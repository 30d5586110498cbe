// dir_search.cpp: Win32 back end of the wildcard folder search (FindFirstFileA / FindNextFileA).
#include "platform/dir_search.h"

#include <windows.h>

#include <cstring>

namespace pictavo {

// Gives the number of entries passed to sink, "." and ".." excluded; an entry the sink refuses
// still counts and stops the search.
std::int32_t SearchDirectory(const char* searchText, DirEntrySink& sink) {
  if (searchText == nullptr || searchText[0] == '\0') return 0;
  WIN32_FIND_DATAA data;
  HANDLE search = ::FindFirstFileA(searchText, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::int32_t found = 0;
  do {
    // continue jumps to the loop condition, so FindNextFileA still advances past the skipped
    // entry.
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    ++found;
    if (!sink.OnEntry(data.cFileName)) break;
  } while (::FindNextFileA(search, &data));
  ::FindClose(search);
  return found;
}

}  // namespace pictavo
