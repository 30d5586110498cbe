// block_sender.h: the library's side of one block: windowed streaming with selective repair.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "frame.h"

namespace qorva {

struct SendTuning {
  std::uint32_t windowBytes = 1u << 20;  // wire bytes the terminal has not yet seen
  std::uint32_t maxFrame = kMaxFrameData;  // data bytes per data frame
  std::uint32_t pollIntervalMs = 250;    // ask for a STATUS when none came for this long
};

// What the line has done so far on this link. On a clean line a check unit is 16 KiB (0.025% of
// check bytes); once damage was seen the units get shorter as damage gets more frequent, so that
// check bytes and resent bytes stay balanced (unit size near sqrt(4 / damage per byte), 256 bytes to
// 8 KiB).
struct LineQuality {
  // Starts as if 256 KiB had passed clean, so that one early error does not shrink the frames to
  // the minimum for the rest of the link.
  double bytesSent = 256 * 1024;
  double damageEvents = 0;
  static constexpr std::uint32_t kCleanUnitShift = 14;
  std::uint32_t UnitShift() const;
};

class BlockSender {
 public:
  // kFalseReport: the terminal reported what it cannot have seen (cells or transmissions never sent);
  // nothing it says about this block can be trusted any more.
  enum State { kSending, kConfirmed, kRefused, kChecksumMismatch, kFalseReport };

  // data must stay valid while the sender lives.
  BlockSender(const std::uint8_t* data, std::uint32_t length, std::uint16_t tag, std::uint8_t dataType,
              const SendTuning& tuning, LineQuality& quality, std::uint64_t nowMs);

  // Appends frames (repairs first, then new data, then a POLL when one is due) while the window allows,
  // stopping once about budget bytes were appended. Gives the number of bytes appended.
  std::size_t Produce(std::vector<std::uint8_t>& out, std::size_t budget, std::uint64_t nowMs);

  // Takes a STATUS frame of this block's tag. Gives 1 when it confirmed more bytes or ended the block.
  // Only cells already sent can be confirmed: a report of more (or of a transmission never made) ends
  // the block in kFalseReport, and complete counts only once every cell went out.
  int OnStatus(const FrameHeader& header, const std::uint8_t* payload, std::uint64_t nowMs);

  // Names the block by its CRC before any of it goes out, with the index and payload (block command,
  // 0 for any) it is expected at: a terminal that kept the same block from an update abandoned before
  // takes it from there and reports it complete. The data waits for the answer, or a poll interval.
  void Offer(std::uint32_t crc, std::uint32_t index, std::uint32_t payloadCommand, std::uint64_t nowMs);
  bool awaitingOffer() const { return offerPending_ && offerSent_; }
  // Whether the terminal took the block from what it kept, without its data.
  bool takenFromKept() const { return takenFromKept_; }

  // When Produce next has something to do without a STATUS arriving (a POLL falls due).
  std::uint64_t NextPollMs() const { return awaitingOffer() ? std::min(pollDueMs_, offerUntilMs_) : pollDueMs_; }
  // Wire bytes of other blocks still unseen by the terminal: they share the window with this one
  // (the next block streams while the last one is being finished).
  void ShareWindow(std::uint64_t othersUnseen) { othersUnseen_ = othersUnseen; }
  std::uint64_t unseenBytes() const { return unseenBytes_; }
  // Every cell went out and none waits to go again.
  bool allSent() const { return !HasSendable(); }

  // Makes a POLL due at once (reports were set aside and a fresh one is wanted).
  void PollSoon(std::uint64_t nowMs) {
    pollDueMs_ = nowMs;
    pollGapMs_ = tuning_.pollIntervalMs;
  }

  // Whether frames made from now on may carry deflated units (the terminal said it inflates them).
  // Frames made before its answer to the greeting came go plain.
  void AllowCompression(bool on) { compress_ = on; }

