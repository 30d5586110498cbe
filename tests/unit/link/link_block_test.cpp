// link_block_test.cpp: the block sender and receiver through a simulated line (rate, delay, damage, loss):
// every block arrives whole, and only what the line damaged is sent again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "block_geometry.h"
#include "block_receiver.h"
#include "block_sender.h"
#include "crc32.h"
#include "frame_parser.h"
#include "support/sample_content.h"
#include "unit_deflate.h"
#include "wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct LineCase {
  const char* name;
  std::uint32_t length;
  double flipsPerByte;           // random bit flips, both directions
  std::set<std::uint32_t> drop;  // numbers (from 1) of sender frames the line loses whole
  std::uint32_t seed;
  bool deflate = false;  // the terminal said it inflates: units may go deflated
};

struct Outcome {
  bool confirmed = false;
  Bytes received;
  std::uint64_t resent = 0;
  std::uint32_t damagedFrames = 0;  // sender frames the line damaged or lost
  std::uint32_t wordedFrames = 0;   // data frames whose units carry length words
  std::uint32_t lostFrames = 0;     // lost whole, or with a damaged header
  std::uint32_t payloadFlips = 0;   // bits flipped in the payloads of sender frames
  std::uint32_t unitBytes = 0;
  std::uint64_t stored = 0;  // data bytes as they went on the line
  double seconds = 0;
};

// A full-duplex line of 92,160 bytes per second each way with 16 ms one-way delay, as a 921,600-baud
// serial link. Time is simulated: the run takes no real time.
Outcome Simulate(const LineCase& c, const Bytes& block) {
  const double rate = 92160.0;
  const double delay = 0.016;
  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // Flips bits; gives how many fell into the header and how many after it.
  auto damage = [&](Bytes& bytes, std::uint32_t& inHeader, std::uint32_t& inPayload) {
    inHeader = inPayload = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (c.flipsPerByte > 0 && uniform(rng) < c.flipsPerByte) {
        bytes[i] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        ++(i < qorva::kHeaderSize ? inHeader : inPayload);
      }
    }
  };

  qorva::SendTuning tuning;
  tuning.windowBytes = 92160 + 2 * qorva::kMaxFrameData;  // as the library sizes it for this line
  qorva::LineQuality quality;
  double now = 0;
  auto ms = [&] { return static_cast<std::uint64_t>(now * 1000.0); };
  qorva::BlockSender sender(block.data(), c.length, 42, qorva::kPayloadDataType, tuning, quality, ms());
  sender.AllowCompression(c.deflate);
  qorva::BlockReceiver receiver;
  bool begun = false;
  qorva::FrameParser atReceiver;
  qorva::FrameParser atSender;
  struct InFlight {
    double at;
    Bytes bytes;
  };
  std::deque<InFlight> forward;
  std::deque<InFlight> backward;
  double forwardFree = 0;
  double backwardFree = 0;
  std::uint32_t frameNumber = 0;
  Outcome out;

  for (int step = 0; step < 2000000 && sender.state() == qorva::BlockSender::kSending; ++step) {
    // Deliver what has crossed the line by now.
    while (!forward.empty() && forward.front().at <= now) {
      atReceiver.Feed(forward.front().bytes.data(), forward.front().bytes.size());
      forward.pop_front();
      qorva::ParsedFrame f;
      while (atReceiver.Next(f)) {
        if (!begun) begun = receiver.Begin(f.header, qorva::kMaxBlockLength) || true;
        bool answer = f.header.type == qorva::kPoll;
        if (f.header.type == qorva::kPoll) receiver.OnPoll(f.header);
        if (f.header.type == qorva::kData) answer = receiver.OnData(f.header, f.payload, f.payloadOk, ms());
        if (f.header.type == qorva::kData && qorva::UnitWordsOf(f.header.c)) ++out.wordedFrames;
        if (!answer) continue;
        Bytes status;
        receiver.AppendStatus(status, ms());
        std::uint32_t ignored[2];
        damage(status, ignored[0], ignored[1]);
        backwardFree = std::max(backwardFree, now) + status.size() / rate;
        backward.push_back({backwardFree + delay, status});
      }
    }
    while (!backward.empty() && backward.front().at <= now) {
      atSender.Feed(backward.front().bytes.data(), backward.front().bytes.size());
      backward.pop_front();
      qorva::ParsedFrame f;
      while (atSender.Next(f)) {
        if (f.payloadOk && f.header.type == qorva::kStatus) sender.OnStatus(f.header, f.payload, ms());
      }
    }
    // Send while the line is free; one frame at a time.
    if (forwardFree <= now) {
      Bytes frame;
      if (sender.Produce(frame, 1, ms()) > 0) {
        ++frameNumber;
        const bool dropped = c.drop.count(frameNumber) > 0;
        std::uint32_t inHeader = 0;
        std::uint32_t inPayload = 0;
        damage(frame, inHeader, inPayload);
        const bool data = frame.size() > qorva::kHeaderSize;
        if (data && (dropped || inHeader > 0 || inPayload > 0)) ++out.damagedFrames;
        if (data && (dropped || inHeader > 0)) ++out.lostFrames;
        if (data && !dropped && inHeader == 0) out.payloadFlips += inPayload;
        const bool lost = dropped;
        forwardFree = now + frame.size() / rate;
        if (!lost) forward.push_back({forwardFree + delay, frame});
        continue;
      }
    }
    // Nothing to do now: move to the next event.
    double next = now + 1.0;
    if (forwardFree > now) next = std::min(next, forwardFree);
    if (!forward.empty()) next = std::min(next, forward.front().at);
    if (!backward.empty()) next = std::min(next, backward.front().at);
    next = std::min(next, std::max(now + 0.0005, sender.NextPollMs() / 1000.0));
    now = next;
  }
  out.confirmed = sender.state() == qorva::BlockSender::kConfirmed && receiver.complete();
  if (receiver.complete()) out.received.assign(receiver.data(), receiver.data() + receiver.length());
  out.resent = sender.resentBytes();
  out.unitBytes = 1u << quality.UnitShift();
  out.stored = sender.storedBytesSent();
  out.seconds = now;
  return out;
}

