// package_file.h: all three payloads in one file: a 12-byte header of three little-endian lengths
// (user, start, screen), then the user image, the start image block and the screen set.
#pragma once
#include <cstdint>

#include "package/image_package.h"
#include "platform/byte_buffer.h"

namespace pictavo {

// The three lengths of a package file's header, as stored (unchecked).
struct PackageHeader {
  std::uint32_t userLength = 0;
  std::uint32_t startLength = 0;
  std::uint32_t screenLength = 0;
};

// Reads the header from the first 12 bytes; gives 0 when there are fewer.
int ReadPackageHeader(const std::uint8_t* bytes, std::uint32_t length, PackageHeader& header);

// Reads the package file at path into package. Gives 0 and changes nothing for an empty path or a
// missing, unreadable or empty file. Otherwise the outcome sets packageLoaded: 1 and the three payloads
// replaced, or 0 and the payloads untouched when the file cannot be read whole, is too large to hold,
// or its header is unsound (see LoadPackageBytes). The single-source flags and screenFileCount are
// never touched.
int LoadPackageFile(ImagePackage& package, const char* path);

// The same on a file already in memory. Accepts a start length below kStartImageSize (the rest of the
// block is 0xFF), user or screen lengths of 0 and bytes after the payloads; refuses fewer than 12 bytes,
// a start length above kStartImageSize, and lengths that reach past the end (summed without
// wrap-around). Sets packageLoaded to the result.
int LoadPackageBytes(ImagePackage& package, const std::uint8_t* bytes, std::uint32_t length);

// The package file of what package holds, loaded flags not consulted: 12 + userImageLength +
// kStartImageSize + screenSetLength bytes. Empty (ok() false) when memory runs out or the record's
// lengths do not match its buffers.
ByteBuffer BuildPackageBytes(const ImagePackage& package);

}  // namespace pictavo
