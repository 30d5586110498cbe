// payloads.cpp: which payload a command names and what a payload must look like to be committed.
#include "payloads.h"

namespace terminal {

int PayloadForCommand(std::uint32_t code) {
  switch (code) {
    // The codes are not in index order: 35 maps to index 0 and 33 to index 1.
    case 35: return kUserImage;
    case 33: return kStartImage;
    case 34: return kScreenSet;
    default: return -1;
  }
}

const char* PayloadFile(int payload) {
  switch (payload) {
    case kUserImage: return "user-image.bin";
    case kStartImage: return "start-image.bin";
    // Any index other than the user and start image falls to the screen set's file name.
    default: return "screen-set.bin";
  }
}

bool SlotIsEmpty(const std::uint8_t* slot) {
  // Reads all 51,200 bytes, so slot must point at a whole slot.
  for (std::uint32_t i = 0; i < kScreenSlotSize; ++i) {
    if (slot[i] != 0xFF) return false;
  }
  return true;
}

// Reads only the first two bytes; slot must have at least two readable.
bool SlotIsJpeg(const std::uint8_t* slot) { return slot[0] == 0xFF && slot[1] == 0xD8; }

int CheckPayload(int payload, const std::vector<std::uint8_t>& bytes, std::string& why) {
  const std::size_t n = bytes.size();
  // An empty payload is refused before any per-payload rule.
  if (n == 0) {
    why = "an empty payload is not stored";
    return 0;
  }
  // Any other length fails, shorter or longer.
  if (payload == kStartImage && n != kStartImageSize) {
    why = std::to_string(n) + " bytes; a start image holds exactly " + std::to_string(kStartImageSize);
    return 0;
  }
  if (payload == kScreenSet) {
    // e.g. 102,400 bytes pass as two slots; 102,401 bytes fail.
    if (n % kScreenSlotSize != 0) {
      why = std::to_string(n) + " bytes is not a whole number of " + std::to_string(kScreenSlotSize) + "-byte slots";
      return 0;
    }
    for (std::size_t slot = 0; slot < n / kScreenSlotSize; ++slot) {
      const std::uint8_t* p = bytes.data() + slot * kScreenSlotSize;
      // Only the first offending slot is named; later slots are not checked.
      if (!SlotIsJpeg(p) && !SlotIsEmpty(p)) {
        why = "slot " + std::to_string(slot) + " neither starts with a JPEG marker (FF D8) nor is empty";
        return 0;
      }
    }
  }
  // The user image has no rule beyond being non-empty.
  return 1;
}

}  // namespace terminal