TEST(BlockTransfer, ArrivesWholeAndResendsOnlyWhatWasDamaged) {
  const LineCase cases[] = {
      {"clean", 524288, 0, {}, 1},
      {"clean, one byte", 1, 0, {}, 2},
      {"clean, empty block", 0, 0, {}, 3},
      {"first frame lost", 524288, 0, {1}, 4},
      {"frames lost mid-block", 300000, 0, {3, 4, 9}, 5},
      {"last frame and first poll lost", 100000, 0, {2, 3}, 6},
      {"empty block lost, then its poll", 0, 0, {1, 2}, 7},
      {"one flip per 100,000 bytes", 524288, 1e-5, {}, 8},
      {"one flip per 100,000 bytes, short tail", 151424, 1e-5, {}, 9},
      {"one flip per 10,000 bytes", 524288, 1e-4, {}, 10},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block(c.length);
    std::mt19937 fill(c.seed);
    for (auto& b : block) b = static_cast<std::uint8_t>(fill());
    const Outcome o = Simulate(c, block);
    ASSERT_TRUE(o.confirmed);
    EXPECT_TRUE(o.received == block);
    // Selective repair: a lost frame is sent again, a flipped bit costs the check unit it hit (at most
    // 16 KiB), about once (a repair can itself be damaged); never the rest of the window behind it.
    EXPECT_LE(o.resent, 2ull * (o.lostFrames * qorva::kMaxFrameData + o.payloadFlips * 16384))
        << o.lostFrames << " lost frames, " << o.payloadFlips << " flipped payload bits";
    if (o.damagedFrames == 0) {
      EXPECT_EQ(o.resent, 0u);
    }
    std::printf("  %-40s %7u bytes  %3u damaged frames  %7llu resent  unit %5u  %.3f s\n", c.name, c.length,
                o.damagedFrames, static_cast<unsigned long long>(o.resent), o.unitBytes, o.seconds);
  }
}

