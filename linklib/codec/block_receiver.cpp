// block_receiver.cpp: cell bookkeeping of a block under way on the terminal's side.
#include "block_receiver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "block_geometry.h"
#include "crc32.h"
#include "unit_deflate.h"
#include "wire.h"

namespace qorva {

namespace {
constexpr std::uint64_t kStatusEveryMs = 250;
}  // namespace

int BlockReceiver::Begin(const FrameHeader& first, std::uint32_t maxLength) {
  tag_ = first.tag;
  dataType_ = first.type == kData || first.type == kOffer ? first.flags : kPayloadDataType;
  length_ = BlockLengthOf(first.c);
  cells_ = CellCount(length_);
  haveCells_ = receivedBytes_ = contiguousCells_ = highCells_ = maxTransmission_ = 0;
  bytesSinceStatus_ = damagedFrames_ = inflatedUnits_ = crc_ = 0;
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
    runCrc_.assign(cells_, 0);
    runCells_.assign(cells_, 0);
  } catch (const std::bad_alloc&) {
    Refuse();
    return 0;
  }
  return 1;
}

void BlockReceiver::TakeWhole(const std::uint8_t* bytes, std::uint32_t crc, std::uint32_t transmission) {
  if (refused_ || complete_) return;
  std::memcpy(data_.data(), bytes, length_);
  std::fill(have_.begin(), have_.end(), 1);
  haveCells_ = contiguousCells_ = highCells_ = cells_;
  receivedBytes_ = length_;
  maxTransmission_ = std::max(maxTransmission_, transmission);
  crc_ = crc;
  complete_ = true;
}

void BlockReceiver::Refuse() {
  refused_ = true;
  data_.clear();
  have_.clear();
  runCrc_.clear();
  runCells_.clear();
}

bool BlockReceiver::OnData(const FrameHeader& h, const std::uint8_t* payload, bool payloadOk, std::uint64_t nowMs) {
  if (refused_) return true;
  maxTransmission_ = std::max(maxTransmission_, h.b);
  if (complete_) return false;  // a late copy of something already in
  if (UnitWordsOf(h.c)) return OnWordedData(h, payload, payloadOk, nowMs);
  const std::uint32_t offset = h.a;
  const std::uint32_t unitShift = UnitShiftOf(h.c);
  std::uint32_t bytes = 0;
  const bool sizeOk = DataBytesFor(h.length, unitShift, bytes) == 1;
  const std::uint32_t end = offset + bytes;
  const bool geometryOk = sizeOk && BlockLengthOf(h.c) == length_ && h.flags == dataType_ && offset % kCellSize == 0 &&
                          end >= offset && end <= length_ &&
                          (end == length_ ? (length_ == 0 || bytes > 0) : bytes % kCellSize == 0 && bytes > 0);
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
    now = true;
    if (unitShift == 0) return true;
  }
  // Unit by unit: a damaged frame still gives every unit whose own check holds.
  const std::uint32_t unit = unitShift == 0 ? (bytes > 0 ? bytes : 1) : 1u << unitShift;
  // A frame with no data has no unit, whatever unit size it names, and so no unit check to read.
  const std::uint32_t check = unitShift == 0 || bytes == 0 ? 0 : 4;
  for (std::uint32_t done = 0, at = 0; done < bytes || (bytes == 0 && done == 0); at += unit + check) {
    const std::uint32_t n = std::min(unit, bytes - done);
    const std::uint8_t* data = payload + at;
    // The unit's CRC travels after it; under a sound frame check it is taken as read, so each byte is
    // checked once, by the parser. (Frames without units, which the library sends only for empty
    // blocks, are summed here.)
    const std::uint32_t crc = check == 0 ? (n == 0 ? 0 : Crc32(data, n)) : GetU32(data + n);
    const bool sound = payloadOk || crc == Crc32(data, n);
    if (sound) Store(offset + done, data, n, crc);
    done += n;
    if (bytes == 0) break;
  }
  return AfterData(now, end, nowMs);
}

