// update_slot.cpp: opening, filling, committing and abandoning the terminal's one update.
#include "update_slot.h"

#include "block_geometry.h"
#include "crc32.h"
#include "frame.h"
#include "terminal_log.h"

namespace terminal {

std::uint32_t UpdateSlot::Begin(std::uint64_t connection, std::string& reason) {
  std::lock_guard<std::mutex> guard(lock_);
  // A different connection holding the slot answers busy; holder_ 0 means no update is open, and
  // the caller itself holding it falls through to a restart.
  if (holder_ != 0 && holder_ != connection) {
    stats_.Count(&TerminalStats::updatesRefusedBusy);
    reason = "another connection holds an open update; one update at a time";
    return qorva::kResultBusy;
  }
  // The same connection beginning again gives up its open update first, so its unfinished blocks
  // become left-overs before staging_.Begin starts a fresh update.
  if (holder_ == connection) AbandonLocked("a new update began before the last one ended");
  staging_.Begin();
  holder_ = connection;
  // Called when the update opens, because left-overs from an earlier abandon may already leave
  // less than two blocks' room.
  KeepRoomLocked();
  reason = "update started";
  return qorva::kResultDone;
}

std::uint32_t UpdateSlot::Place(std::uint64_t connection, int payload, std::uint32_t index, const std::uint8_t* data,
                                std::uint32_t length, std::uint32_t crc, std::string& reason) {
  std::lock_guard<std::mutex> guard(lock_);
  if (holder_ != connection) {
    reason = "no update under way (command 129 with parameter 0 starts one)";
    return qorva::kResultNoUpdate;
  }
  std::uint32_t result = staging_.Place(payload, index, data, length, crc, reason);
  // The second try runs only when dropping freed bytes; 0 freed means nothing changed, so the
  // storage refusal stands.
  if (result == qorva::kResultStorage && DropLeftOversLocked("the open update needs their memory") > 0) {
    result = staging_.Place(payload, index, data, length, crc, reason);  // the update under way comes first
  }
  // The peak and the room check follow only a block that was placed, since only then has staging
  // grown.
  if (result == qorva::kResultDone) {
    stats_.NoteStaged(staging_.bytes());
    KeepRoomLocked();
  }
  return result;
}

void UpdateSlot::MarkFailed(std::uint64_t connection, int payload, const std::string& why) {
  std::lock_guard<std::mutex> guard(lock_);
  // A MarkFailed call from a connection that does not hold the update changes nothing.
  if (holder_ == connection) staging_.MarkFailed(payload, why);
}

bool UpdateSlot::Holds(std::uint64_t connection) const { return holder_ == connection; }

void UpdateSlot::Abandon(std::uint64_t connection, const std::string& why) {
  // The unlocked read only saves taking the lock for connections without an update; the check
  // repeats under the lock because the slot may have changed in between.
  if (holder_ != connection) return;  // only this connection can make it so
  std::lock_guard<std::mutex> guard(lock_);
  if (holder_ == connection) AbandonLocked(why);
}

void UpdateSlot::AbandonLocked(const std::string& why) {
  std::size_t kept = 0;
  // Each staged block is offered to leftOvers_.Keep; a null result means it was not kept, so it is
  // neither counted nor damaged.
  staging_.Abandon([&](int payload, std::uint32_t index, StagedBlock&& block) {
    StagedBlock* k = leftOvers_.Keep(payload, index, std::move(block));
    if (k == nullptr) return;
    ++kept;
    // exchange(false) clears the flag as it reads it, so one DamageNextLeftOver damages one
    // non-empty kept block once.
    if (!k->bytes.empty() && damageNextLeftOver_.exchange(false)) {
      k->bytes[k->bytes.size() / 2] ^= 0x01;
      stats_.Count(&TerminalStats::faultsFired);
      LogInfo("fault: damaged a kept block");
    }
  });
  // The slot is freed before the abandon is recorded, so it is open to any connection once the
  // lock is released.
  holder_ = 0;
  int n = store_.RecordUpdate("abandoned (" + why + "), nothing committed");
  LogInfo("update " + std::to_string(n) + " abandoned: " + why);
  if (kept > 0) LogInfo("kept " + std::to_string(kept) + " blocks of the abandoned update for a write started again");
}

bool UpdateSlot::HasLeftOvers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !leftOvers_.empty();
}

bool UpdateSlot::TakeLeftOver(std::uint64_t connection, int payload, std::uint32_t index, std::uint32_t length,
                              std::uint32_t crc, std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // connection 0 is excluded because it would match holder_ whenever no update is open; success
  // needs Take to report exactly 1.
  return holder_ == connection && connection != 0 && leftOvers_.Take(payload, index, length, crc, bytes) == 1;
}

