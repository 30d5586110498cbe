// terminal_left_over_test.cpp: the blocks of an abandoned update are kept for a write started again:
// offered only as they were confirmed, only to the open update, dropped at its end or for its memory.
#include <gtest/gtest.h>

#include <string>

#include "QorvaViaDev.h"
#include "crc32.h"
#include "frame.h"
#include "link_test_support.h"
#include "support/test_files.h"
#include "update_slot.h"

namespace {

using linktest::TempDir;
using pictavo::test::Bytes;
using pictavo::test::Pattern;

std::uint32_t CrcOf(const Bytes& bytes) { return qorva::Crc32(bytes.data(), bytes.size()); }

// One terminal's update slot over an output folder of its own.
class Slot {
 public:
  explicit Slot(std::uint64_t memoryLimit = 64u << 20) : memory(memoryLimit), slot(store, memory, stats) {
    std::string why;
    opened = store.Open(dir.File("out"), why) == 1;
  }

  std::uint32_t Place(std::uint64_t connection, int payload, std::uint32_t index, const Bytes& bytes) {
    std::string reason;
    return slot.Place(connection, payload, index, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                      CrcOf(bytes), reason);
  }
  std::uint32_t Begin(std::uint64_t connection) {
    std::string reason;
    return slot.Begin(connection, reason);
  }
  std::uint32_t End(std::uint64_t connection) {
    std::string reason;
    return slot.End(connection, reason);
  }
  // Takes the kept block that matches bytes as block index of payload; true when it came back equal.
  bool Take(std::uint64_t connection, int payload, std::uint32_t index, const Bytes& bytes) {
    Bytes out;
    return slot.TakeLeftOver(connection, payload, index, static_cast<std::uint32_t>(bytes.size()), CrcOf(bytes), out) &&
           out == bytes;
  }

  TempDir dir;
  terminal::ContentStore store;
  terminal::MemoryBudget memory;
  terminal::StatsCounter stats;
  terminal::UpdateSlot slot;
  bool opened = false;
};

TEST(TerminalLeftOvers, OfferedOnlyForTheSamePayloadIndexLengthAndCrc) {
  const Bytes user0 = Pattern(1000, 1);
  const Bytes user1 = Pattern(700, 2);
  const Bytes screens0 = Pattern(1000, 3);
  Slot t;
  ASSERT_TRUE(t.opened);
  ASSERT_EQ(t.Begin(1), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kUserImage, 0, user0), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kUserImage, 1, user1), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kScreenSet, 0, screens0), qorva::kResultDone);
  EXPECT_FALSE(t.slot.HasLeftOvers()) << "nothing is kept while the update is open";
  t.slot.Abandon(1, "the connection ended");
  EXPECT_TRUE(t.slot.HasLeftOvers());
  ASSERT_EQ(t.Begin(2), qorva::kResultDone);

  const std::uint32_t crc0 = CrcOf(user0);
  struct Case {
    const char* what;
    int payload;
    std::uint32_t index;
    std::uint32_t length;
    std::uint32_t crc;
    const Bytes* offered;  // the bytes that must come back; nullptr: none
  } cases[] = {
      {"user image block 0", terminal::kUserImage, 0, 1000, crc0, &user0},
      {"user image block 1", terminal::kUserImage, 1, 700, CrcOf(user1), &user1},
      {"any payload finds the user image's block", -1, 0, 1000, crc0, &user0},
      {"any payload finds the screen set's block", -1, 0, 1000, CrcOf(screens0), &screens0},
      {"another CRC", terminal::kUserImage, 0, 1000, crc0 ^ 1, nullptr},
      {"another length with the same CRC", terminal::kUserImage, 0, 999, crc0, nullptr},
      {"another index", terminal::kUserImage, 2, 1000, crc0, nullptr},
      {"another payload", terminal::kStartImage, 0, 1000, crc0, nullptr},
      {"the screen set's block asked of the user image", terminal::kUserImage, 0, 1000, CrcOf(screens0), nullptr},
      {"a payload that does not exist", terminal::kPayloadCount, 0, 1000, crc0, nullptr},
      {"a negative payload other than any", -2, 0, 1000, crc0, nullptr},
      {"the same block again: it stays kept whatever was asked before", terminal::kUserImage, 0, 1000, crc0, &user0},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(t.slot.TakeLeftOver(2, c.payload, c.index, c.length, c.crc, out), c.offered != nullptr) << c.what;
    if (c.offered != nullptr) {
      EXPECT_EQ(out, *c.offered) << c.what;
    }
  }
}

