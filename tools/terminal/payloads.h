// payloads.h: the three payloads a terminal holds, their block commands, files and acceptance rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

namespace terminal {

enum PayloadIndex { kUserImage = 0, kStartImage = 1, kScreenSet = 2, kPayloadCount = 3 };

constexpr std::uint32_t kBlockSpan = 524288;         // a block's index places it at index x this
constexpr std::uint32_t kStartImageSize = 154624;
constexpr std::uint32_t kScreenSlotSize = 51200;
constexpr std::uint32_t kMaxPayloadSize = qorva::kBlockIndexLimit * kBlockSpan;  // 64 MiB

// Block command of a payload: 35 user image, 33 start image, 34 screen set; -1 for other codes.
int PayloadForCommand(std::uint32_t code);
const char* PayloadFile(int payload);  // "user-image.bin", "start-image.bin", "screen-set.bin"

// Gives 1 when the payload may be committed, else 0 and why not.
int CheckPayload(int payload, const std::vector<std::uint8_t>& bytes, std::string& why);

// A screen slot holds a JPEG (starts FF D8) or nothing (every byte 0xFF).
bool SlotIsEmpty(const std::uint8_t* slot);
bool SlotIsJpeg(const std::uint8_t* slot);

}  // namespace terminal
