// image_package.cpp: start values of the in-memory payloads and their release on close.
#include "package/image_package.h"

#include <cstring>

namespace pictavo {

ImagePackage::ImagePackage() { std::memset(startImageBlock, 0xFF, sizeof startImageBlock); }

void ImagePackage::ReleaseBuffers() {
  userImageData.Release();
  screenSetData.Release();
}

}  // namespace pictavo
