// payload.h: what each payload kind is made of: its bytes in the package, its block command, its names.
#pragma once
#include <cstdint>

#include "package/image_package.h"
#include "platform/byte_buffer.h"

namespace pictavo {

struct PayloadInfo {
  int kind;                  // PayloadKind
  const char* name;          // "user image", "start image", "screen set"
  const char* writingText;   // the status text while it is written
  long blockCommand;         // confirms each block: 35, 33, 34
};

// The kind's row; null for a kind other than UserImage, StartImage, ScreenSet.
const PayloadInfo* FindPayload(int kind);

// The payload's bytes as the package holds them: the user image and the screen set at their lengths,
// the start image always as its whole block. bytes is null where a length has no buffer behind it.
struct PayloadView {
  const std::uint8_t* bytes = nullptr;
  std::int32_t length = 0;
};
PayloadView ViewPayload(const ImagePackage& package, int kind);

// A copy of the payload, which a save or an upload works from while commands run meanwhile may reload
// the source. Bytes the package cannot back stay 0xFF. Empty (ok() false) when memory runs out.
ByteBuffer CopyPayload(const ImagePackage& package, int kind);

}  // namespace pictavo
