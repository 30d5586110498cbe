// safe_save.h: saving a whole file so that a failed save leaves the earlier file exactly as it was.
#pragma once
#include <cstdint>

namespace pictavo {

// Writes count bytes to a new file in the folder of path and, only once all of them are written and on
// the disk, puts it in place of path in one step. Gives count on success (the file then holds exactly
// these bytes), 0 on failure: the earlier file is untouched and no temporary file is left behind.
// Since a count of 0 gives 0 either way, replaced (when given) receives 1 or 0 as well.
std::uint32_t SaveFileReplacing(const char* path, const void* bytes, std::uint32_t count,
                                int* replaced = nullptr);

}  // namespace pictavo
