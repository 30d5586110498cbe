// staging.cpp: placing blocks and the commit rule.
#include "staging.h"

#include <cstring>
#include <new>

namespace terminal {

void Staging::Begin() {
  Abandon();
  open_ = true;
}

void Staging::Abandon() {
  open_ = false;
  for (auto& s : staged_) {
    std::vector<std::uint8_t>().swap(s.bytes);
    s.blocks.clear();
    s.failed.clear();
  }
}

void Staging::MarkFailed(int payload, const std::string& why) {
  if (staged_[payload].failed.empty()) staged_[payload].failed = why;
}

int Staging::Place(int payload, std::uint32_t index, const std::uint8_t* data, std::uint32_t length, std::string& why) {
  const std::uint64_t offset = static_cast<std::uint64_t>(index) * kBlockSpan;
  if (length > kBlockSpan || offset + length > kMaxPayloadSize) {
    why = "block " + std::to_string(index) + " of " + std::to_string(length) + " bytes lies beyond " +
          std::to_string(kMaxPayloadSize) + " bytes";
    return 0;
  }
  Staged& s = staged_[payload];
  try {
    if (s.bytes.size() < offset + length) s.bytes.resize(offset + length, 0xFF);
  } catch (const std::bad_alloc&) {
    why = "no memory for block " + std::to_string(index);
    return 0;
  }
  if (length > 0) std::memcpy(s.bytes.data() + offset, data, length);
  s.blocks[index] = length;
  return 1;
}

Staging::Outcome Staging::Finish() {
  Outcome outcome;
  for (int p = 0; p < kPayloadCount; ++p) {
    Staged& s = staged_[p];
    if (s.blocks.empty() && s.failed.empty()) continue;
    std::string why = s.failed;
    std::uint32_t expect = 0;
    std::uint64_t length = 0;
    for (const auto& block : s.blocks) {
      if (!why.empty()) break;
      if (block.first != expect) {
        why = "block " + std::to_string(expect) + " was never confirmed";
        break;
      }
      if (length % kBlockSpan != 0) {
        why = "block " + std::to_string(expect - 1) + " is short but not the last";
        break;
      }
      length += block.second;
      ++expect;
    }
    std::vector<std::uint8_t> bytes;
    if (why.empty()) {
      s.bytes.resize(length);
      bytes.swap(s.bytes);
      CheckPayload(p, bytes, why);
    }
    if (why.empty()) {
      outcome.commit.push_back(CommitItem{p, std::move(bytes)});
    } else {
      outcome.rejected.push_back(std::string(PayloadFile(p)) + ": " + why);
    }
  }
  Abandon();
  return outcome;
}

}  // namespace terminal
