// link_resume_test.cpp: a write started again after its link broke sends only the blocks the terminal
// does not already hold intact, and what is committed is always exactly what the second write sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QorvaViaDev.h"
#include "link_test_support.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::TempDir;
using linktest::Upload;

const linktest::Timeouts kShort{1500, 1500, 1500};

struct ResumeCase {
  const char* name;
  std::vector<std::string> terminalArgs;
  std::size_t changedAt;  // a byte of the second write that differs from the first (0: none)
  std::uint32_t reused;   // blocks the terminal takes from those it kept
};

// 1,200,000 bytes: blocks 0 and 1 of 524,288 bytes are placed before the link breaks in block 2.
const ResumeCase kCases[] = {
    {"the same content", {"--drop-after", "1100000"}, 0, 2},
    {"content changed in block 1", {"--drop-after", "1100000"}, 600000, 1},
    {"a kept block damaged in memory", {"--drop-after", "1100000", "--damage-left-over"}, 0, 1},
};

class Resume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Resume, SendsOnlyWhatTheTerminalLacksAndCommitsTheSecondWrite) {
  const ResumeCase& c = GetParam();
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), c.terminalArgs);
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());

  const auto first = Pattern(1200000, 5);
  const auto broken = Upload(device, 35, first, kShort);
  ASSERT_FALSE(broken.enableSent) << "the link did not break";
  auto second = first;
  if (c.changedAt != 0) second[c.changedAt] ^= 0x01;
  const auto again = Upload(device, 35, second, kShort);
  const auto stats = terminal.Stop();

  EXPECT_EQ(again.enable, 1);
  EXPECT_EQ(stats.blocksReused, c.reused);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == second) << "the committed content is not the second write";
}

INSTANTIATE_TEST_SUITE_P(StartedAgain, Resume, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) {
                           return std::to_string(info.index);
                         });

// Kept blocks belong to the abandoned update only: once an update ends, none is offered again.
TEST(Resume, NothingIsTakenAfterAnUpdateEnded) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), {"--drop-after", "1100000"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());
  const auto payload = Pattern(1200000, 6);
  ASSERT_FALSE(Upload(device, 35, payload, kShort).enableSent);
  ASSERT_EQ(Upload(device, 35, Pattern(1000, 7), kShort).enable, 1);  // ends an update: the kept blocks go
  EXPECT_EQ(Upload(device, 35, payload, kShort).enable, 1);
  const auto stats = terminal.Stop();
  EXPECT_EQ(stats.blocksReused, 0u);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
}

}  // namespace
