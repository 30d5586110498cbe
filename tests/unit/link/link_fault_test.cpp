// link_fault_test.cpp: faults injected by the terminal end in the right result within the time-out; what
// can be repaired is, and the terminal's content is changed only by an update that went through whole.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "QorvaViaDev.h"
#include "link_test_support.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::ReadFileText;
using linktest::TempDir;
using linktest::Timeouts;
using linktest::Upload;

const Timeouts kShort{1500, 1500, 1500};

struct FaultCase {
  const char* name;
  std::vector<std::string> terminalArgs;
  std::size_t length;
  long open;
  long disable;
  std::vector<long> writes;
  std::vector<long> blockCommands;
  bool enableSent;
  long enable;
  bool committed;
  long maxMs;  // the whole upload, all time-outs included
  // The block that fails may have been handed over (all of it out) before the fault showed: then its
  // own write succeeds and one of the next two calls of the payload (its block command, the following
  // block's write) fails instead.
  bool mayFailLater = false;
};

// The block calls in the order made: a write, its block command, the next write, ...
std::vector<long> BlockCalls(const std::vector<long>& writes, const std::vector<long>& commands) {
  std::vector<long> calls;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    calls.push_back(writes[i]);
    if (i < commands.size()) calls.push_back(commands[i]);
  }
  return calls;
}

std::size_t FirstFailure(const std::vector<long>& calls) {
  std::size_t at = 0;
  while (at < calls.size() && calls[at] == 1) ++at;
  return at;
}

