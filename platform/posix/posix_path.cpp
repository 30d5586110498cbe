// posix_path.cpp: backslash-to-slash conversion of the tool's paths.
#include "platform/posix/posix_path.h"

#include <cstring>

namespace pictavo {

// Nothing is written to out until the length check passes, so a refused path leaves out as it was;
// with capacity 4096 the longest accepted path has 4095 characters.
int ToPosixPath(const char* path, char* out, std::size_t capacity) {
  if (path == nullptr || path[0] == '\0' || out == nullptr) return 0;
  std::size_t length = std::strlen(path);
  if (length >= capacity) return 0;
  for (std::size_t i = 0; i < length; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  out[length] = '\0';
  return 1;
}

}  // namespace pictavo
