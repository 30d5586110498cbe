// block_status_fuzz.cpp: the library's block sender fed STATUS frames for the block in flight: made up
// (sound or malformed, fields and hole lists from the fuzz bytes) or built by a real block receiver that
// saw the sender's frames over a line that loses and damages them. Confirmed bytes never exceed the
// block, progress stays 0..100 and never falls, and a block is confirmed only with its own checksum, also
// when it was offered by its CRC and the terminal took it from what it kept.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_geometry.h"
#include "block_receiver.h"
#include "block_sender.h"
#include "crc32.h"
#include "frame.h"
#include "frame_parser.h"
#include "fuzz_input.h"
#include "wire.h"

using fuzz::FuzzInput;

namespace {

// Block lengths at the edges of cells and frames; a block of a few hundred cells already overflows the
// 64 holes a STATUS lists, and longer blocks only cost speed.
constexpr std::uint32_t kLengths[] = {0, 1, 255, 256, 257, 1000, 4096, 40000, 61440, 61441, 65536};

struct Run {
  std::vector<std::uint8_t> block;
  std::uint16_t tag = 0;
  std::uint64_t nowMs = 1000;
  std::uint32_t lastTransmission = 0;
  std::uint32_t lastConfirmed = 0;
  int lastPercent = 0;
};

// Every frame the sender puts on the line is sound and lies inside its block.
void CheckProduced(const std::vector<std::uint8_t>& out, Run& run, qorva::BlockReceiver& receiver, FuzzInput& in) {
  qorva::FrameParser parser;
  parser.Feed(out.data(), out.size());
  qorva::ParsedFrame frame;
  std::uint64_t bytes = 0;
  const std::uint32_t length = static_cast<std::uint32_t>(run.block.size());
  while (parser.Next(frame)) {
    const qorva::FrameHeader& h = frame.header;
    FUZZ_REQUIRE(frame.payloadOk && h.tag == run.tag);
    FUZZ_REQUIRE(h.b > run.lastTransmission);
    run.lastTransmission = h.b;
    bytes += qorva::FrameSize(h.length);
    if (h.type == qorva::kPoll) {
      FUZZ_REQUIRE(h.c == length);
      receiver.OnPoll(h);
      continue;
    }
    if (h.type == qorva::kOffer) {
      // Named by its own CRC; a terminal that kept the block takes it whole, else the data follows.
      FUZZ_REQUIRE(qorva::BlockLengthOf(h.c) == length && h.length == 12);
      FUZZ_REQUIRE(qorva::GetU32(frame.payload) == qorva::Crc32(run.block.data(), length));
      if (length > 0 && in.Bit()) receiver.TakeWhole(run.block.data(), qorva::GetU32(frame.payload), h.b);
      continue;
    }
    FUZZ_REQUIRE(h.type == qorva::kData && h.flags == qorva::kPayloadDataType);
    FUZZ_REQUIRE(qorva::BlockLengthOf(h.c) == length && h.a % qorva::kCellSize == 0);
    std::uint32_t data = 0;
    FUZZ_REQUIRE(qorva::DataBytesFor(h.length, qorva::UnitShiftOf(h.c), data) == 1);
    FUZZ_REQUIRE(h.a + static_cast<std::uint64_t>(data) <= length && data <= qorva::kMaxFrameData);
    // The line: the frame arrives, is lost, or arrives with one bit flipped.
    const std::uint8_t fate = in.U8();
    if (fate < 32) continue;
    std::vector<std::uint8_t> payload(frame.payload, frame.payload + h.length);
    bool sound = true;
    if (fate < 64 && !payload.empty()) {
      payload[in.Below(static_cast<std::uint32_t>(payload.size()))] ^= static_cast<std::uint8_t>(1u << (fate & 7));
      sound = false;
    }
    receiver.OnData(h, payload.data(), sound, run.nowMs);
  }
  FUZZ_REQUIRE(bytes == out.size());
}

// A STATUS from the fuzz bytes: plausible fields and holes, or anything at all.
std::vector<std::uint8_t> MadeUpStatus(FuzzInput& in, const Run& run, const qorva::BlockSender& sender) {
  const std::uint32_t length = static_cast<std::uint32_t>(run.block.size());
  const std::uint32_t cells = qorva::CellCount(length);
  qorva::FrameHeader h;
  h.type = qorva::kStatus;
  h.tag = in.Bit() ? run.tag : in.U16();
  h.flags = in.U8() & 0x0F;
  h.a = in.Bit() ? in.Below(cells + 2) : in.U32();
  h.b = in.Bit() ? run.lastTransmission - std::min(run.lastTransmission, in.U8() % 4u) : in.U32();
  h.c = in.Bit() ? in.Below(cells + 2) : in.U32();
  std::vector<std::uint8_t> payload;
  const std::uint8_t shape = in.U8();
  if (shape < 200) {
    payload.resize(8);
    qorva::PutU32(payload.data(), in.Bit() ? length : in.U32());
    qorva::PutU32(payload.data() + 4, in.Bit() ? sender.crc() : in.U32());
    const std::uint32_t holes = in.Below(qorva::kMaxStatusRanges + 2);
    for (std::uint32_t i = 0; i < holes && !in.empty(); ++i) {
      std::uint8_t range[8];
      qorva::PutU32(range, in.Bit() ? in.Below(cells + 1) * qorva::kCellSize : in.U32());
      qorva::PutU32(range + 4, in.Bit() ? (1 + in.U8() % 8u) * qorva::kCellSize : in.U32());
      payload.insert(payload.end(), range, range + 8);
    }
  } else {
    payload = in.Bytes(shape - 200);  // any length, 8-byte steps or not
  }
  h.length = static_cast<std::uint16_t>(payload.size());
  std::vector<std::uint8_t> frame;
  qorva::AppendFrame(frame, h, payload.data());
  return frame;
}

void Deliver(const std::vector<std::uint8_t>& bytes, Run& run, qorva::BlockSender& sender) {
  const qorva::BlockSender::State before = sender.state();
  qorva::FrameParser parser;
  parser.Feed(bytes.data(), bytes.size());
  qorva::ParsedFrame frame;
  while (parser.Next(frame)) {
    FUZZ_REQUIRE(frame.payloadOk && frame.header.type == qorva::kStatus);
    const qorva::FrameHeader& h = frame.header;
    const bool hadSending = sender.state() == qorva::BlockSender::kSending;
    sender.OnStatus(h, frame.payload, run.nowMs);
    const std::uint32_t confirmed = sender.confirmedBytes();
    FUZZ_REQUIRE(confirmed <= run.block.size() && confirmed >= run.lastConfirmed);
    run.lastConfirmed = confirmed;
    const int percent = sender.Percent();
    FUZZ_REQUIRE(percent >= 0 && percent <= 100 && percent >= run.lastPercent);
    run.lastPercent = percent;
    FUZZ_REQUIRE((percent == 100) == (sender.state() == qorva::BlockSender::kConfirmed));
    if (hadSending && sender.state() == qorva::BlockSender::kConfirmed) {
      // Confirmed only by a complete STATUS of this block naming its length and checksum.
      FUZZ_REQUIRE(h.tag == run.tag && (h.flags & qorva::kStatusComplete) && h.length >= 8);
      FUZZ_REQUIRE(qorva::GetU32(frame.payload) == run.block.size() &&
                   qorva::GetU32(frame.payload + 4) == qorva::Crc32(run.block.data(), run.block.size()));
    }
    if (hadSending && sender.state() == qorva::BlockSender::kRefused) {
      FUZZ_REQUIRE(h.tag == run.tag && (h.flags & qorva::kStatusRefused));
    }
  }
  // A block that ended stays ended.
  if (before != qorva::BlockSender::kSending) FUZZ_REQUIRE(sender.state() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Run run;
  const std::uint8_t lengthPick = in.U8();
  // Mostly short blocks, so that many runs fit in a second; the table holds the boundaries.
  const std::uint32_t length = lengthPick < 2 * std::size(kLengths) ? kLengths[lengthPick % std::size(kLengths)]
                                                                     : in.Below(16 * qorva::kCellSize + 1);
  run.block.assign(length, in.U8());
  for (std::uint32_t i = 0; i < length; i += 97) run.block[i] = static_cast<std::uint8_t>(i >> 5);
  run.tag = in.U16();

  qorva::SendTuning tuning;
  tuning.windowBytes = 1024u << in.Below(13);
  tuning.maxFrame = 1u << (8 + in.Below(9));
  tuning.pollIntervalMs = 1 + in.Below(500);
  qorva::LineQuality quality;
  quality.damageEvents = in.Below(4);
  qorva::BlockSender sender(run.block.data(), length, run.tag, qorva::kPayloadDataType, tuning, quality, run.nowMs);
  // A write started again names the block by its CRC first (the library does so only for a block of
  // some length).
  if (length > 0 && in.Bit()) sender.Offer(qorva::Crc32(run.block.data(), length), in.U8() % 4u, 35, run.nowMs);

  qorva::FrameHeader first;
  first.type = qorva::kData;
  first.flags = qorva::kPayloadDataType;
  first.tag = run.tag;
  first.c = length;
  qorva::BlockReceiver receiver;
  FUZZ_REQUIRE(receiver.Begin(first, qorva::kMaxBlockLength) == 1);

  for (int step = 0; step < 200 && !in.empty(); ++step) {
    switch (in.U8() % 4) {
      case 0: {  // the sender fills the line, the receiver takes what survives it
        std::vector<std::uint8_t> out;
        const std::size_t budget = in.Bit() ? 256u * 1024 : 1 + in.U16();
        const std::size_t appended = sender.Produce(out, budget, run.nowMs);
        FUZZ_REQUIRE(appended == out.size());
        if (sender.state() != qorva::BlockSender::kSending) FUZZ_REQUIRE(out.empty());
        CheckProduced(out, run, receiver, in);
        break;
      }
      case 1: {  // the receiver's own STATUS
        std::vector<std::uint8_t> status;
        receiver.AppendStatus(status, run.nowMs);
        Deliver(status, run, sender);
        break;
      }
      case 2:
        Deliver(MadeUpStatus(in, run, sender), run, sender);
        break;
      default:
        run.nowMs += in.U16();
        break;
    }
  }
  // The sender's frames never break the block's geometry, and what the receiver completed is the
  // block, byte for byte.
  FUZZ_REQUIRE(!receiver.refused());
  // The sender builds the block's CRC from its units as new data goes out.
  if (sender.sentBytes() == length) FUZZ_REQUIRE(sender.crc() == qorva::Crc32(run.block.data(), length));
  if (receiver.complete()) {
    // Taken whole from what the terminal kept, it may be complete before the sender heard of it.
    FUZZ_REQUIRE(receiver.length() == length && receiver.crc() == qorva::Crc32(run.block.data(), length));
    if (sender.sentBytes() == length) FUZZ_REQUIRE(receiver.crc() == sender.crc());
    FUZZ_REQUIRE(length == 0 || std::memcmp(receiver.data(), run.block.data(), length) == 0);
  }
  return 0;
}