TEST(LineQuality, CheckUnitsShrinkAsDamageGrows) {
  struct Row {
    double bytes;
    double events;
    std::uint32_t unit;
  } rows[] = {
      {0, 0, 16384},       // nothing known: 16 KiB units
      {10e6, 0, 16384},    // clean line
      {10e6, 100, 512},    // one error per 100,000 bytes: about sqrt(4 * 100,000) = 632
      {10e6, 10000, 256},  // very noisy: the smallest unit
  };
  for (const Row& r : rows) {
    qorva::LineQuality q;
    q.bytesSent = r.bytes;
    q.damageEvents = r.events;
    EXPECT_EQ(1u << q.UnitShift(), r.unit) << r.bytes << " bytes, " << r.events << " events";
  }
}

// A STATUS that claims cells the sender has not sent yet (a confused or hostile terminal): the bytes
// count once, so confirmed bytes never exceed the block.
TEST(BlockSender, CellsClaimedBeforeTheyWereSentEndTheBlockUncounted) {
  const Bytes block(257, 0x42);
  const std::uint32_t crc = qorva::Crc32(block.data(), block.size());
  qorva::SendTuning tuning;
  qorva::LineQuality quality;
  qorva::BlockSender sender(block.data(), 257, 7, qorva::kPayloadDataType, tuning, quality, 0);
  std::uint8_t payload[8];
  qorva::PutU32(payload, 257);
  qorva::PutU32(payload + 4, crc);
  qorva::FrameHeader status;
  status.type = qorva::kStatus;
  status.tag = 7;
  status.length = 8;
  status.a = status.c = 2;  // both cells in, before any was sent
  sender.OnStatus(status, payload, 0);
  EXPECT_EQ(sender.state(), qorva::BlockSender::kFalseReport);
  EXPECT_EQ(sender.confirmedBytes(), 0u);
  EXPECT_LT(sender.Percent(), 100);
  Bytes out;
  EXPECT_EQ(sender.Produce(out, 1 << 20, 0), 0u) << "an ended block sends nothing more";
}



TEST(BlockTransfer, DeflatedUnitsArriveWholeAndRepaired) {
  struct DeflateCase {
    const char* content;
    LineCase line;
    bool shrinks;  // whether the data on the line must come out well below the block
  };
  const DeflateCase cases[] = {
      {"padded bitmap", {"bitmap, clean", 154624, 0, {}, 21, true}, true},
      {"text", {"text, clean", 524288, 0, {}, 22, true}, true},
      {"random", {"random, clean", 524288, 0, {}, 23, true}, false},
      {"text", {"text, frames lost", 300000, 0, {2, 5}, 24, true}, true},
      {"padded bitmap", {"bitmap, one flip per 1,000 bytes", 154624, 1e-3, {}, 25, true}, true},
      {"text", {"text, one flip per 10,000 bytes", 524288, 1e-4, {}, 26, true}, true},
      {"random", {"random, one flip per 100,000 bytes", 524288, 1e-5, {}, 27, true}, false},
      {"text", {"text, short tail", 1000, 0, {}, 28, true}, true},
  };
  for (const DeflateCase& c : cases) {
    SCOPED_TRACE(c.line.name);
    const Bytes block = linktest::SampleContent(c.content, c.line.length, c.line.seed);
    const Outcome o = Simulate(c.line, block);
    ASSERT_TRUE(o.confirmed);
    EXPECT_TRUE(o.received == block);
    if (c.shrinks) {
      EXPECT_LT(o.stored * 3, static_cast<std::uint64_t>(c.line.length) + o.resent) << o.stored;
      EXPECT_GT(o.wordedFrames, 0u);
    } else {
      EXPECT_EQ(o.stored, static_cast<std::uint64_t>(c.line.length) + o.resent);  // random goes plain
      // ... and without length words: on a noisy line a damaged word would end the walk through its frame.
      EXPECT_EQ(o.wordedFrames, 0u);
    }
    if (c.line.flipsPerByte > 0) {
      EXPECT_GT(o.damagedFrames, 0u);  // the damage hit deflated units, and they were repaired
    }
    std::printf("  %-40s %7u bytes  %7llu on the line  %3u damaged frames  %7llu resent  %.3f s\n", c.line.name,
                c.line.length, static_cast<unsigned long long>(o.stored), o.damagedFrames,
                static_cast<unsigned long long>(o.resent), o.seconds);
  }
}

