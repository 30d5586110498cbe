// block_receiver.h: the terminal's side of one block: places data frames, tracks holes, builds STATUS.
#pragma once
#include <cstdint>
#include <vector>

#include "frame.h"

namespace qorva {

class BlockReceiver {
 public:
  // Takes the block named by the first DATA or POLL frame of a new tag. Gives 0 (and the block is
  // refused) when it is longer than maxLength, its data type is not accepted or memory runs out.
  int Begin(const FrameHeader& first, std::uint32_t maxLength);

  // Takes a DATA frame of this block (payloadOk false: the header was sound, the payload not).
  // Gives true when a STATUS should go out now: a hole appeared, the block's end or completion was
  // reached, or new data came in and the last STATUS is a while ago (by bytes or by time).
  bool OnData(const FrameHeader& header, const std::uint8_t* payload, bool payloadOk, std::uint64_t nowMs);

  // The whole block at once, from bytes the terminal already holds (a block offered by its CRC): it is
  // complete, with that CRC.
  void TakeWhole(const std::uint8_t* bytes, std::uint32_t crc, std::uint32_t transmission);

  // Gives the block up (no room, bad geometry, or the terminal dropped it): its memory goes, and every
  // STATUS from now on says refused.
  void Refuse();

  // A POLL always gets a STATUS; it tells the receiver everything before it was sent.
  void OnPoll(const FrameHeader& header);

  // Appends a STATUS frame describing what arrived.
  void AppendStatus(std::vector<std::uint8_t>& out, std::uint64_t nowMs);

  std::uint16_t tag() const { return tag_; }
  std::uint32_t length() const { return length_; }
  std::uint8_t dataType() const { return dataType_; }
  bool complete() const { return complete_; }
  bool refused() const { return refused_; }
  std::uint32_t crc() const { return crc_; }
  const std::uint8_t* data() const { return data_.data(); }
  std::uint32_t damagedFrames() const { return damagedFrames_; }
  std::uint32_t inflatedUnits() const { return inflatedUnits_; }  // deflated units taken
  std::uint32_t receivedBytes() const { return receivedBytes_; }  // data bytes in, each counted once

 private:
  // A DATA frame whose units carry length words (and may be deflated); gives OnData's answer.
  bool OnWordedData(const FrameHeader& header, const std::uint8_t* payload, bool payloadOk, std::uint64_t nowMs);
  // After a frame's units were taken: completion, and whether a STATUS should go out now.
  bool AfterData(bool now, std::uint32_t end, std::uint64_t nowMs);
  // Keeps the cells of a checked span not yet held; crc is the span's CRC-32, known from its check.
  void Store(std::uint32_t offset, const std::uint8_t* data, std::uint32_t bytes, std::uint32_t crc);
  void KeepRun(std::uint32_t firstCell, std::uint32_t endCell, std::uint32_t crc);

  std::uint16_t tag_ = 0;
  std::uint8_t dataType_ = 0;
  std::uint32_t length_ = 0;
  std::uint32_t cells_ = 0;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> have_;
  std::vector<std::uint8_t> inflated_;  // one unit, inflated
  // Cells arrive in runs whose CRC is known from their checks; the block's CRC is built from them at
  // the end, so no byte is read again. runCells_[c] > 0 where a run starts at cell c.
  std::vector<std::uint32_t> runCrc_;
  std::vector<std::uint32_t> runCells_;
  std::uint32_t haveCells_ = 0;
  std::uint32_t receivedBytes_ = 0;
  std::uint32_t contiguousCells_ = 0;
  std::uint32_t highCells_ = 0;  // no cell at or above it has been seen, sound or damaged
  std::uint32_t maxTransmission_ = 0;
  std::uint32_t bytesSinceStatus_ = 0;
  std::uint32_t ackEvery_ = 0;
  std::uint64_t lastStatusMs_ = 0;
  std::uint32_t damagedFrames_ = 0;
  std::uint32_t inflatedUnits_ = 0;
  std::uint32_t crc_ = 0;
  bool complete_ = false;
  bool refused_ = false;
};

}  // namespace qorva
