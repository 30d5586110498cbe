// content_answer.cpp: the content query's answer to and from its bytes.
#include "content_answer.h"

#include "wire.h"

namespace qorva {

namespace {
// Turns a content answer into the bytes of its REPLY payload and back. The layout is an 8-byte
// head (the last committed update, then the entry count), followed by one 16-byte entry per
// payload, each field a 32-bit word written by PutU32 and read by GetU32.
constexpr std::size_t kHead = 8;
constexpr std::size_t kEntry = 16;
}  // namespace

std::vector<std::uint8_t> EncodeContentAnswer(const ContentAnswer& answer) {
  // Extra payloads are dropped, not refused: with 20 payloads only the first 16 are written, and
  // the count says 16.
  const std::size_t count = answer.payloads.size() < kMaxAnsweredPayloads ? answer.payloads.size() : kMaxAnsweredPayloads;
  std::vector<std::uint8_t> bytes(kHead + count * kEntry);
  PutU32(bytes.data(), answer.lastCommittedUpdate);
  PutU32(bytes.data() + 4, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const HeldPayload& p = answer.payloads[i];
    std::uint8_t* at = bytes.data() + kHead + i * kEntry;
    PutU32(at, p.blockCommand);
    PutU32(at + 4, p.held ? 1u : 0u);
    PutU32(at + 8, p.length);
    PutU32(at + 12, p.crc);
  }
  return bytes;
}

bool DecodeContentAnswer(const std::uint8_t* data, std::size_t length, ContentAnswer& answer) {
  if (data == nullptr || length < kHead) return false;
  const std::uint32_t count = GetU32(data + 4);
  // The count is checked before it sizes anything, and the length must match it exactly: a count
  // of 2 needs 40 bytes.
  if (count > kMaxAnsweredPayloads || length != kHead + count * kEntry) return false;
  answer.lastCommittedUpdate = GetU32(data);
  answer.payloads.assign(count, HeldPayload());
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + kHead + i * kEntry;
    answer.payloads[i].blockCommand = GetU32(at);
    // Only the lowest bit of the held word counts.
    answer.payloads[i].held = (GetU32(at + 4) & 1u) != 0;
    answer.payloads[i].length = GetU32(at + 8);
    answer.payloads[i].crc = GetU32(at + 12);
  }
  return true;
}

}  // namespace qorva
