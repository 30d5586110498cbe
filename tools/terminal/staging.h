// staging.h: an update under way: confirmed blocks kept by index, committed only when whole.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "memory_budget.h"
#include "payloads.h"

namespace terminal {

struct CommitItem {
  int payload;
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc;  // of bytes, built from the blocks' own CRCs: the payload is not read again
};

// A confirmed block with the memory it holds from the terminal's budget.
struct StagedBlock {
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc = 0;  // as confirmed by its block command
  MemoryHold memory;
};

// Blocks are kept one by one, not in a payload-sized buffer: a block placed far out costs its own
// bytes, never the gap before it. Every byte kept is taken from the terminal's memory budget.
class Staging {
 public:
  explicit Staging(MemoryBudget& memory) : memory_(memory) {}

  bool open() const { return open_; }
  void Begin();
  void Abandon();

  // Ends the update without a commit, handing each block of a payload not marked failed to keep (in
  // payload, then index order); the blocks of a payload marked failed are let go.
  using Keeper = std::function<void(int payload, std::uint32_t index, StagedBlock&& block)>;
  void Abandon(const Keeper& keep);

  // Keeps a confirmed block of payload as block index (placed at index x 524,288); crc is the block's
  // CRC-32, as confirmed. Gives the reply result: done; bad parameter for a block beyond the largest
  // payload; storage when memory ran out.
  std::uint32_t Place(int payload, std::uint32_t index, const std::uint8_t* data, std::uint32_t length,
                      std::uint32_t crc, std::string& why);

  // A block command of payload failed: the payload cannot be whole, so this update will not commit it.
  void MarkFailed(int payload, const std::string& why);

  // Bytes the update holds now, over all payloads.
  std::uint64_t bytes() const { return bytes_; }

  // Ends the update. Payloads with blocks 0..n-1 (each but the last of 524,288 bytes) that pass their
  // rules go to commit; the others are listed in rejected with the reason.
  struct Outcome {
    std::vector<CommitItem> commit;
    std::vector<std::string> rejected;
  };
  Outcome Finish();

 private:
  struct Staged {
    std::map<std::uint32_t, StagedBlock> blocks;  // by index
    std::string failed;
  };
  int Assemble(const Staged& s, std::vector<std::uint8_t>& bytes, std::uint32_t& crc, std::string& why) const;

  MemoryBudget& memory_;
  bool open_ = false;
  std::uint64_t bytes_ = 0;
  Staged staged_[kPayloadCount];
};

}  // namespace terminal