  State state() const { return state_; }
  std::uint16_t tag() const { return tag_; }
  // The block's CRC-32, built from its units as new data goes out: whole once every cell went out.
  std::uint32_t crc() const { return crc_; }
  std::uint32_t confirmedBytes() const { return ackedBytes_; }
  // Bytes of the cells sent at least once (new data goes out in order, so those below nextNew_).
  std::uint32_t sentBytes() const { return nextNew_ == 0 ? 0 : CellEndOf(nextNew_ - 1); }
  // Confirmed share of the block, 0..100; 100 only once the terminal's checksum matched.
  int Percent() const;
  std::uint64_t payloadBytesSent() const { return payloadBytesSent_; }
  std::uint64_t resentBytes() const { return resentBytes_; }
  // Data bytes as they went on the line (deflated units at their deflated size), words not counted.
  std::uint64_t storedBytesSent() const { return storedBytesSent_; }

 private:
  enum Cell : std::uint8_t { kUnsent, kInFlight, kAcked, kQueued };
  static SendTuning Clamped(SendTuning tuning);
  bool HasSendable() const { return queuedCells_ > 0 || nextNew_ < cells_; }
  void Ack(std::uint32_t cell);
  void Queue(std::uint32_t cell, bool& runOpen);
  std::uint32_t CellEndOf(std::uint32_t cell) const;
  bool Believable(const FrameHeader& header, const std::uint8_t* payload) const;
  // Fills scratch_ with the units of [from, from + bytes), each with its length word, deflated where it
  // pays. Gives the payload's CRC-32, built without reading a plain unit twice.
  std::uint32_t BuildWordedUnits(std::uint32_t from, std::uint32_t bytes, std::uint32_t unit, bool firstTime);
  // The frame just made (transmission_, wire bytes) counts in the window until the terminal saw it.
  void NoteUnseen(std::size_t wire);
  // Fills scratch_ with the units of [from, from + bytes) in the plain layout (each unit followed by
  // its CRC), from the unit CRCs in unitCrcs_; gives the payload's CRC without reading a byte again.
  std::uint32_t PlainUnitsFromCrcs(std::uint32_t from, std::uint32_t bytes, std::uint32_t unit);

  const std::uint8_t* data_;
  std::uint32_t length_;
  std::uint32_t cells_;
  std::uint16_t tag_;
  std::uint8_t dataType_;
  std::uint32_t crc_;
  SendTuning tuning_;
  LineQuality& quality_;
  State state_ = kSending;

  std::vector<std::uint8_t> scratch_;  // the payload of the frame being built
  std::vector<std::uint8_t> deflated_;
  std::vector<std::uint32_t> unitCrcs_;   // of the frame's units
  std::uint32_t deflatedInFrame_ = 0;     // units BuildWordedUnits stored deflated
  bool compress_ = false;
  std::vector<std::uint8_t> cell_;
  std::vector<std::uint32_t> lastTransmission_;
  std::uint32_t nextNew_ = 0;
  std::uint32_t queuedCells_ = 0;
  std::uint32_t queuedFrom_ = 0;  // no queued cell below it
  std::uint32_t ackedBytes_ = 0;

  std::uint32_t transmission_ = 0;
  std::deque<std::pair<std::uint32_t, std::uint32_t>> unseen_;  // (transmission, wire bytes)
  std::uint64_t unseenBytes_ = 0;
  std::uint64_t othersUnseen_ = 0;
  std::uint64_t pollDueMs_;
  std::uint32_t pollGapMs_;

  bool offerPending_ = false;  // an offer to send, or sent and not answered yet
  bool offerSent_ = false;
  bool takenFromKept_ = false;
  std::uint32_t offerCrc_ = 0;
  std::uint32_t offerIndex_ = 0;
  std::uint32_t offerCommand_ = 0;
  std::uint32_t offerTransmission_ = 0;
  std::uint64_t offerUntilMs_ = 0;

  std::uint64_t payloadBytesSent_ = 0;
  std::uint64_t resentBytes_ = 0;
  std::uint64_t storedBytesSent_ = 0;
};

}  // namespace qorva
