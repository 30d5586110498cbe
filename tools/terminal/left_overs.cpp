// left_overs.cpp: keeping, handing out and letting go of the blocks of an abandoned update.
#include "left_overs.h"

#include <new>

#include "crc32.h"
#include "payloads.h"
#include "terminal_log.h"

namespace terminal {

StagedBlock* LeftOvers::Keep(int payload, std::uint32_t index, StagedBlock&& block) {
  const std::uint64_t length = block.bytes.size();
  try {
    auto place = blocks_.find({payload, index});
    if (place != blocks_.end()) {
      bytes_ -= place->second.bytes.size();
      place->second = std::move(block);
    } else {
      place = blocks_.emplace(std::make_pair(payload, index), std::move(block)).first;
    }
    bytes_ += length;
    return &place->second;
  } catch (const std::bad_alloc&) {
    return nullptr;  // block, still the caller's, gives its memory back as it goes
  }
}

int LeftOvers::Take(int payload, std::uint32_t index, std::uint32_t length, std::uint32_t crc,
                    std::vector<std::uint8_t>& bytes) {
  if (payload < -1 || payload >= kPayloadCount) return 0;
  const int first = payload < 0 ? 0 : payload;
  const int last = payload < 0 ? kPayloadCount - 1 : payload;
  for (int p = first; p <= last; ++p) {
    auto kept = blocks_.find({p, index});
    if (kept == blocks_.end() || kept->second.bytes.size() != length || kept->second.crc != crc) continue;
    // The block was checked when it arrived, but it has lain in memory since: what is handed out must
    // still be what was confirmed.
    if (qorva::Crc32(kept->second.bytes.data(), length) != crc) {
      LogInfo("dropped kept block " + std::to_string(index) + " of " + PayloadFile(p) +
              ": its bytes no longer match their crc32 " + HexText(crc));
      bytes_ -= length;
      blocks_.erase(kept);
      continue;
    }
    try {
      bytes.assign(kept->second.bytes.begin(), kept->second.bytes.end());
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 1;
  }
  return 0;
}

std::uint64_t LeftOvers::Clear() {
  const std::uint64_t freed = bytes_;
  blocks_.clear();
  bytes_ = 0;
  return freed;
}

}  // namespace terminal
