// safe_save.cpp: write beside, flush, then replace in one step.
#include "package/safe_save.h"

#include "platform/file_access.h"

namespace pictavo {

namespace {
// Room for a folder of a long path plus the temporary name the platform makes in it.
constexpr std::size_t kTempPathCapacity = 4096;
}  // namespace

std::uint32_t SaveFileReplacing(const char* path, const void* bytes, std::uint32_t count,
                                int* replaced) {
  if (replaced != nullptr) *replaced = 0;
  if (path == nullptr || path[0] == '\0') return 0;
  char temp[kTempPathCapacity];
  if (!CreateTempFileBeside(path, temp, sizeof temp)) return 0;
  if (WriteFileAt(temp, bytes, 0, count) != count || !FlushFileToDisk(temp) || !MoveFileOver(temp, path)) {
    RemoveFileAt(temp);
    return 0;
  }
  if (replaced != nullptr) *replaced = 1;
  return count;
}

}  // namespace pictavo
