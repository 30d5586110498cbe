// dir_search.h: the entries of one folder that match a wildcard, as Windows' file search finds them.
#pragma once
#include <cstdint>

namespace pictavo {

// Receives the name (no folder) of each entry found.
class DirEntrySink {
 public:
  // Gives 1 to go on with the search, 0 to stop it.
  virtual int OnEntry(const char* name) = 0;

 protected:
  ~DirEntrySink() = default;
};

// Runs the search "folder\pattern" (a '/' separates as well): letter case ignored, '*' any run of
// characters, '?' one character, "*.*" everything; subfolders are not entered but are found like files
// when their names match; "." and ".." are never given. Entries come in the order the system lists
// them. Gives the number of entries passed to sink: 0 when nothing matches or the search fails.
std::int32_t SearchDirectory(const char* searchText, DirEntrySink& sink);

// The pattern rule the POSIX search applies (Windows applies its own, which this follows).
int MatchesWildcard(const char* pattern, const char* name);

}  // namespace pictavo
