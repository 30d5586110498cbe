// package_file.cpp: reading and building the one-file form of the three payloads.
#include "package/package_file.h"

#include <cstring>

#include "package/file_helpers.h"

namespace pictavo {

namespace {

// Little-endian: the bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t ReadLength(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Low byte first, so ReadLength gives value back.
void PutLength(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The lengths are not checked against length or against each other; LoadPackageBytes does that.
int ReadPackageHeader(const std::uint8_t* bytes, std::uint32_t length, PackageHeader& header) {
  if (bytes == nullptr || length < static_cast<std::uint32_t>(kPackageHeaderSize)) return 0;
  header.userLength = ReadLength(bytes);
  header.startLength = ReadLength(bytes + 4);
  header.screenLength = ReadLength(bytes + 8);
  return 1;
}

int LoadPackageFile(ImagePackage& package, const char* path) {
  std::uint32_t length = 0;
  // Returns before packageLoaded is touched, as the header promises for a missing or empty file.
  if (!QueryFileLength(path, length) || length == 0) return 0;
  ByteBuffer file = ByteBuffer::FilledWithFF(length);
  // A short read or no memory counts as a failed load: packageLoaded becomes 0 while the payloads
  // stay.
  if (!file.ok() || ReadFileAt(path, file.data(), 0, length) != length) {
    package.packageLoaded = 0;
    return 0;
  }
  return LoadPackageBytes(package, file.data(), length);
}

int LoadPackageBytes(ImagePackage& package, const std::uint8_t* bytes, std::uint32_t length) {
  package.packageLoaded = 0;
  PackageHeader header;
  if (!ReadPackageHeader(bytes, length, header)) return 0;
  const std::uint32_t userLength = header.userLength;
  const std::uint32_t startLength = header.startLength;
  const std::uint32_t screenLength = header.screenLength;
  // Summed in 64 bits so that huge lengths cannot wrap. For example, 12 + 0xFFFFFFF8 + 8 is
  // 0x100000010; in 32 bits it would be 0x10 and pass the check.
  std::uint64_t end = static_cast<std::uint64_t>(kPackageHeaderSize) + userLength + startLength + screenLength;
  if (startLength > static_cast<std::uint32_t>(kStartImageSize) || end > length) return 0;
  // The lengths end up in int32 fields, so larger ones are refused.
  if (userLength > static_cast<std::uint32_t>(INT32_MAX) || screenLength > static_cast<std::uint32_t>(INT32_MAX)) {
    return 0;
  }
  // Both new buffers first: running out of memory for either must leave the earlier payloads whole.
  ByteBuffer user = ByteBuffer::FilledWithFF(userLength);
  // Once both buffers exist, nothing below can fail. startImageBlock is therefore changed only by
  // a load that then succeeds.
  ByteBuffer screen = ByteBuffer::FilledWithFF(screenLength);
  if (!user.ok() || !screen.ok()) return 0;

  // Read in header order: user, start, screen.
  const std::uint8_t* at = bytes + kPackageHeaderSize;
  if (userLength != 0) std::memcpy(user.data(), at, userLength);
  at += userLength;
  // Refilled so that a short start image leaves the rest as 0xFF. With startLength 1000, bytes
  // 1000 to 154623 are 0xFF.
  std::memset(package.startImageBlock, 0xFF, sizeof package.startImageBlock);
  if (startLength != 0) std::memcpy(package.startImageBlock, at, startLength);
  at += startLength;
  if (screenLength != 0) std::memcpy(screen.data(), at, screenLength);

  package.userImageData = static_cast<ByteBuffer&&>(user);
  package.userImageLength = static_cast<std::int32_t>(userLength);
  package.screenSetData = static_cast<ByteBuffer&&>(screen);
  package.screenSetLength = static_cast<std::int32_t>(screenLength);
  package.packageLoaded = 1;
  return 1;
}

// The start block always goes out whole, so the stored start length is always kStartImageSize,
// whatever was loaded.
ByteBuffer BuildPackageBytes(const ImagePackage& package) {
  const std::int32_t userLength = package.userImageLength;
  const std::int32_t screenLength = package.screenSetLength;
  // A length its buffer cannot back (released on close, or never filled) builds nothing.
  if (userLength < 0 || screenLength < 0) return ByteBuffer();
  if (userLength > 0 && (!package.userImageData.ok() ||
                         package.userImageData.size() < static_cast<std::size_t>(userLength))) {
    return ByteBuffer();
  }
  if (screenLength > 0 && (!package.screenSetData.ok() ||
                           package.screenSetData.size() < static_cast<std::size_t>(screenLength))) {
    return ByteBuffer();
  }
  // For example, user 1000 and screen 102400 give 12 + 1000 + 154624 + 102400 = 258036 bytes.
  std::uint64_t total = static_cast<std::uint64_t>(kPackageHeaderSize) + static_cast<std::uint64_t>(userLength) +
                        kStartImageSize + static_cast<std::uint64_t>(screenLength);
  // The file helpers count in 32 bits; a package they cannot write is not built.
  if (total > 0xFFFFFFFFull || total > static_cast<std::uint64_t>(static_cast<std::size_t>(-1))) {
    return ByteBuffer();
  }
  ByteBuffer bytes = ByteBuffer::FilledWithFF(static_cast<std::size_t>(total));
  // Gives the failed buffer itself, which is empty.
  if (!bytes.ok()) return bytes;

  std::uint8_t* at = bytes.data();
  PutLength(at, static_cast<std::uint32_t>(userLength));
  PutLength(at + 4, static_cast<std::uint32_t>(kStartImageSize));
  PutLength(at + 8, static_cast<std::uint32_t>(screenLength));
  at += kPackageHeaderSize;
  if (userLength > 0) std::memcpy(at, package.userImageData.data(), static_cast<std::size_t>(userLength));
  at += userLength;
  // The same order LoadPackageBytes reads, so loading the result gives back these lengths and
  // bytes.
  std::memcpy(at, package.startImageBlock, kStartImageSize);
  at += kStartImageSize;
  if (screenLength > 0) std::memcpy(at, package.screenSetData.data(), static_cast<std::size_t>(screenLength));
  return bytes;
}

}  // namespace pictavo