TEST(TerminalLeftOvers, OfferedOnlyToTheOpenUpdateAndNeverFromAFailedPayload) {
  const Bytes user = Pattern(1000, 4);
  const Bytes start = Pattern(1000, 5);
  Slot t;
  ASSERT_TRUE(t.opened);
  ASSERT_EQ(t.Begin(1), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kUserImage, 0, user), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kStartImage, 0, start), qorva::kResultDone);
  t.slot.MarkFailed(1, terminal::kStartImage, "block 1 was not confirmed");
  t.slot.Abandon(1, "the connection ended");

  EXPECT_FALSE(t.Take(1, terminal::kUserImage, 0, user)) << "no update is open";
  ASSERT_EQ(t.Begin(2), qorva::kResultDone);
  EXPECT_FALSE(t.Take(1, terminal::kUserImage, 0, user)) << "connection 1 does not hold the open update";
  EXPECT_FALSE(t.Take(0, terminal::kUserImage, 0, user)) << "0 names no connection";
  EXPECT_TRUE(t.Take(2, terminal::kUserImage, 0, user));
  EXPECT_FALSE(t.Take(2, terminal::kStartImage, 0, start)) << "its payload had a failed block command";
  EXPECT_FALSE(t.Take(2, -1, 0, start));
  EXPECT_EQ(t.memory.used(), user.size()) << "the failed payload's block gave its memory back";
}

// Every way an update is abandoned keeps its blocks; a later abandon adds to them, replacing a block
// at the same place; every end through 129/1 lets go of all of them.
TEST(TerminalLeftOvers, KeptAcrossAbandonsUntilAnUpdateEnds) {
  struct Case {
    const char* what;
    int payload;  // the block the last update places before it ends; -1: none
    std::uint32_t length;
    std::uint32_t result;
  } cases[] = {
      {"an empty update", -1, 0, qorva::kResultDone},
      {"a rejected update", terminal::kStartImage, 1000, qorva::kResultPayloadInvalid},
      {"a committed update", terminal::kUserImage, 1000, qorva::kResultDone},
  };
  const Bytes first = Pattern(1000, 6);
  const Bytes second = Pattern(1000, 7);
  const Bytes firstAgain = Pattern(1000, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slot t;
    ASSERT_TRUE(t.opened);
    ASSERT_EQ(t.Begin(1), qorva::kResultDone);
    ASSERT_EQ(t.Place(1, terminal::kUserImage, 0, first), qorva::kResultDone);
    ASSERT_EQ(t.Place(1, terminal::kUserImage, 1, second), qorva::kResultDone);
    ASSERT_EQ(t.Begin(1), qorva::kResultDone) << "a new 129/0 abandons the update before";
    ASSERT_EQ(t.Place(1, terminal::kUserImage, 0, firstAgain), qorva::kResultDone);
    t.slot.Abandon(1, "the connection ended");
    EXPECT_EQ(t.memory.used(), 2000u) << "two blocks kept, the replaced one given back";

    ASSERT_EQ(t.Begin(2), qorva::kResultDone);
    EXPECT_TRUE(t.Take(2, terminal::kUserImage, 0, firstAgain));
    EXPECT_FALSE(t.Take(2, terminal::kUserImage, 0, first)) << "replaced by the later abandon";
    EXPECT_TRUE(t.Take(2, terminal::kUserImage, 1, second)) << "kept from the earlier abandon";
    if (c.payload >= 0) {
      ASSERT_EQ(t.Place(2, c.payload, 0, Pattern(c.length, 9)), qorva::kResultDone);
    }
    EXPECT_EQ(t.End(2), c.result);

    EXPECT_FALSE(t.slot.HasLeftOvers());
    EXPECT_EQ(t.memory.used(), 0u);
    ASSERT_EQ(t.Begin(3), qorva::kResultDone);
    EXPECT_FALSE(t.Take(3, terminal::kUserImage, 1, second));
  }
}

TEST(TerminalLeftOvers, AKeptBlockThatChangedInMemoryIsDroppedNotOffered) {
  const Bytes damaged = Pattern(1000, 10);
  const Bytes whole = Pattern(1000, 11);
  Slot t;
  ASSERT_TRUE(t.opened);
  t.slot.DamageNextLeftOver();
  ASSERT_EQ(t.Begin(1), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kUserImage, 0, damaged), qorva::kResultDone);
  ASSERT_EQ(t.Place(1, terminal::kUserImage, 1, whole), qorva::kResultDone);
  EXPECT_EQ(t.stats.Snapshot().faultsFired, 0u) << "the fault waits for an abandon";
  t.slot.Abandon(1, "the connection ended");
  EXPECT_EQ(t.stats.Snapshot().faultsFired, 1u);

  ASSERT_EQ(t.Begin(2), qorva::kResultDone);
  EXPECT_FALSE(t.Take(2, terminal::kUserImage, 0, damaged));
  EXPECT_EQ(t.memory.used(), whole.size()) << "the damaged block was dropped with its memory";
  EXPECT_TRUE(t.Take(2, terminal::kUserImage, 1, whole)) << "the fault touches only the first block kept";

  // It fires once: the next abandon keeps its blocks as they came.
  t.slot.Abandon(2, "the connection ended");
  ASSERT_EQ(t.Begin(3), qorva::kResultDone);
  EXPECT_TRUE(t.Take(3, terminal::kUserImage, 1, whole));
  EXPECT_EQ(t.stats.Snapshot().faultsFired, 1u);
}

