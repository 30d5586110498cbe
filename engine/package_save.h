// package_save.h: saving payloads: the package file of all three, or one payload's bytes alone.
#pragma once

#include "package/image_package.h"
#include "platform/byte_buffer.h"

namespace pictavo {

// The package file is saved only with a user image and a screen set that are not empty.
bool PackageHasContent(const ImagePackage& package);

// Writes the package file of what package holds to path, replacing it only once every byte is on the
// disk. Gives 1 on success; 0 when memory runs out or the save fails, and path is then as it was.
int SavePackageFile(const ImagePackage& package, const char* path);

// Writes bytes (a payload copy) to path the same way. Gives 1 on success, 0 otherwise.
int SavePayloadCopy(const ByteBuffer& copy, const char* path);

}  // namespace pictavo
