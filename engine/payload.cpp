// payload.cpp: the payload kinds' table and the copies saves and uploads work from.
#include "engine/payload.h"

#include <cstring>

namespace pictavo {

namespace {
const PayloadInfo kPayloads[] = {
    {UserImage, "user image", "User image file writing ...", 35},
    {StartImage, "start image", "Start BMP file writing...", 33},
    {ScreenSet, "screen set", "Screen Jpeg file writing...", 34},
};
}  // namespace

const PayloadInfo* FindPayload(int kind) {
  // A linear scan over the three rows, giving the first whose kind matches.
  for (const PayloadInfo& info : kPayloads) {
    if (info.kind == kind) return &info;
  }
  return nullptr;
}

PayloadView ViewPayload(const ImagePackage& package, int kind) {
  switch (kind) {
    case UserImage: return {package.userImageData.data(), package.userImageLength};
    case StartImage: return {package.startImageBlock, kStartImageSize};
    case ScreenSet: return {package.screenSetData.data(), package.screenSetLength};
    // An unknown kind gives null bytes and length 0, so CopyPayload makes an empty buffer for it.
    default: return {};
  }
}

ByteBuffer CopyPayload(const ImagePackage& package, int kind) {
  PayloadView view = ViewPayload(package, kind);
  // A negative length is clamped to 0, so it yields an empty copy instead of wrapping to a huge
  // size_t.
  std::int32_t length = view.length > 0 ? view.length : 0;
  ByteBuffer copy = ByteBuffer::FilledWithFF(static_cast<std::size_t>(length));
  // With null bytes but a positive length, nothing is copied and the buffer keeps its 0xFF fill.
  if (copy.ok() && length > 0 && view.bytes != nullptr) std::memcpy(copy.data(), view.bytes, length);
  return copy;
}

}  // namespace pictavo