// --damage-left-over reaches the terminal's kept blocks: an update abandoned by a link that closed
// keeps its block, and the fault fires on it.
TEST(TerminalLeftOvers, TheDamageOptionFiresOnTheFirstBlockKept) {
  TempDir dir;
  linktest::InProcessTerminal terminal(dir.File("out"), {"--damage-left-over"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  linktest::WriteTcpSettings(dir.File("Pictavo.ini"), terminal.port());
  CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
  const long link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr);
  ASSERT_EQ(device.Qorva_OpenCommPort(link), 1);
  unsigned short status = 0;
  unsigned long value = 0;
  ASSERT_EQ(device.Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000), 1);
  Bytes block = Pattern(1000, 12);
  ASSERT_EQ(device.Qv_WriteDataToQorva(link, 25, block.data(), block.size(), 0, &status, nullptr, 2000, nullptr), 1);
  value = 0;  // block index
  ASSERT_EQ(device.Qv_SendCommandToQorva(link, 35, block.size(), &status, &value, 2000), 1);
  // The block command returned before its answer; a call that waits makes sure the block was placed.
  QvTerminalContent content{};
  ASSERT_EQ(device.Qv_QueryTerminalContent(link, &content, 2000), 1);
  device.Qv_DisConnect(link);
  EXPECT_EQ(terminal.Stop().faultsFired, 1u);
}

// Kept blocks hold their memory from the terminal's budget, but never at the open update's expense:
// they leave it room for two blocks in flight, and give way to a block that finds no room in staging.
TEST(TerminalLeftOvers, KeptBlocksCountInTheBudgetAndMakeRoomForTheOpenUpdate) {
  const std::uint32_t block = terminal::kBlockSpan;
  const auto Block = [&](unsigned seed) { return Pattern(block, seed); };
  Slot t(8 * block);
  ASSERT_TRUE(t.opened);
  ASSERT_EQ(t.Begin(1), qorva::kResultDone);
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_EQ(t.Place(1, terminal::kUserImage, i, Block(i)), qorva::kResultDone);
  t.slot.Abandon(1, "the connection ended");
  EXPECT_EQ(t.memory.used(), 3u * block);
  EXPECT_EQ(t.slot.DropLeftOvers("asked to"), 3u * block);
  EXPECT_EQ(t.memory.used(), 0u);
  EXPECT_FALSE(t.slot.HasLeftOvers());
  EXPECT_EQ(t.slot.DropLeftOvers("asked again"), 0u) << "nothing left to give back";

  // Five kept blocks leave three free: enough for one more placed block, not for two.
  ASSERT_EQ(t.Begin(2), qorva::kResultDone);
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_EQ(t.Place(2, terminal::kScreenSet, i, Block(i)), qorva::kResultDone);
  t.slot.Abandon(2, "the connection ended");
  ASSERT_EQ(t.Begin(3), qorva::kResultDone);
  ASSERT_EQ(t.Place(3, terminal::kUserImage, 0, Block(20)), qorva::kResultDone);
  EXPECT_TRUE(t.slot.HasLeftOvers()) << "two blocks' room is left";
  ASSERT_EQ(t.Place(3, terminal::kUserImage, 1, Block(21)), qorva::kResultDone);
  EXPECT_FALSE(t.slot.HasLeftOvers()) << "one block's room is too little";
  EXPECT_EQ(t.memory.used(), 2u * block);

  // Blocks in flight (of any connection) fill the budget after the last check: the open update's
  // block still finds room in staging, and the kept blocks are what gives way.
  t.slot.Abandon(3, "the connection ended");
  ASSERT_EQ(t.Begin(4), qorva::kResultDone);
  ASSERT_TRUE(t.slot.HasLeftOvers());
  terminal::MemoryHold inFlight;
  ASSERT_TRUE(inFlight.Take(t.memory, 6u * block, t.memory.limit()));
  EXPECT_EQ(t.Place(4, terminal::kUserImage, 0, Block(30)), qorva::kResultDone);
  EXPECT_FALSE(t.slot.HasLeftOvers());
  EXPECT_EQ(t.memory.used(), 7u * block);
  // With nothing kept, a block beyond the budget is still refused.
  ASSERT_EQ(t.Place(4, terminal::kUserImage, 1, Block(31)), qorva::kResultDone);
  EXPECT_EQ(t.Place(4, terminal::kUserImage, 2, Block(32)), qorva::kResultStorage);
}

}  // namespace
