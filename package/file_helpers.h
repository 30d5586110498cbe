// file_helpers.h: the four file helpers every payload file goes through.
#pragma once
#include <cstdint>

// GetFileLength, ReadFileAt and WriteFileAt are the platform's; they are declared there.
#include "platform/file_access.h"

namespace pictavo {

// Reads exactly count bytes at offset into destination and gives 1; gives 0 and leaves destination
// untouched for a null or empty path, when ReadFileAt delivers any other number of bytes, or when no
// memory is left for the bytes in transit.
int ReadFileExact(void* destination, const char* path, std::uint32_t offset, std::uint32_t count);

}  // namespace pictavo