bool BlockReceiver::OnWordedData(const FrameHeader& h, const std::uint8_t* payload, bool payloadOk,
                                 std::uint64_t nowMs) {
  const std::uint32_t offset = h.a;
  const std::uint32_t unitShift = UnitShiftOf(h.c);
  const bool headerOk = BlockLengthOf(h.c) == length_ && h.flags == dataType_ && offset % kCellSize == 0 &&
                        offset < length_ && unitShift >= kMinUnitShift && unitShift <= kMaxUnitShift && h.length > 0;
  if (!headerOk) {
    Refuse();
    return true;
  }
  const std::uint32_t unit = 1u << unitShift;
  bool now = offset / kCellSize > highCells_;
  if (!payloadOk) {
    ++damagedFrames_;
    now = true;
  }
  // Unit by unit. In a sound frame a unit that breaks the layout is the sender's fault and the block is
  // refused; in a damaged one the walk stops there (the rest is asked for again). Inflating is bounded by
  // the word's unit size, and a deflated unit counts only when its CRC holds over what came out.
  std::uint32_t done = 0;
  bool layoutOk = true;
  for (std::uint32_t at = 0; at < h.length;) {
    const std::uint32_t left = h.length - at;
    if (left < kUnitWordSize + 4) {
      layoutOk = false;
      break;
    }
    const std::uint32_t word = GetU32(payload + at);
    const std::uint32_t n = word & 0xFFFFu;
    const std::uint32_t stored = word >> 16;
    const std::uint32_t size = stored == 0 ? n : stored;
    const std::uint32_t start = offset + done;
    const bool last = at + kUnitWordSize + size + 4 == h.length;
    if (n == 0 || n > unit || stored >= n || size > left - kUnitWordSize - 4 || n > length_ - start ||
        (!last && n != unit) || (start + n != length_ && n % kCellSize != 0)) {
      layoutOk = false;
      break;
    }
    const std::uint8_t* in = payload + at + kUnitWordSize;
    const std::uint32_t crc = GetU32(in + size);
    const std::uint8_t* data = in;
    bool sound;
    if (stored == 0) {
      sound = payloadOk || crc == Crc32(in, n);  // under a sound frame check, taken as read
    } else {
      inflated_.resize(unit);
      sound = InflateUnit(in, stored, inflated_.data(), n) == 1 && Crc32(inflated_.data(), n) == crc;
      data = inflated_.data();
    }
    if (sound) {
      Store(start, data, n, crc);
      if (stored != 0) ++inflatedUnits_;
    }
    done += n;
    at += kUnitWordSize + size + 4;
  }
  if (!layoutOk && payloadOk) {
    Refuse();
    return true;
  }
  const std::uint32_t end = offset + done;
  highCells_ = std::max(highCells_, CellAt(end, length_));
  return AfterData(now, end, nowMs);
}

bool BlockReceiver::AfterData(bool now, std::uint32_t end, std::uint64_t nowMs) {
  while (contiguousCells_ < cells_ && have_[contiguousCells_]) ++contiguousCells_;
  if (haveCells_ == cells_) {
    complete_ = true;
    crc_ = 0;
    for (std::uint32_t cell = 0; cell < cells_; cell += runCells_[cell]) {
      const std::uint32_t end = cell + runCells_[cell];
      crc_ = Crc32Combine(crc_, runCrc_[cell], CellEnd(end - 1, length_) - (length_ == 0 ? 0 : CellStart(cell)));
    }
    have_.clear();
    have_.shrink_to_fit();
    runCrc_.clear();
    runCrc_.shrink_to_fit();
    runCells_.clear();
    runCells_.shrink_to_fit();
    inflated_.clear();
    inflated_.shrink_to_fit();
    return true;
  }
  // On a slow line the byte threshold alone could leave the sender without news for seconds.
  const bool stale = bytesSinceStatus_ > 0 && nowMs >= lastStatusMs_ + kStatusEveryMs;
  return now || end == length_ || bytesSinceStatus_ >= ackEvery_ || stale;
}

void BlockReceiver::Store(std::uint32_t offset, const std::uint8_t* data, std::uint32_t bytes, std::uint32_t crc) {
  const std::uint32_t first = length_ == 0 ? 0 : offset / kCellSize;
  const std::uint32_t last = length_ == 0 ? 1 : CellAt(offset + bytes, length_);
  bool allNew = true;
  for (std::uint32_t cell = first; cell < last && allNew; ++cell) allNew = !have_[cell];
  if (allNew) {
    KeepRun(first, last, crc);
  } else {
    // A repair overlapping cells already held (units cut differently): the new cells' CRC is computed
    // from their bytes, the only case where a byte is read a second time.
    for (std::uint32_t cell = first; cell < last;) {
      if (have_[cell]) {
        ++cell;
        continue;
      }
      std::uint32_t end = cell;
      while (end < last && !have_[end]) ++end;
      const std::uint32_t from = CellStart(cell);
      KeepRun(cell, end, Crc32(data + (from - offset), CellEnd(end - 1, length_) - from));
      cell = end;
    }
  }
  for (std::uint32_t cell = first; cell < last; ++cell) {
    if (have_[cell]) continue;
    const std::uint32_t from = CellStart(cell);
    const std::uint32_t n = CellEnd(cell, length_) - from;
    if (n > 0) std::memcpy(data_.data() + from, data + (from - offset), n);
    have_[cell] = 1;
    ++haveCells_;
    receivedBytes_ += n;
    bytesSinceStatus_ += n;
  }
}

void BlockReceiver::KeepRun(std::uint32_t firstCell, std::uint32_t endCell, std::uint32_t crc) {
  runCrc_[firstCell] = crc;
  runCells_[firstCell] = endCell - firstCell;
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
