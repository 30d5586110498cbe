// posix_path.h: the tool's paths (8-bit, '\' or '/' as separator) made into POSIX paths.
#pragma once
#include <cstddef>

namespace pictavo {

// Longest POSIX path the back ends handle, NUL included.
constexpr std::size_t kPosixPathCapacity = 4096;

// Copies path into out with every '\' turned into '/', since the portable code joins folder and name
// with a backslash as Windows does. Gives 0 (out unusable) for a null or empty path or one that does not
// fit capacity; 1 otherwise.
int ToPosixPath(const char* path, char* out, std::size_t capacity);

}  // namespace pictavo