// Hostile frames with length words: the terminal never writes past a unit, never takes what does not
// check, and a frame that breaks the layout under a sound frame check refuses the block.
TEST(BlockReceiver, HostileDeflatedUnitsNeverCrashOrCount) {
  const std::uint32_t unit = 1u << 10;
  Bytes plain(unit, 'a');
  Bytes bomb(200000, 0);  // inflates to far more than a unit
  auto deflated = [](const Bytes& data) {
    Bytes out;
    const std::uint32_t n = qorva::DeflateUnit(data.data(), static_cast<std::uint32_t>(data.size()), out);
    out.resize(n);
    return out;
  };
  const Bytes small = deflated(plain);
  const Bytes bombStored = deflated(bomb);  // a unit's word cannot hold its size
  ASSERT_GT(small.size(), 0u);
  // One unit: word (data bytes, stored bytes), stored bytes, CRC-32 of the data.
  auto unitOf = [](std::uint32_t n, const Bytes& stored, std::uint32_t crc) {
    Bytes u(4);
    qorva::PutU32(u.data(), qorva::PackUnitWord(n, static_cast<std::uint32_t>(stored.size())));
    u.insert(u.end(), stored.begin(), stored.end());
    u.resize(u.size() + 4);
    qorva::PutU32(u.data() + u.size() - 4, crc);
    return u;
  };
  const std::uint32_t plainCrc = qorva::Crc32(plain.data(), unit);
  Bytes garbage(small.size(), 0xA5);
  struct Hostile {
    const char* name;
    Bytes payload;
    bool refused;  // the layout itself is broken
  };
  const Hostile cases[] = {
      {"stream that does not inflate", unitOf(unit, garbage, plainCrc), false},
      {"stream inflating past the unit", unitOf(unit, bombStored, plainCrc), false},
      {"inflates, wrong CRC", unitOf(unit, small, plainCrc ^ 1), false},
      {"stream holding more than its word says", unitOf(unit / 2, small, plainCrc), false},
      {"word over the unit size", unitOf(unit * 2, small, plainCrc), true},
      {"stored bytes past the frame", Bytes{0x00, 0x04, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6}, true},
      {"payload shorter than a word and a CRC", Bytes{0x00, 0x04, 0x10}, true},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    qorva::FrameHeader h;
    h.type = qorva::kData;
    h.flags = qorva::kPayloadDataType;
    h.tag = 7;
    h.a = 0;
    h.b = 1;
    h.c = qorva::PackBlockField(4 * unit, 10) | qorva::kUnitWordsBit;
    h.length = static_cast<std::uint16_t>(c.payload.size());
    qorva::BlockReceiver r;
    ASSERT_EQ(r.Begin(h, qorva::kMaxBlockLength), 1);
    r.OnData(h, c.payload.data(), true, 0);
    EXPECT_EQ(r.receivedBytes(), 0u);
    EXPECT_EQ(r.refused(), c.refused);
    EXPECT_FALSE(r.complete());
  }
  // The sound unit, for contrast: taken.
  qorva::FrameHeader h;
  h.type = qorva::kData;
  h.flags = qorva::kPayloadDataType;
  h.c = qorva::PackBlockField(4 * unit, 10) | qorva::kUnitWordsBit;
  const Bytes good = unitOf(unit, small, plainCrc);
  h.length = static_cast<std::uint16_t>(good.size());
  qorva::BlockReceiver r;
  ASSERT_EQ(r.Begin(h, qorva::kMaxBlockLength), 1);
  r.OnData(h, good.data(), true, 0);
  EXPECT_EQ(r.receivedBytes(), unit);
  EXPECT_EQ(0, std::memcmp(r.data(), plain.data(), unit));
}

}  // namespace
