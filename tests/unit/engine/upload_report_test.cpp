// upload_report_test.cpp: what the engine's upload tells its seat: the order of the steps, the outcome,
// the reason, and how many bytes the terminal confirmed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/upload.h"
#include "fake_terminal.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

// Records each callback as a string in call order, so a test can compare the whole sequence at
// once.
class RecordingSeat : public UploadSeat {
 public:
  void Starting(int kind, const char* text) override { events.push_back("start " + std::to_string(kind) + " " + text); }
  void LinkOpened() override { events.push_back("open"); }
  void BlockStarting(std::int32_t block, std::int32_t payload) override {
    events.push_back("block " + std::to_string(block) + "/" + std::to_string(payload));
  }
  void BlockEnded() override { events.push_back("end"); }
  // Outcome is stored as its integer value; the expectations below read Done as 0 and NoSuchKind
  // as 1.
  void Finished(const UploadReport& r) override { events.push_back("finished " + std::to_string(static_cast<int>(r.outcome))); }
  std::vector<std::string> events;
};

ImagePackage WithUserImage(std::size_t n) {
  ImagePackage package;
  test::Bytes bytes = test::Pattern(n);
  package.userImageData = ByteBuffer::FilledWithFF(n);
  std::memcpy(package.userImageData.data(), bytes.data(), n);
  package.userImageLength = static_cast<std::int32_t>(n);
  return package;
}

TEST(EngineUpload, TellsTheSeatEachStepInOrder) {
  FakeTerminal::Shared shared;
  // Progress is emptied because this test has no window to receive it.
  shared.progress = {};  // no window here to send progress to
  FakeTerminal terminal(shared);
  RecordingSeat seat;
  ImagePackage package = WithUserImage(600000);
  UploadReport report = UploadPayload(terminal, package, UserImage, seat);
  // 600000 bytes go in two blocks, 524288 then 75712, each announced with the payload total and
  // closed with "end".
  EXPECT_EQ(seat.events, (std::vector<std::string>{"start 1 User image file writing ...", "open", "block 524288/600000",
                                                   "end", "block 75712/600000", "end", "finished 0"}));
  EXPECT_EQ(report.outcome, UploadOutcome::Done);
  EXPECT_EQ(report.bytesConfirmed, 600000);
  EXPECT_EQ(report.blocks, 2);
  EXPECT_TRUE(report.reason.empty());

  RecordingSeat other;
  // Kind 4 is no payload kind, so the seat hears only finished: no start text, no link, no blocks.
  EXPECT_EQ(UploadPayload(terminal, package, 4, other).outcome, UploadOutcome::NoSuchKind);
  EXPECT_EQ(other.events, (std::vector<std::string>{"finished 1"})) << "no writing text for a non-kind";
}

TEST(EngineUpload, EachFailureGivesItsOutcomeAReasonAndTheConfirmedBytes) {
  struct Case {
    const char* name;
    std::function<bool(const TerminalCall&)> fails;
    UploadOutcome outcome;
    std::int64_t confirmed;
    const char* reasonPart;
  } cases[] = {
      {"open", [](const TerminalCall& c) { return c.name == "open"; }, UploadOutcome::OpenFailed, 0, "opened"},
      {"disable", [](const TerminalCall& c) { return c.name == "command" && c.code == 129 && c.parameter == 0; },
       UploadOutcome::WriteFailed, 0, "disable"},
      {"second block write", [](const TerminalCall& c) { return c.name == "write" && c.parameter == 75712; },
       UploadOutcome::WriteFailed, 524288, "block 1"},
      {"first block command", [](const TerminalCall& c) { return c.name == "command" && c.code == 35 && c.value == 0; },
       UploadOutcome::WriteFailed, 75712, "block command for block 0"},
      {"enable", [](const TerminalCall& c) { return c.name == "command" && c.code == 129 && c.parameter == 1; },
       UploadOutcome::WriteFailed, 600000, "commit"},
  };
  ImagePackage package = WithUserImage(600000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal::Shared shared;
    shared.progress = {};
    shared.failWhen = c.fails;
    FakeTerminal terminal(shared);
    RecordingSeat seat;
    UploadReport report = UploadPayload(terminal, package, UserImage, seat);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.bytesConfirmed, c.confirmed);
    EXPECT_NE(report.reason.find(c.reasonPart), std::string::npos) << report.reason;
    // Every failure, wherever it happens, still ends with a disconnect as the last call to the
    // terminal.
    EXPECT_EQ(shared.calls.back().name, "disconnect");
  }
}

}  // namespace
}  // namespace pictavo
