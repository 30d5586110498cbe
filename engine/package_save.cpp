// package_save.cpp: saves through a temporary file beside the target.
#include "engine/package_save.h"

#include "package/package_file.h"
#include "package/safe_save.h"

namespace pictavo {

bool PackageHasContent(const ImagePackage& package) {
  return package.userImageLength != 0 && package.screenSetLength != 0;
}

int SavePackageFile(const ImagePackage& package, const char* path) {
  ByteBuffer bytes = BuildPackageBytes(package);
  return SavePayloadCopy(bytes, path);
}

int SavePayloadCopy(const ByteBuffer& copy, const char* path) {
  // ok() false means the copy could not be made, and a size over 0xFFFFFFFF would wrap in the cast
  // to uint32 below, so both give 0 before anything touches path.
  if (!copy.ok() || static_cast<std::uint64_t>(copy.size()) > 0xFFFFFFFFull) return 0;
  int saved = 0;
  // saved starts at 0, so this gives 0 unless SaveFileReplacing sets it through the pointer.
  SaveFileReplacing(path, copy.data(), static_cast<std::uint32_t>(copy.size()), &saved);
  return saved;
}

}  // namespace pictavo
