// link_status_test.cpp: the block sender against STATUS frames no sound terminal sends: it confirms only
// cells it sent, never more bytes than the block, and a report of what never went out ends the block.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "block_geometry.h"
#include "block_sender.h"
#include "crc32.h"
#include "wire.h"

namespace {

using Holes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// What a report claims. Fields marked "sent" are replaced by what the sender had sent when it came.
struct Claim {
  const char* name;
  std::uint8_t flags;
  std::uint32_t a;          // cells in from the start; kSent: all cells sent
  std::uint32_t c;          // high mark; kSent: all cells sent
  std::int32_t bPastLast;   // highest transmission seen, relative to the last one made
  std::uint32_t bytesIn;    // kSent: the bytes of the cells sent
  bool blockCrc;            // the block's own CRC (else 0)
  Holes holes;
  qorva::BlockSender::State expected;
  std::uint32_t expectedConfirmed;  // kSent: the bytes of the cells sent
};
constexpr std::uint32_t kSent = 0xFFFFFFFFu;

struct Report {
  qorva::FrameHeader header;
  std::vector<std::uint8_t> payload;
};

Report Build(const Claim& c, const qorva::BlockSender& sender, std::uint32_t lastTransmission, std::uint32_t sentCells,
             std::uint32_t crc) {
  Report r;
  r.payload.resize(8 + 8 * c.holes.size());
  qorva::PutU32(r.payload.data(), c.bytesIn == kSent ? sender.sentBytes() : c.bytesIn);
  qorva::PutU32(r.payload.data() + 4, c.blockCrc ? crc : 0);
  for (std::size_t i = 0; i < c.holes.size(); ++i) {
    qorva::PutU32(r.payload.data() + 8 + 8 * i, c.holes[i].first);
    qorva::PutU32(r.payload.data() + 12 + 8 * i, c.holes[i].second);
  }
  r.header.type = qorva::kStatus;
  r.header.tag = sender.tag();
  r.header.flags = c.flags;
  r.header.length = static_cast<std::uint16_t>(r.payload.size());
  r.header.a = c.a == kSent ? sentCells : c.a;
  r.header.b = static_cast<std::uint32_t>(static_cast<std::int64_t>(lastTransmission) + c.bPastLast);
  r.header.c = c.c == kSent ? sentCells : c.c;
  return r;
}

TEST(StatusReports, ConfirmOnlyCellsThatWereSent) {
  using S = qorva::BlockSender;
  const std::uint32_t length = 100000;  // 391 cells; the window lets 64 of them out first
  const std::uint32_t cells = qorva::CellCount(length);
  const Claim claims[] = {
      {"every cell sent, twice over", 0, kSent, kSent, 0, kSent, false, {}, S::kSending, kSent},
      {"cells in beyond those sent", 0, 100, 100, 0, 25600, false, {}, S::kFalseReport, 0},
      {"high mark beyond those sent", 0, 10, 65, 0, 2560, false, {}, S::kFalseReport, 0},
      {"cells in beyond the block", 0, cells + 1000, cells + 1000, 0, 2 * length, false, {}, S::kFalseReport, 0},
      {"a transmission never made", 0, kSent, kSent, 1, kSent, false, {}, S::kFalseReport, 0},
      {"bytes in beyond those sent", 0, 10, 10, 0, 50000, false, {}, S::kFalseReport, 0},
      {"complete with the block's checksum before it all went out", qorva::kStatusComplete, cells, cells, 0, length,
       true, {}, S::kFalseReport, 0},
      {"a hole whose end wraps past 4 GiB", 0, 0, kSent, 0, 0, false, {{0xFFFFFF00u, 0x200u}}, S::kSending, kSent},
      {"holes over every cell sent", 0, 0, kSent, 0, 0, false, {{0, 64 * 256}}, S::kSending, 0},
  };
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> block(length);
    for (std::uint32_t i = 0; i < length; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    qorva::SendTuning tuning;
    tuning.windowBytes = 20000;
    tuning.maxFrame = 4096;
    qorva::LineQuality quality;
    S sender(block.data(), length, 9, qorva::kPayloadDataType, tuning, quality, 0);
    std::vector<std::uint8_t> out;
    sender.Produce(out, 1u << 20, 0);
    // Every DATA frame carries the next transmission number; the count of frames is the last one made.
    const std::uint32_t frames = 4;
    ASSERT_EQ(sender.sentBytes(), frames * 4096u) << "the window should let exactly four frames out";
    const std::uint32_t sentCells = sender.sentBytes() / qorva::kCellSize;
    const Report r = Build(c, sender, frames, sentCells, qorva::Crc32(block.data(), length));
    for (int repeat = 0; repeat < 2; ++repeat) sender.OnStatus(r.header, r.payload.data(), 10);
    EXPECT_EQ(sender.state(), c.expected);
    EXPECT_EQ(sender.confirmedBytes(), c.expectedConfirmed == kSent ? sender.sentBytes() : c.expectedConfirmed);
    EXPECT_LE(sender.confirmedBytes(), sender.sentBytes());
    EXPECT_LE(sender.Percent(), 99);
  }
}

}  // namespace
