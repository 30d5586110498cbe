// terminal_memory_test.cpp: the memory the terminal holds for received data follows what arrived: a
// block placed far out costs its own bytes, not the gap, and all connections together stay in one limit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "QorvaViaDev.h"
#include "frame.h"
#include "link_test_support.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::TempDir;

class LinkTo {
 public:
  explicit LinkTo(CQorvaViaDev& device) : device_(device) {
    link_ = device_.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
    opened_ = device_.Qorva_OpenCommPort(link_) == 1;
  }
  ~LinkTo() { device_.Qv_DisConnect(link_); }
  bool opened() const { return opened_; }
  long Write(std::vector<std::uint8_t> block) {
    unsigned short status = 0;
    return device_.Qv_WriteDataToQorva(link_, 25, block.data(), block.size(), 0, &status, nullptr, 2000, nullptr);
  }
  // Gives the command's status word (1 done).
  unsigned short Command(long code, unsigned long parameter, unsigned long value) {
    unsigned short status = 0;
    device_.Qv_SendCommandToQorva(link_, code, parameter, &status, &value, 2000);
    return status;
  }

 private:
  CQorvaViaDev& device_;
  long link_ = 0;
  bool opened_ = false;
};

TEST(TerminalMemory, ABlockPlacedFarOutHoldsOnlyItsOwnBytes) {
  struct Case {
    const char* what;
    std::uint32_t length;
    std::uint64_t staged;  // bytes the update holds at most: the blocks, never the gap before index 127
  } cases[] = {
      {"an empty block at index 127 of each payload", 0, 0},
      {"a full block at index 127 of each payload", 524288, 3 * 524288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InProcessTerminal terminal(dir.File("out"));
    ASSERT_TRUE(terminal.started()) << terminal.error();
    linktest::WriteTcpSettings(dir.File("Pictavo.ini"), terminal.port());
    CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
    {
      LinkTo link(device);
      ASSERT_TRUE(link.opened());
      ASSERT_EQ(link.Command(129, 0, 0), 1);
      const auto block = Pattern(c.length, 7);
      for (long command : {35, 33, 34}) {
        ASSERT_EQ(link.Write(block), 1);
        EXPECT_EQ(link.Command(command, c.length, 127), 1) << "command " << command;
      }
      // Block 128 would lie beyond the largest payload.
      ASSERT_EQ(link.Write(block), 1);
      EXPECT_EQ(link.Command(35, c.length, 128), qorva::kResultBadParameter);
      EXPECT_EQ(link.Command(129, 1, 0), qorva::kResultPayloadInvalid) << "blocks 0 to 126 never came";
    }
    const auto stats = terminal.Stop();
    EXPECT_EQ(stats.peakStagedBytes, c.staged);
    EXPECT_LE(stats.peakMemoryBytes, c.staged + 2 * 524288) << "beyond the staged blocks and two blocks in flight";
    EXPECT_EQ(stats.updatesCommitted, 0u);
  }
}

// With 2 MiB, connections without the open update share 1 MiB: two blocks waiting for their command
// fill it, a third is refused, and the update's own blocks still find room. A connection that ends
// gives its memory back.
TEST(TerminalMemory, AllConnectionsTogetherStayWithinTheLimit) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), {"--max-memory", "2"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  linktest::WriteTcpSettings(dir.File("Pictavo.ini"), terminal.port());
  CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
  const auto block = Pattern(524288, 8);
  auto first = std::make_unique<LinkTo>(device);
  LinkTo second(device);
  LinkTo third(device);
  LinkTo updater(device);
  ASSERT_TRUE(first->opened() && second.opened() && third.opened() && updater.opened());
  // Each block is held for a block command that never comes.
  EXPECT_EQ(first->Write(block), 1);
  EXPECT_EQ(second.Write(block), 1);
  EXPECT_EQ(third.Write(block), 0) << "a third block fitted into room for two";
  ASSERT_EQ(updater.Command(129, 0, 0), 1);
  ASSERT_EQ(updater.Write(block), 1) << "the update's block found no room";
  EXPECT_EQ(updater.Command(35, 524288, 0), 1);
  EXPECT_EQ(updater.Command(129, 1, 0), 1);
  first.reset();
  bool written = false;
  for (int attempt = 0; attempt < 20 && !written; ++attempt) {
    written = third.Write(block) == 1;
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(written) << "the memory of the closed connection never came back";
  const auto stats = terminal.Stop();
  EXPECT_EQ(stats.updatesCommitted, 1u);
  EXPECT_LE(stats.peakMemoryBytes, 2u << 20);
  EXPECT_TRUE(linktest::ReadFileBytes(dir.File("out/user-image.bin")) == block);
}

}  // namespace
