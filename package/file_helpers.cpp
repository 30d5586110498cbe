// file_helpers.cpp: the all-or-nothing read on top of the platform's ReadFileAt.
#include "package/file_helpers.h"

#include <cstring>

#include "platform/byte_buffer.h"

namespace pictavo {

int ReadFileExact(void* destination, const char* path, std::uint32_t offset, std::uint32_t count) {
  if (path == nullptr || path[0] == '\0') return 0;
  // A short read must not leave half a file in destination, so the bytes land elsewhere first.
  ByteBuffer transit = ByteBuffer::FilledWithFF(count);
  if (!transit.ok()) return 0;
  if (ReadFileAt(path, transit.data(), offset, count) != count) return 0;
  if (count != 0) std::memcpy(destination, transit.data(), count);
  return 1;
}

}  // namespace pictavo
