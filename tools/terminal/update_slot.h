// update_slot.h: the one update open across the whole terminal: which connection holds it, its
// staging, and its end in a commit. Every connection reaches the content store through it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "content_store.h"
#include "left_overs.h"
#include "memory_budget.h"
#include "staging.h"
#include "terminal_stats.h"

namespace terminal {

// Connections are named by a number from 1; each call names the caller. The results are the reply
// results of the commands (frame.h).
class UpdateSlot {
 public:
  UpdateSlot(ContentStore& store, MemoryBudget& memory, StatsCounter& stats)
      : store_(store), memory_(memory), staging_(memory), stats_(stats) {}

  // 129/0: done, or busy while another connection holds an open update. The caller's own open
  // update is abandoned first.
  std::uint32_t Begin(std::uint64_t connection, std::string& reason);

  // A confirmed block command: keeps the block in the caller's update (no update: no such update).
  std::uint32_t Place(std::uint64_t connection, int payload, std::uint32_t index, const std::uint8_t* data,
                      std::uint32_t length, std::uint32_t crc, std::string& reason);

  // A block command of payload failed in the caller's update.
  void MarkFailed(std::uint64_t connection, int payload, const std::string& why);

  // 129/1: ends the caller's update and commits what is whole.
  std::uint32_t End(std::uint64_t connection, std::string& reason);

  // Gives up the caller's open update, if it holds one: nothing of it is committed, but the blocks of
  // its payloads not marked failed are kept for a write started again (left-overs). Every end through
  // End lets go of them.
  void Abandon(std::uint64_t connection, const std::string& why);

  // Whether blocks of an abandoned update are kept (the greeting's answer says so).
  bool HasLeftOvers() const;

  // For the connection that holds the open update: copies out the kept block index of payload (-1:
  // of any payload) with that length and CRC-32, which stays kept. A kept block whose bytes no longer
  // match its CRC is dropped, never handed out. The copy enters the update only through Place.
  bool TakeLeftOver(std::uint64_t connection, int payload, std::uint32_t index, std::uint32_t length,
                    std::uint32_t crc, std::vector<std::uint8_t>& bytes);

  // Lets go of every kept block so the open update finds room in the memory budget; gives the bytes
  // given back (0: there was nothing to drop, so trying again cannot help). The slot itself drops them
  // when a block of the open update finds no room in staging, and whenever less room is left than the
  // open update's connection may hold in blocks under way (two blocks).
  std::uint64_t DropLeftOvers(const std::string& why);

  bool Holds(std::uint64_t connection) const;

  // What the content store holds now (the content query).
  qorva::ContentAnswer Content() const;

  // The next commit stores every payload with its last byte inverted (--alter-commit): content that
  // differs from what the library sent although every command answered success.
  void AlterNextCommit() { alterNextCommit_ = true; }

  // The first block kept after the next abandon gets one bit of its bytes flipped (--damage-left-over):
  // a kept block that changed in memory, which must be sent again rather than reused.
  void DamageNextLeftOver() { damageNextLeftOver_ = true; }

 private:
  void AbandonLocked(const std::string& why);
  std::uint64_t DropLeftOversLocked(const std::string& why);
  void KeepRoomLocked();

  mutable std::mutex lock_;
  // 0: no update open. Changed only under the lock, read without it: every connection asks on every
  // turn of its loop, and must not wait while another commits.
  std::atomic<std::uint64_t> holder_{0};
  std::atomic<bool> alterNextCommit_{false};
  std::atomic<bool> damageNextLeftOver_{false};
  ContentStore& store_;
  MemoryBudget& memory_;
  Staging staging_;
  LeftOvers leftOvers_;
  StatsCounter& stats_;
};

}  // namespace terminal
