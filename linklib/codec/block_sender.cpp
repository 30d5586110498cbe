// block_sender.cpp: what to send next, what the terminal has, and what was lost and must go again.
#include "block_sender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_geometry.h"
#include "crc32.h"
#include "unit_deflate.h"
#include "wire.h"

namespace qorva {

std::uint32_t LineQuality::UnitShift() const {
  if (damageEvents == 0) return kCleanUnitShift;
  const double best = std::min(8192.0, std::sqrt(4.0 * bytesSent / damageEvents));
  std::uint32_t shift = kMinUnitShift;
  while (shift < 13 && (2u << shift) <= best) ++shift;
  return shift;
}

// A frame never carries more than the parser at the other end takes.
SendTuning BlockSender::Clamped(SendTuning tuning) {
  tuning.maxFrame = std::max(kCellSize, std::min(tuning.maxFrame, kMaxFrameData) / kCellSize * kCellSize);
  return tuning;
}

BlockSender::BlockSender(const std::uint8_t* data, std::uint32_t length, std::uint16_t tag, std::uint8_t dataType,
                         const SendTuning& tuning, LineQuality& quality, std::uint64_t nowMs)
    : data_(data),
      length_(length),
      cells_(CellCount(length)),
      tag_(tag),
      dataType_(dataType),
      crc_(0),
      tuning_(Clamped(tuning)),
      quality_(quality),
      cell_(cells_, kUnsent),
      lastTransmission_(cells_, 0),
      pollDueMs_(nowMs + tuning.pollIntervalMs),
      pollGapMs_(tuning.pollIntervalMs) {}

int BlockSender::Percent() const {
  if (state_ == kConfirmed) return 100;
  if (length_ == 0) return 0;
  return static_cast<int>(std::min<std::uint64_t>(99, static_cast<std::uint64_t>(ackedBytes_) * 100 / length_));
}

void BlockSender::Offer(std::uint32_t crc, std::uint32_t index, std::uint32_t payloadCommand, std::uint64_t nowMs) {
  if (state_ != kSending || transmission_ != 0) return;  // only before anything of the block went out
  offerPending_ = true;
  offerCrc_ = crc;
  offerIndex_ = index;
  offerCommand_ = payloadCommand;
  offerUntilMs_ = nowMs + tuning_.pollIntervalMs;
}

std::size_t BlockSender::Produce(std::vector<std::uint8_t>& out, std::size_t budget, std::uint64_t nowMs) {
  if (state_ != kSending) return 0;
  if (offerPending_) {
    if (!offerSent_) {
      std::uint8_t payload[12];
      PutU32(payload, offerCrc_);
      PutU32(payload + 4, offerIndex_);
      PutU32(payload + 8, offerCommand_);
      FrameHeader h;
      h.type = kOffer;
      h.flags = dataType_;
      h.tag = tag_;
      h.length = sizeof payload;
      h.b = offerTransmission_ = ++transmission_;
      h.c = PackBlockField(length_, 0);
      const std::size_t before = out.size();
      AppendFrame(out, h, payload);
      const std::size_t wire = out.size() - before;
      NoteUnseen(wire);
      offerSent_ = true;
      offerUntilMs_ = nowMs + tuning_.pollIntervalMs;
      return wire;
    }
    if (nowMs < offerUntilMs_) return 0;
    offerPending_ = false;  // no answer in time: the data goes after all
  }
  std::size_t appended = 0;
  bool windowFull = false;
  while (appended < budget && HasSendable()) {
    const std::uint32_t frameCells = std::max<std::uint32_t>(1, tuning_.maxFrame / kCellSize);
    const std::uint32_t unitShift = quality_.UnitShift();
    std::uint32_t first;
    std::uint32_t count = 1;
    const bool repair = queuedCells_ > 0;
    if (repair) {
      first = queuedFrom_;
      while (cell_[first] != kQueued) ++first;
      queuedFrom_ = first;
      while (first + count < cells_ && count < frameCells && cell_[first + count] == kQueued) ++count;
    } else {
      first = nextNew_;
      count = std::min(frameCells, cells_ - nextNew_);
    }
    const std::uint32_t from = length_ == 0 ? 0 : CellStart(first);
    const std::uint32_t bytes = CellEnd(first + count - 1, length_) - from;
    bool worded = compress_ && unitShift != 0 && bytes > 0;
    const std::uint32_t unitCount = unitShift == 0 ? 0 : (bytes + (1u << unitShift) - 1) >> unitShift;
    // With length words the payload is at most this; deflated units make it smaller.
    std::uint32_t payloadBytes = PayloadBytesFor(bytes, unitShift) + (worded ? kUnitWordSize * unitCount : 0);
    std::size_t wire = FrameSize(payloadBytes);
    const std::uint64_t inFlight = unseenBytes_ + othersUnseen_;
    if (inFlight > 0 && inFlight + wire > tuning_.windowBytes) {
      windowFull = true;
      break;
    }
    FrameHeader h;
    h.type = kData;
    h.flags = dataType_;
    h.tag = tag_;
    h.a = from;
    h.b = ++transmission_;
    h.c = PackBlockField(length_, bytes > 0 ? unitShift : 0) | (worded ? kUnitWordsBit : 0);
    scratch_.resize(payloadBytes);
    // Each byte's CRC is computed once, for its unit; the frame's check follows from the units (each
    // unit with its CRC has a constant CRC), and the block's from the units of new data, in order.
    std::uint32_t frameCrc = 0;
    const bool firstTime = !repair;
    const std::uint32_t unit = unitShift == 0 ? bytes : 1u << unitShift;
    if (unitShift == 0 && bytes > 0) {
      std::memcpy(scratch_.data(), data_ + from, bytes);
      frameCrc = Crc32(data_ + from, bytes);
      if (firstTime) crc_ = Crc32Combine(crc_, frameCrc, bytes);
    }
    if (worded) {
      frameCrc = BuildWordedUnits(from, bytes, unit, firstTime);
      if (deflatedInFrame_ == 0) {
        // Nothing deflated: the plain layout, without length words. On a noisy line that matters
        // more than the words' bytes: a damaged word ends the walk through its frame.
        worded = false;
        h.c &= ~kUnitWordsBit;
        frameCrc = PlainUnitsFromCrcs(from, bytes, unit);
      }
      payloadBytes = static_cast<std::uint32_t>(scratch_.size());
      wire = FrameSize(payloadBytes);
    } else if (unitShift != 0) {
      unitCrcs_.clear();
      for (std::uint32_t done = 0; done < bytes; done += unit) {
        const std::uint32_t n = std::min(unit, bytes - done);
        unitCrcs_.push_back(Crc32(data_ + from + done, n));
        if (firstTime) crc_ = Crc32Combine(crc_, unitCrcs_.back(), n);
      }
      frameCrc = PlainUnitsFromCrcs(from, bytes, unit);
      storedBytesSent_ += bytes;
    } else {
      storedBytesSent_ += bytes;
    }
    h.length = static_cast<std::uint16_t>(payloadBytes);
    AppendFrame(out, h, scratch_.data(), frameCrc);
    for (std::uint32_t cell = first; cell < first + count; ++cell) {
      // A STATUS may already have claimed a cell not yet sent; it stays counted once.
      if (cell_[cell] == kAcked) continue;
      if (cell_[cell] == kQueued) --queuedCells_;
      cell_[cell] = kInFlight;
      lastTransmission_[cell] = transmission_;
    }
    if (!repair) nextNew_ += count;
    NoteUnseen(wire);
    appended += wire;
    payloadBytesSent_ += bytes;
    if (repair) resentBytes_ += bytes;
    quality_.bytesSent += bytes;
    if (!HasSendable()) pollDueMs_ = nowMs;  // all is out: ask at once what arrived
  }
  if ((windowFull || !HasSendable()) && nowMs >= pollDueMs_) {
    FrameHeader h;
    h.type = kPoll;
    h.tag = tag_;
    h.b = ++transmission_;
    h.c = length_;
    AppendFrame(out, h, nullptr);
    NoteUnseen(kHeaderSize);
    appended += kHeaderSize;
    pollDueMs_ = nowMs + pollGapMs_;
    pollGapMs_ = std::min<std::uint32_t>(pollGapMs_ * 2, 2000);
  }
  return appended;
}

void BlockSender::NoteUnseen(std::size_t wire) {
  unseen_.emplace_back(transmission_, static_cast<std::uint32_t>(wire));
  unseenBytes_ += wire;
}

std::uint32_t BlockSender::PlainUnitsFromCrcs(std::uint32_t from, std::uint32_t bytes, std::uint32_t unit) {
  std::uint32_t frameCrc = 0;
  std::uint32_t at = 0;
  scratch_.resize(bytes + 4 * unitCrcs_.size());
  for (std::size_t i = 0, done = 0; done < bytes; ++i) {
    const std::uint32_t n = std::min<std::uint32_t>(unit, bytes - static_cast<std::uint32_t>(done));
    std::memcpy(scratch_.data() + at, data_ + from + done, n);
    PutU32(scratch_.data() + at + n, unitCrcs_[i]);
    frameCrc = Crc32Combine(frameCrc, kCrc32Residue, n + 4);
    done += n;
    at += n + 4;
  }
  return frameCrc;
}

std::uint32_t BlockSender::BuildWordedUnits(std::uint32_t from, std::uint32_t bytes, std::uint32_t unit,
                                            bool firstTime) {
  std::uint32_t frameCrc = 0;
  unitCrcs_.clear();
  deflatedInFrame_ = 0;
  std::uint32_t at = 0;
  for (std::uint32_t done = 0; done < bytes;) {
    const std::uint32_t n = std::min(unit, bytes - done);
    const std::uint8_t* data = data_ + from + done;
    const std::uint32_t unitCrc = Crc32(data, n);
    const std::uint32_t stored = DeflateUnit(data, n, deflated_);
    unitCrcs_.push_back(unitCrc);
    if (stored != 0) ++deflatedInFrame_;
    std::uint8_t* p = scratch_.data() + at;
    PutU32(p, PackUnitWord(n, stored));
    if (stored == 0) {
      std::memcpy(p + kUnitWordSize, data, n);
      PutU32(p + kUnitWordSize + n, unitCrc);
      // Word, then a unit followed by its own CRC: that part's CRC is the constant residue.
      frameCrc = Crc32Combine(Crc32Combine(frameCrc, Crc32(p, kUnitWordSize), kUnitWordSize), kCrc32Residue, n + 4);
    } else {
      // Deflated bytes are fewer than the data: summing them again costs less than the unit did.
      std::memcpy(p + kUnitWordSize, deflated_.data(), stored);
      PutU32(p + kUnitWordSize + stored, unitCrc);
      const std::uint32_t piece = kUnitWordSize + stored + 4;
      frameCrc = Crc32Combine(frameCrc, Crc32(p, piece), piece);
    }
    const std::uint32_t sent = stored == 0 ? n : stored;
    storedBytesSent_ += sent;
    if (firstTime) crc_ = Crc32Combine(crc_, unitCrc, n);
    done += n;
    at += kUnitWordSize + sent + 4;
  }
  scratch_.resize(at);
  return frameCrc;
}

std::uint32_t BlockSender::CellEndOf(std::uint32_t cell) const { return CellEnd(cell, length_); }

void BlockSender::Ack(std::uint32_t cell) {
  // A cell never sent cannot have arrived; counting it would let confirmed bytes pass what went out.
  if (cell_[cell] == kAcked || cell_[cell] == kUnsent) return;
  if (cell_[cell] == kQueued) --queuedCells_;
  cell_[cell] = kAcked;
  ackedBytes_ += CellEndOf(cell) - (length_ == 0 ? 0 : CellStart(cell));
}

void BlockSender::Queue(std::uint32_t cell, bool& runOpen) {
  cell_[cell] = kQueued;
  ++queuedCells_;
  queuedFrom_ = std::min(queuedFrom_, cell);
  if (!runOpen) quality_.damageEvents += 1;
  runOpen = true;
}

// A terminal knows only what reached it: transmissions up to the last one made, cells below nextNew_
// (new data goes out in order) and their bytes; the whole block only once every cell went out.
bool BlockSender::Believable(const FrameHeader& h, const std::uint8_t* payload) const {
  if (h.b > transmission_) return false;
  if (h.flags & kStatusRefused) return true;
  // Complete before every cell went out only for a block the terminal took from what it kept.
  if (h.flags & kStatusComplete) {
    return nextNew_ == cells_ || (offerSent_ && payload != nullptr && GetU32(payload + 4) == offerCrc_);
  }
  if (h.a > nextNew_ || h.c > nextNew_) return false;
  return payload == nullptr || GetU32(payload) <= sentBytes();
}

int BlockSender::OnStatus(const FrameHeader& h, const std::uint8_t* payload, std::uint64_t nowMs) {
  if (state_ != kSending || h.tag != tag_) return 0;
  if (h.length < 8) payload = nullptr;
  if (!Believable(h, payload)) {
    state_ = kFalseReport;
    return 1;
  }
  const std::uint32_t seen = h.b;
  while (!unseen_.empty() && unseen_.front().first <= seen) {
    unseenBytes_ -= unseen_.front().second;
    unseen_.pop_front();
  }
  pollDueMs_ = nowMs + tuning_.pollIntervalMs;
  pollGapMs_ = tuning_.pollIntervalMs;
  if (offerPending_ && offerSent_ && seen >= offerTransmission_) offerPending_ = false;  // answered
  if (h.flags & kStatusRefused) {
    state_ = kRefused;
    return 1;
  }
  if (payload == nullptr) return 0;
  const std::uint32_t before = ackedBytes_;
  if ((h.flags & kStatusComplete) && nextNew_ < cells_) {
    // Taken from what the terminal kept (Believable checked the CRC): no data of it needs to go.
    const bool same = GetU32(payload) == length_ && h.c == cells_;
    std::fill(cell_.begin(), cell_.end(), kAcked);
    queuedCells_ = 0;
    nextNew_ = cells_;
    ackedBytes_ = length_;
    crc_ = offerCrc_;
    takenFromKept_ = same;
    state_ = same ? kConfirmed : kFalseReport;
    return 1;
  }
  if (h.flags & kStatusComplete) {
    for (std::uint32_t cell = 0; cell < cells_; ++cell) Ack(cell);
    const bool same = GetU32(payload) == length_ && GetU32(payload + 4) == crc_ && h.c == cells_;
    state_ = same ? kConfirmed : kChecksumMismatch;
    return 1;
  }
  const std::uint32_t contiguous = h.a;
  const std::uint32_t high = h.c;
  const bool truncated = (h.flags & kStatusTruncated) != 0;
  const std::uint32_t holes = (h.length - 8u) / 8u;
  // Hole i as cells [from, to); 64-bit sums, so a hostile offset and length cannot wrap.
  auto holeCells = [&](std::uint32_t i, std::uint32_t& from, std::uint32_t& to) {
    const std::uint64_t off = GetU32(payload + 8 + i * 8);
    const std::uint64_t end = off + GetU32(payload + 12 + i * 8);
    from = static_cast<std::uint32_t>(std::min<std::uint64_t>(cells_, off / kCellSize));
    to = end >= length_ ? cells_ : static_cast<std::uint32_t>(end / kCellSize);
  };
  for (std::uint32_t cell = 0; cell < contiguous; ++cell) Ack(cell);

  // A cell the terminal lacks is lost only if the terminal has already seen a later transmission;
  // otherwise it is still on its way and sending it again would waste the line.
  auto lost = [&](std::uint32_t cell) { return cell_[cell] == kInFlight && lastTransmission_[cell] <= seen; };
  std::uint32_t listedEnd = contiguous;
  if (holes > 0) {
    std::uint32_t ignored;
    holeCells(holes - 1, ignored, listedEnd);
  }
  bool runOpen = false;
  std::uint32_t hole = 0;
  for (std::uint32_t cell = contiguous; cell < high; ++cell) {
    std::uint32_t holeFrom = 0;
    std::uint32_t holeTo = 0;
    while (hole < holes) {
      holeCells(hole, holeFrom, holeTo);
      if (holeTo > cell) break;
      ++hole;
    }
    const bool missing = hole < holes && holeFrom <= cell;
    if (missing) {
      if (lost(cell)) {
        Queue(cell, runOpen);
      } else {
        runOpen = false;
      }
    } else {
      runOpen = false;
      if (!truncated || cell < listedEnd) Ack(cell);
    }
  }
  runOpen = false;
  for (std::uint32_t cell = high; cell < nextNew_; ++cell) {
    if (lost(cell)) {
      Queue(cell, runOpen);
    } else {
      runOpen = false;
    }
  }
  return ackedBytes_ > before ? 1 : 0;
}

}  // namespace qorva
