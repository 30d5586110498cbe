// block_receiver.cpp: cell bookkeeping of a block under way on the terminal's side.
#include "block_receiver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "block_geometry.h"
#include "crc32.h"
#include "wire.h"

namespace qorva {

namespace {
constexpr std::uint64_t kStatusEveryMs = 250;
}  // namespace

int BlockReceiver::Begin(const FrameHeader& first, std::uint32_t maxLength) {
  tag_ = first.tag;
  dataType_ = first.type == kData ? first.flags : kPayloadDataType;
  length_ = first.c;
  cells_ = CellCount(length_);
  haveCells_ = receivedBytes_ = contiguousCells_ = highCells_ = maxTransmission_ = 0;
  bytesSinceStatus_ = damagedFrames_ = crc_ = 0;
  lastStatusMs_ = 0;
  complete_ = refused_ = false;
  // Roughly one STATUS per percent of the block: smooth progress at little cost on the return path.
  ackEvery_ = std::min<std::uint32_t>(16384, std::max<std::uint32_t>(2048, length_ / 100));
  if (length_ > maxLength || dataType_ != kPayloadDataType) {
    Refuse();
    return 0;
  }
  try {
    data_.assign(length_, 0xFF);
    have_.assign(cells_, 0);
  } catch (const std::bad_alloc&) {
    Refuse();
    return 0;
  }
  return 1;
}

void BlockReceiver::Refuse() {
  refused_ = true;
  data_.clear();
  have_.clear();
}

bool BlockReceiver::OnData(const FrameHeader& h, const std::uint8_t* payload, bool payloadOk, std::uint64_t nowMs) {
  if (refused_) return true;
  maxTransmission_ = std::max(maxTransmission_, h.b);
  if (complete_) return false;  // a late copy of something already in
  const std::uint32_t offset = h.a;
  const std::uint32_t end = offset + h.length;
  const bool geometryOk = h.c == length_ && h.flags == dataType_ && offset % kCellSize == 0 &&
                          end >= offset && end <= length_ &&
                          (end == length_ ? (length_ == 0 || h.length > 0) : h.length % kCellSize == 0 && h.length > 0);
  if (!geometryOk) {
    Refuse();
    return true;
  }
  const std::uint32_t first = length_ == 0 ? 0 : offset / kCellSize;
  const std::uint32_t last = length_ == 0 ? 1 : CellAt(end, length_);
  bool now = first > highCells_;  // frames arrive in order: cells skipped over were lost
  highCells_ = std::max(highCells_, last);
  if (!payloadOk) {
    ++damagedFrames_;
    return true;
  }
  for (std::uint32_t cell = first; cell < last; ++cell) {
    if (have_[cell]) continue;
    const std::uint32_t from = CellStart(cell);
    const std::uint32_t bytes = CellEnd(cell, length_) - from;
    if (bytes > 0) std::memcpy(data_.data() + from, payload + (from - offset), bytes);
    have_[cell] = 1;
    ++haveCells_;
    receivedBytes_ += bytes;
    bytesSinceStatus_ += bytes;
  }
  while (contiguousCells_ < cells_ && have_[contiguousCells_]) ++contiguousCells_;
  if (haveCells_ == cells_) {
    complete_ = true;
    crc_ = Crc32(data_.data(), length_);
    have_.clear();
    have_.shrink_to_fit();
    return true;
  }
  // On a slow line the byte threshold alone could leave the sender without news for seconds.
  const bool stale = bytesSinceStatus_ > 0 && nowMs >= lastStatusMs_ + kStatusEveryMs;
  return now || end == length_ || bytesSinceStatus_ >= ackEvery_ || stale;
}

void BlockReceiver::OnPoll(const FrameHeader& h) {
  maxTransmission_ = std::max(maxTransmission_, h.b);
}

void BlockReceiver::AppendStatus(std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  std::uint8_t payload[8 + kMaxStatusRanges * 8];
  std::uint32_t size = 8;
  FrameHeader h;
  h.type = kStatus;
  h.tag = tag_;
  h.b = maxTransmission_;
  if (refused_) {
    h.flags = kStatusRefused;
  } else if (complete_) {
    h.flags = kStatusComplete;
    h.a = h.c = cells_;
  } else {
    h.a = contiguousCells_;
    h.c = highCells_;
    std::uint32_t count = 0;
    std::uint32_t cell = contiguousCells_;
    while (cell < highCells_) {
      if (have_[cell]) {
        ++cell;
        continue;
      }
      std::uint32_t run = cell;
      while (run < highCells_ && !have_[run]) ++run;
      if (count == kMaxStatusRanges) {
        h.flags |= kStatusTruncated;
        break;
      }
      PutU32(payload + size, CellStart(cell));
      PutU32(payload + size + 4, CellEnd(run - 1, length_) - CellStart(cell));
      size += 8;
      ++count;
      cell = run;
    }
  }
  PutU32(payload, receivedBytes_);
  PutU32(payload + 4, crc_);
  h.length = static_cast<std::uint16_t>(size);
  AppendFrame(out, h, payload);
  bytesSinceStatus_ = 0;
  lastStatusMs_ = nowMs;
}

}  // namespace qorva
