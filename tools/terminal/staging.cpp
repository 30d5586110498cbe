// staging.cpp: keeping confirmed blocks and the commit rule.
#include "staging.h"

#include <cstring>
#include <new>

#include "crc32.h"
#include "frame.h"

namespace terminal {

// Any blocks and failure marks left from an earlier update are discarded first, so a new update
// never inherits them.
void Staging::Begin() {
  Abandon();
  open_ = true;
}

void Staging::Abandon() {
  open_ = false;
  bytes_ = 0;
  // Only the contents are cleared; the fixed per-payload entries stay for the next update.
  for (auto& s : staged_) {
    s.blocks.clear();
    s.failed.clear();
  }
}

// Blocks are moved out to keep in payload then index order; the emptied entries are cleared by the
// final Abandon.
void Staging::Abandon(const Keeper& keep) {
  for (int p = 0; p < kPayloadCount; ++p) {
    if (!staged_[p].failed.empty()) continue;
    for (auto& block : staged_[p].blocks) keep(p, block.first, std::move(block.second));
  }
  Abandon();
}

void Staging::MarkFailed(int payload, const std::string& why) {
  // Only the first reason is kept; later failures of the same payload leave it as it is.
  if (staged_[payload].failed.empty()) staged_[payload].failed = why;
}

std::uint32_t Staging::Place(int payload, std::uint32_t index, const std::uint8_t* data, std::uint32_t length,
                             std::uint32_t crc, std::string& why) {
  // Computed in 64 bits so a large index cannot wrap; e.g. index 3 places a block at 1,572,864.
  const std::uint64_t offset = static_cast<std::uint64_t>(index) * kBlockSpan;
  if (length > kBlockSpan || offset >= kMaxPayloadSize || offset + length > kMaxPayloadSize) {
    why = "block " + std::to_string(index) + " of " + std::to_string(length) + " bytes lies beyond " +
          std::to_string(kMaxPayloadSize) + " bytes";
    return qorva::kResultBadParameter;
  }
  Staged& s = staged_[payload];
  auto old = s.blocks.find(index);
  if (old != s.blocks.end()) {  // a block sent again replaces the one before
    // Subtracting the old size keeps bytes_ equal to the sum of held blocks; the old block is
    // erased before new memory is taken.
    bytes_ -= old->second.bytes.size();
    s.blocks.erase(old);
  }
  StagedBlock block;
  // On refusal nothing is stored for this index, even if a block with that index was held before
  // this call.
  if (!block.memory.Take(memory_, length, memory_.limit())) {
    why = "no room for block " + std::to_string(index) + ": the terminal holds " + std::to_string(memory_.used()) +
          " of its " + std::to_string(memory_.limit()) + " bytes for received data";
    return qorva::kResultStorage;
  }
  try {
    block.bytes.assign(data, data + length);
    block.crc = crc;
    s.blocks.emplace(index, std::move(block));
  } catch (const std::bad_alloc&) {
    // bytes_ is not raised on this path, matching the map that did not get the block.
    why = "no memory for block " + std::to_string(index);
    return qorva::kResultStorage;
  }
  bytes_ += length;
  return qorva::kResultDone;
}

int Staging::Assemble(const Staged& s, std::vector<std::uint8_t>& bytes, std::uint32_t& crc, std::string& why) const {
  std::uint32_t expect = 0;
  std::uint64_t length = 0;
  // The map walks in index order, so a gap shows as the first index not equal to expect: blocks 0,
  // 1, 3 give "block 2 was never confirmed".
  for (const auto& block : s.blocks) {
    if (block.first != expect) {
      why = "block " + std::to_string(expect) + " was never confirmed";
      return 0;
    }
    // Each block before this one must be a full 524,288 bytes: after blocks of 524,288 and 1,000
    // bytes, a third sees 525,288 and names block 1.
    if (length % kBlockSpan != 0) {
      why = "block " + std::to_string(expect - 1) + " is short but not the last";
      return 0;
    }
    length += block.second.bytes.size();
    ++expect;
  }
  try {
    // A single reserve means the inserts below do not reallocate, so only this step is guarded for
    // running out of memory.
    bytes.reserve(length);
  } catch (const std::bad_alloc&) {
    why = "no memory to put its " + std::to_string(length) + " bytes together";
    return 0;
  }
  crc = 0;
  for (const auto& block : s.blocks) {
    bytes.insert(bytes.end(), block.second.bytes.begin(), block.second.bytes.end());
    // The payload's CRC is chained from each block's own CRC and length, starting from 0, without
    // reading the bytes again.
    crc = qorva::Crc32Combine(crc, block.second.crc, block.second.bytes.size());
  }
  return 1;
}

Staging::Outcome Staging::Finish() {
  Outcome outcome;
  for (int p = 0; p < kPayloadCount; ++p) {
    Staged& s = staged_[p];
    // A payload this update never touched neither commits nor shows up in rejected.
    if (s.blocks.empty() && s.failed.empty()) continue;
    std::string why = s.failed;
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    // A marked failure skips assembly, a failed assembly skips CheckPayload, and each step that
    // fails leaves its reason in why.
    if (why.empty() && Assemble(s, bytes, crc, why)) CheckPayload(p, bytes, why);
    s.blocks.clear();  // the blocks' memory goes back before the next payload is put together
    if (why.empty()) {
      outcome.commit.push_back(CommitItem{p, std::move(bytes), crc});
    } else {
      outcome.rejected.push_back(std::string(PayloadFile(p)) + ": " + why);
    }
  }
  // Closes the update and clears the failure marks and the byte count.
  Abandon();
  return outcome;
}

}  // namespace terminal