std::uint64_t UpdateSlot::DropLeftOvers(const std::string& why) {
  std::lock_guard<std::mutex> guard(lock_);
  return DropLeftOversLocked(why);
}

// The open update's connection holds up to two blocks outside staging (one under way, one waiting for
// its command), each taken from the budget before it is placed; kept blocks must not be what refuses
// them.
void UpdateSlot::KeepRoomLocked() {
  const std::uint64_t room = 2ull * qorva::kMaxBlockLength;
  const std::uint64_t used = memory_.used();
  // Testing used > limit first keeps limit - used from wrapping below zero. For example, with a
  // limit of 100 and 95 used, 5 bytes are left; if that is less than two maximum blocks, the
  // left-overs are dropped.
  if (used > memory_.limit() || memory_.limit() - used < room) {
    DropLeftOversLocked("the open update needs room for its next blocks");
  }
}

std::uint64_t UpdateSlot::DropLeftOversLocked(const std::string& why) {
  // The count is read before Clear empties the store; only freed comes from Clear.
  const std::size_t count = leftOvers_.count();
  const std::uint64_t freed = leftOvers_.Clear();
  if (count > 0) {
    LogInfo("dropped " + std::to_string(count) + " kept blocks (" + std::to_string(freed) + " bytes): " + why);
  }
  return freed;
}

std::uint32_t UpdateSlot::End(std::uint64_t connection, std::string& reason) {
  std::lock_guard<std::mutex> guard(lock_);
  if (holder_ != connection) {
    reason = "no update under way";
    return qorva::kResultNoUpdate;
  }
  // The slot is freed and the left-overs dropped before Finish, so even a storage failure further
  // down leaves no open update and nothing to reuse.
  holder_ = 0;
  leftOvers_.Clear();  // whatever the outcome, the content now is what it is: nothing is started again
  Staging::Outcome outcome = staging_.Finish();
  // The flag is consumed only when there is something to commit; an update that commits nothing
  // leaves it set for the next one.
  if (!outcome.commit.empty() && alterNextCommit_.exchange(false)) {
    // The terminal's records describe what it stores, so the altered bytes get their own checksum.
    for (CommitItem& item : outcome.commit) {
      if (item.bytes.empty()) continue;
      item.bytes.back() ^= 0xFF;
      item.crc = qorva::Crc32(item.bytes.data(), item.bytes.size());
    }
    LogInfo("fault: committing altered content");
  }
  // With nothing whole and nothing rejected, the update is only recorded and still answers done.
  if (outcome.commit.empty() && outcome.rejected.empty()) {
    int n = store_.RecordUpdate("empty, nothing committed");
    reason = "update " + std::to_string(n) + " was empty";
    return qorva::kResultDone;
  }
  std::string text;
  std::string rejected;
  if (!outcome.commit.empty()) {
    text = "committed";
    for (const CommitItem& item : outcome.commit) {
      text += std::string(" ") + PayloadFile(item.payload) + " (" + std::to_string(item.bytes.size()) + " bytes, crc32 " +
              HexText(item.crc) + ")";
    }
  }
  // text gets every rejection for the record, while rejected gets them alone for the reason sent
  // back.
  for (const std::string& r : outcome.rejected) {
    text += (text.empty() ? "" : "; ") + std::string("rejected ") + r;
    rejected += (rejected.empty() ? "" : "; ") + r;
  }
  int n = 0;
  if (!outcome.commit.empty()) {
    std::string why;
    n = store_.Commit(outcome.commit, text, why);
    // A number of 0 from Commit means nothing was stored.
    if (n == 0) {
      // The folder is as it was, manifest included; the log and the answer say what failed.
      LogError("storing the update: " + why);
      reason = why;
      return qorva::kResultStorage;
    }
    stats_.Count(&TerminalStats::updatesCommitted);
  } else {
    // With only rejections, the update is recorded without a commit.
    n = store_.RecordUpdate(text);
  }
  // Any rejection makes the answer payload invalid, even when other payloads were committed above.
  if (!rejected.empty()) {
    reason = rejected;
    return qorva::kResultPayloadInvalid;
  }
  reason = "update " + std::to_string(n) + " " + text;
  return qorva::kResultDone;
}

qorva::ContentAnswer UpdateSlot::Content() const {
  std::lock_guard<std::mutex> guard(lock_);
  return store_.Answer();
}

}  // namespace terminal
