// wildcard.cpp: Windows-style file name patterns ('*', '?', letter case ignored) for the POSIX search.
#include "platform/dir_search.h"

#include <cstring>

namespace pictavo {

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int MatchesWildcard(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return 0;
  // Windows reads "*.*" as every name, those without a dot included.
  if (std::strcmp(pattern, "*.*") == 0) return 1;
  // Greedy match with one backtrack point: the last '*' seen and where its run ended.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern != '\0' && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace pictavo
