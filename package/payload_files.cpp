// payload_files.cpp: the byte work of the user image and start image loads.
#include "package/payload_files.h"

#include <cstdint>
#include <cstring>

#include "package/file_helpers.h"

namespace pictavo {

int LoadUserImageFile(ImagePackage& package, const char* path) {
  // GetFileLength answers 0 for a missing file too; only an opened file may count as an empty image.
  std::uint32_t length = 0;
  if (!QueryFileLength(path, length) || length > static_cast<std::uint32_t>(INT32_MAX)) {
    package.userImageLoaded = 0;
    return 0;
  }
  ByteBuffer image = ByteBuffer::FilledWithFF(length);
  if (!image.ok() || ReadFileAt(path, image.data(), 0, length) != length) {
    package.userImageLoaded = 0;
    return 0;
  }
  package.userImageData = static_cast<ByteBuffer&&>(image);
  package.userImageLength = static_cast<std::int32_t>(length);
  package.userImageLoaded = 1;
  return 1;
}

int LoadStartImageFile(ImagePackage& package, const char* path) {
  std::uint32_t length = GetFileLength(path);
  if (length == 0 || length > static_cast<std::uint32_t>(kStartImageSize)) return 0;
  // Read aside first: a failed read must leave the block as it was.
  ByteBuffer image = ByteBuffer::FilledWithFF(kStartImageSize);
  if (!image.ok() || !ReadFileExact(image.data(), path, 0, length)) return 0;
  std::memcpy(package.startImageBlock, image.data(), kStartImageSize);  // file bytes, then 0xFF
  package.startImageLoaded = 1;
  return 1;
}

}  // namespace pictavo