std::string Listed(const std::vector<long>& results) {
  std::string text = "{";
  for (long r : results) text += (text.size() > 1 ? ", " : "") + std::to_string(r);
  return text + "}";
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::vector<long> ok3 = {1, 1, 1};
const FaultCase kCases[] = {
    // Repaired inside the calls: the update goes through.
    {"damaged data frame", {"--corrupt", "data:3"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost data frame", {"--drop", "data:5"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost only frame of a block", {"--drop", "data:1"}, 1000, 1, 1, {1}, {1}, true, 1, true, 3000},
    {"lost poll", {"--drop", "poll:1"}, 1000, 1, 1, {1}, {1}, true, 1, true, 3000},
    {"damaged command", {"--corrupt", "command:35"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost command", {"--drop", "command:35:2"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost answer to a block command", {"--drop-reply", "35:1"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost answer to the enable command", {"--drop-reply", "129:2"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    // The same where calls overlap (1,200,000 bytes: blocks of 9, 9 and 3 data frames on TCP): the end of
    // a block handed over is repaired by the calls after it, the payload's last by the enable command.
    {"lost last frame of a block handed over", {"--drop", "data:9"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"damaged last frame of the payload", {"--corrupt", "data:21"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost last frame of the payload", {"--drop", "data:21"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost answer to the last block command", {"--drop-reply", "35:3"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    {"lost last block command", {"--drop", "command:35:3"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
    // Refused: the terminal answers, the update does not commit. A block command returns before its
    // answer, so its refusal fails the enable command.
    {"refused disable", {"--refuse", "129:1"}, 1200000, 1, 0, {}, {}, false, 0, false, 3000},
    {"refused block command", {"--refuse", "35:2"}, 1200000, 1, 1, ok3, ok3, true, 0, false, 3000},
    {"refused enable", {"--refuse", "129:2"}, 1200000, 1, 1, ok3, ok3, true, 0, false, 3000},
    {"refused last block command", {"--refuse", "35:3"}, 1200000, 1, 1, ok3, ok3, true, 0, false, 3000},
    // Silence and broken links: the waiting call gives up after its time-out. A block is handed over
    // once it is all out, so one that never arrives whole fails the next call of the payload.
    {"silent during a block", {"--silent-at", "data:8"}, 1200000, 1, 1, {0}, {}, false, 0, false, 4500, true},
    {"silent at the enable command", {"--silent-at", "command:129:2"}, 1200000, 1, 1, ok3, ok3, true, 0, false, 4500},
    {"silent after 700,000 bytes", {"--silent-after", "700000"}, 1200000, 1, 1, {1, 0}, {1}, false, 0, false, 4500, true},
    {"silent from a block command on", {"--silent-at", "command:35:1"}, 1200000, 1, 1, {1, 0}, {1}, false, 0, false, 4500, true},
    {"silent at the last block command", {"--silent-at", "command:35:3"}, 1200000, 1, 1, ok3, ok3, true, 0, false, 4500},
    {"connection dropped mid-block", {"--drop-after", "300000"}, 1200000, 1, 1, {0}, {}, false, 0, false, 3000, true},
    {"silent from the greeting on", {"--silent-at", "hello:1"}, 1000, 1, 0, {}, {}, false, 0, false, 3000},
    {"lost greeting", {"--drop", "hello:1"}, 1200000, 1, 1, ok3, ok3, true, 1, true, 3000},
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndInTheRightResultAndLeaveContentWhole) {
  const FaultCase& c = GetParam();
  TempDir dir;
  const auto before = Pattern(3000, 99);
  std::filesystem::create_directories(dir.File("out"));
  linktest::WriteFileBytes(dir.File("out/user-image.bin"), before);
  InProcessTerminal terminal(dir.File("out"), c.terminalArgs);
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());

  const auto payload = Pattern(c.length, 5);
  const auto start = std::chrono::steady_clock::now();
  const auto r = Upload(device, 35, payload, kShort);
  const long elapsed = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  const auto stats = terminal.Stop();

  EXPECT_GE(stats.faultsFired, 1u) << "the fault never fired";
  EXPECT_EQ(r.open, c.open);
  EXPECT_EQ(r.disable, c.disable);
  if (!c.mayFailLater) {
    EXPECT_EQ(r.writes, c.writes);
    EXPECT_EQ(r.blockCommands, c.blockCommands);
  } else {
    const std::vector<long> calls = BlockCalls(r.writes, r.blockCommands);
    const std::size_t listed = FirstFailure(BlockCalls(c.writes, c.blockCommands));
    const std::size_t failed = FirstFailure(calls);
    EXPECT_TRUE(failed < calls.size() && failed >= listed && failed <= listed + 2)
        << "writes " << Listed(r.writes) << ", block commands " << Listed(r.blockCommands);
  }
  EXPECT_EQ(r.enableSent, c.enableSent);
  EXPECT_EQ(r.enable, c.enable);
  EXPECT_LE(elapsed, c.maxMs);
  const auto now = ReadFileBytes(dir.File("out/user-image.bin"));
  const std::string manifest = ReadFileText(dir.File("out/manifest.txt"));
  if (c.committed) {
    EXPECT_TRUE(now == payload);
    EXPECT_EQ(Count(manifest, ": committed"), 1u) << manifest;
  } else {
    EXPECT_TRUE(now == before) << "the content changed";
    EXPECT_EQ(Count(manifest, ": committed"), 0u) << manifest;
  }
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Injected, Faults, ::testing::ValuesIn(kCases), CaseName);

// After a broken update the terminal takes the next one whole.
TEST(FaultRecovery, NextUpdateAfterABrokenOneCommits) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), {"--drop-after", "200000"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());
  const auto first = Upload(device, 35, Pattern(600000, 1), kShort);
  ASSERT_FALSE(first.writes.empty());
  EXPECT_EQ(first.writes.back(), 0) << "the broken link did not fail a block write";
  const auto payload = Pattern(600000, 2);
  const auto second = Upload(device, 35, payload, kShort);
  EXPECT_EQ(second.enable, 1);
  terminal.Stop();
  EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
  const std::string manifest = ReadFileText(dir.File("out/manifest.txt"));
  EXPECT_NE(manifest.find("update 1: abandoned"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("update 2: committed user-image.bin (600000 bytes"), std::string::npos) << manifest;
}

// Commands the terminal cannot carry out are answered with failure, not silence.
TEST(FaultRecovery, CommandsOutOfPlaceFail) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"));
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());
  long link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(device.Qorva_OpenCommPort(link), 1);
  std::vector<std::uint8_t> block(1000, 0x42);
  struct Step {
    const char* what;
    long command;
    unsigned long parameter;
    unsigned long value;
    bool writeFirst;
    long result;
    unsigned short status;
  } steps[] = {
      {"block command outside an update", 35, 1000, 0, true, 0, 4},
      {"enable outside an update", 129, 1, 0, false, 0, 4},
      {"unknown command", 77, 0, 0, false, 0, 3},
      {"command 129 with parameter 7", 129, 7, 0, false, 0, 7},
      {"start an update", 129, 0, 0, false, 1, 1},
      {"block command without a block", 35, 1000, 0, false, 0, 5},
      {"block command with another length", 35, 999, 0, true, 0, 5},
      {"block command beyond the largest payload", 35, 1000, 200, true, 0, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    unsigned short status = 0;
    if (s.writeFirst) {
      ASSERT_EQ(device.Qv_WriteDataToQorva(link, 25, block.data(), block.size(), 0, &status, nullptr, 2000, nullptr), 1);
    }
    unsigned long value = s.value;
    EXPECT_EQ(device.Qv_SendCommandToQorva(link, s.command, s.parameter, &status, &value, 2000), s.result);
    EXPECT_EQ(status, s.status);
    EXPECT_EQ(value, s.value) << "the caller's value was changed";
  }
  device.Qv_DisConnect(link);
}

}  // namespace
