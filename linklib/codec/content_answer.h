// content_answer.h: the answer to the content query (command 200): what the terminal holds now, as the
// REPLY payload carries it. Layout in docs/protocol.md, section 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorva {

struct HeldPayload {
  std::uint32_t blockCommand = 0;  // 35 user image, 33 start image, 34 screen set
  bool held = false;               // false: the terminal holds nothing of it
  std::uint32_t length = 0;
  std::uint32_t crc = 0;           // CRC-32 (IEEE) of its bytes
};

struct ContentAnswer {
  std::uint32_t lastCommittedUpdate = 0;  // 0: none committed yet
  std::vector<HeldPayload> payloads;
};

constexpr std::size_t kMaxAnsweredPayloads = 16;

std::vector<std::uint8_t> EncodeContentAnswer(const ContentAnswer& answer);

// Gives true with the answer; false when the bytes are not one (wrong size, too many payloads).
bool DecodeContentAnswer(const std::uint8_t* data, std::size_t length, ContentAnswer& answer);

}  // namespace qorva
