// left_overs.h: the confirmed blocks of an abandoned update, kept so that a write started again can
// take them instead of receiving them again.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "staging.h"

namespace terminal {

// Kept by payload and block index; a block kept again at the same place replaces the one before. Each
// block keeps the memory it held in staging, so kept blocks stay within the terminal's budget. Not
// thread-safe: the terminal reaches it through its update slot, under that slot's lock.
class LeftOvers {
 public:
  // Keeps block as block index of payload. Gives the kept block, or nullptr when there was no memory
  // to file it (it is then let go).
  StagedBlock* Keep(int payload, std::uint32_t index, StagedBlock&& block);

  // Copies out the kept block index of payload (-1: of any payload) with that length and CRC-32; it
  // stays kept. Its bytes are checked against the CRC again first: a block that no longer matches is
  // dropped (with a log line), never handed out. Gives 1, or 0 when none matches or the copy found no
  // memory.
  int Take(int payload, std::uint32_t index, std::uint32_t length, std::uint32_t crc,
           std::vector<std::uint8_t>& bytes);

  // Lets go of every kept block and the memory it holds; gives the bytes given back.
  std::uint64_t Clear();

  bool empty() const { return blocks_.empty(); }
  std::size_t count() const { return blocks_.size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::map<std::pair<int, std::uint32_t>, StagedBlock> blocks_;
  std::uint64_t bytes_ = 0;
};

}  // namespace terminal
