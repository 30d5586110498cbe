// payload_files.h: the user image and the start image, each read from a single file.
#pragma once

#include "package/image_package.h"

namespace pictavo {

// Reads the whole file at path as the user image. Gives 1 and sets userImageLoaded to 1 when every byte
// was read (an existing empty file gives length 0). Gives 0 and sets userImageLoaded to 0 when the file
// is missing, cannot be opened, is too large to hold, or cannot be read in full; the user image loaded
// before (bytes and length) then stays as it was.
int LoadUserImageFile(ImagePackage& package, const char* path);

// Reads a file of 1 to kStartImageSize bytes into the start image block, which is refilled with 0xFF
// first, and sets startImageLoaded to 1. Gives 0 for a missing, empty, longer or unreadable file; the
// block and startImageLoaded then stay exactly as they were.
int LoadStartImageFile(ImagePackage& package, const char* path);

}  // namespace pictavo
