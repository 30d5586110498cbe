// cli_write_test.cpp: pictavo write against the reference terminal over TCP and over a pty serial line:
// payloads arrive byte-exact, the report's CRC-32s are the terminal's, and every fault the terminal
// can inject ends in a correct write (the library repairs it) or a failure exit code with a reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "child_process.h"
#include "cli_fixture.h"
#include "reference_terminal.h"

namespace pictavo::clitest {
namespace {

using test::Bytes;

// "user-image.bin: N bytes, crc32 X" lines of the terminal's manifest, by file name.
std::map<std::string, std::string> ManifestCrcs(const std::string& out) {
  // Without a manifest the map is empty, so later lookups yield empty strings and the CRC checks
  // fail rather than crash.
  std::map<std::string, std::string> crcs;
  if (!test::Exists(out + "/manifest.txt")) return crcs;
  std::string text = test::ReadText(out + "/manifest.txt");
  std::regex line(R"(([a-z-]+\.bin): (\d+) bytes, crc32 ([0-9a-f]{8}))");
  // Only the file name (group 1) and CRC (group 3) are kept; a later line for the same name
  // overwrites an earlier one.
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) crcs[(*it)[1]] = (*it)[3];
  return crcs;
}

Bytes PaddedStart(const std::string& file) {
  Bytes start = test::ReadBytes(file);
  // The terminal stores the start image padded with 0xFF to 154624 bytes. The 9270-byte fixture
  // bitmap gets 145354 bytes of 0xFF appended.
  start.resize(154624, 0xFF);
  return start;
}

// The three payloads arrived byte-exact, and the report's CRC-32s are those the terminal stored.
void ExpectDelivered(const Sources& s, const std::string& out, const nlohmann::json& report) {
  EXPECT_EQ(test::ReadBytes(out + "/user-image.bin"), test::ReadBytes(s.user));
  EXPECT_EQ(test::ReadBytes(out + "/start-image.bin"), PaddedStart(s.start));
  Bytes screens = test::ReadBytes(out + "/screen-set.bin");
  // Each screen takes a 51200-byte slot. Asserting the total first keeps the slot comparisons
  // inside the buffer; only each JPEG's own bytes are compared, not the rest of its slot.
  ASSERT_EQ(screens.size(), s.jpegs.size() * 51200);
  for (std::size_t i = 0; i < s.jpegs.size(); ++i) {
    EXPECT_TRUE(std::equal(s.jpegs[i].begin(), s.jpegs[i].end(), screens.begin() + i * 51200)) << i;
  }
  auto crcs = ManifestCrcs(out);
  const char* files[] = {"user-image.bin", "start-image.bin", "screen-set.bin"};
  ASSERT_EQ(report["payloads"].size(), 3u) << report.dump();
  // The report lists payloads in the order user image, start image, screen set, matching files[].
  for (int i = 0; i < 3; ++i) EXPECT_EQ(report["payloads"][i]["crc32"], crcs[files[i]]) << files[i];
}

void ExpectUploadsDone(const nlohmann::json& report, std::size_t count) {
  ASSERT_EQ(report["uploads"].size(), count) << report.dump();
  for (const auto& u : report["uploads"]) {
    EXPECT_EQ(u["result"], "done") << u.dump();
    EXPECT_GE(u["seconds"].get<double>(), 0.0);
  }
}

// 1200000 bytes makes 3 blocks if blocks hold 524288 bytes, as the engine test's 524288 + 75712
// split shows: 2 × 524288 plus 151424.
TEST(CliWrite, SourcesOverTcpArriveByteExactWithTheTerminalsCrcs) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 1200000, 3);
  Terminal terminal(dir.Join("out"), {});
  ASSERT_FALSE(terminal.target.empty());
  CliRun run = RunCli({"write", "--user", s.user, "--start", s.start, "--screens", s.screens, "--to", terminal.target,
                       "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  nlohmann::json report = run.Json();
  ExpectUploadsDone(report, 3);
  EXPECT_EQ(report["uploads"][0]["blocks"], 3);
  EXPECT_EQ(report["uploads"][0]["bytes"], 1200000);
  ExpectDelivered(s, dir.Join("out"), report);
}

TEST(CliWrite, APackageOverAPtySerialLineArrivesByteExact) {
  const std::string socat = linktest::FindProgram("socat");
  // Without socat there is no pty pair to stand in for a serial line.
  if (socat.empty()) GTEST_SKIP() << "socat is not installed";
  test::TempDir dir;
  Sources s = MakeSources(dir, 300000, 2);
  ASSERT_EQ(RunCli({"pack", "--user", s.user, "--start", s.start, "--screens", s.screens, "-o", dir.Join("all.bin")}).code, 0);
  const std::string ours = dir.Join("cli-end"), theirs = dir.Join("terminal-end");
  linktest::ChildProcess pair;
  ASSERT_TRUE(pair.Start({socat, "PTY,link=" + ours + ",rawer", "PTY,link=" + theirs + ",rawer"}));
  // Waits up to 300 × 10 ms = 3 s for socat to create both links, then goes on either way.
  for (int i = 0; i < 300 && !(test::Exists(ours) && test::Exists(theirs)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Terminal terminal(dir.Join("out"), {"--serial", theirs});
  // A serial target names the device path and baud rate after "serial:".
  CliRun run = RunCli({"write", "--package", dir.Join("all.bin"), "--to", "serial:" + ours + ":115200", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  nlohmann::json report = run.Json();
  ExpectUploadsDone(report, 3);
  ExpectDelivered(s, dir.Join("out"), report);
}

TEST(CliWrite, NoTerminalListeningIsLinkNotOpened) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 1000, 1);
  std::string port;
  {
    Terminal gone(dir.Join("out"), {});  // a port that was free a moment ago
    port = gone.target;
  }
  ASSERT_FALSE(port.empty());
  CliRun run = RunCli({"write", "--user", s.user, "--to", port});
  // Exit code 4 is what the program gives when the link cannot be opened.
  EXPECT_EQ(run.code, 4) << run.err;
  EXPECT_NE(run.err.find("pictavo: writing the user image: the link to the terminal could not be opened"),
            std::string::npos) << run.err;
}

TEST(CliWrite, ProgressIsABarOnATerminalAndPlainLinesOtherwise) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 1200000, 1);
  Terminal terminal(dir.Join("out"), {"--rate", "4000000"});
  ASSERT_FALSE(terminal.target.empty());
  // The third argument puts standard error on a pty, so the program draws its bar with carriage
  // returns.
  CliRun watched = RunCli({"write", "--user", s.user, "--to", terminal.target}, 60000, true);
  ASSERT_EQ(watched.code, 0) << watched.err;
  EXPECT_NE(watched.err.find("\ruser image   ["), std::string::npos) << watched.err;
  EXPECT_NE(watched.err.find("] 100%"), std::string::npos) << watched.err;
  EXPECT_NE(watched.err.find(" KiB/s"), std::string::npos);
  EXPECT_NE(watched.err.find(" s left"), std::string::npos);

  CliRun piped = RunCli({"write", "--user", s.user, "--to", terminal.target});
  ASSERT_EQ(piped.code, 0) << piped.err;
  // With standard error on a plain file, the progress must come as separate lines with no carriage
  // return.
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << "no bar when standard error is no terminal";
  EXPECT_NE(piped.err.find("pictavo: user image: block 3 sent, 1200000 of 1200000 bytes"), std::string::npos)
      << piped.err;
  EXPECT_NE(piped.out.find("user image: written, 1200000 bytes in 3 block(s)"), std::string::npos) << piped.out;
}

struct FaultCase {
  const char* name;
  std::vector<std::string> fault;
  int code;  // 0: the library repairs it
};

TEST(CliWrite, EveryInjectedFaultEndsCorrectOrWithAFailureCode) {
  const FaultCase cases[] = {
      {"one data frame corrupted", {"--corrupt", "data:3"}, 0},
      {"one data frame dropped", {"--drop", "data:5"}, 0},
      {"a block command's answer lost", {"--drop-reply", "35:1"}, 0},
      {"the enable command's answer lost", {"--drop-reply", "129:2"}, 0},
      {"disable refused", {"--refuse", "129:1"}, 5},
      {"enable refused: nothing committed", {"--refuse", "129:2"}, 5},
      {"a block command refused", {"--refuse", "35:2"}, 5},
      {"silent from a data frame on", {"--silent-at", "data:4"}, 5},
      {"silent after 300,000 bytes", {"--silent-after", "300000"}, 5},
      {"link dropped after 300,000 bytes", {"--drop-after", "300000"}, 5},
      {"silent from a command on", {"--silent-at", "command:35:2"}, 5},
  };
  test::TempDir dir;
  Sources s = MakeSources(dir, 1200000, 2);
  // Bytes that do not deflate, so the line carries the whole user image and the byte-count faults
  // fire inside it.
  test::WriteBytes(s.user, test::Noise(1200000, 12345));
  // The cases run side by side: the silent ones each wait out the library's time-outs.
  std::vector<std::future<void>> running;
  // Each task writes only its own failures[i]; dir and s are only read, so the tasks share no
  // written state.
  std::vector<std::string> failures(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    running.push_back(std::async(std::launch::async, [&, i] {
      const FaultCase& c = cases[i];
      const std::string out = dir.Join("out" + std::to_string(i));
      Terminal terminal(out, c.fault);
      if (terminal.target.empty()) {
        failures[i] = "terminal did not start";
        return;
      }
      // The 90 s limit is above RunCli's default, leaving room for the silent cases' time-outs.
      CliRun run = RunCli({"write", "--user", s.user, "--to", terminal.target, "--json"}, 90000);
      nlohmann::json report = run.Json();
      // For output that is not a JSON object, or without exactly one upload, result and reason
      // stay empty and the checks below record the miss.
      std::string result = report.is_object() && report["uploads"].size() == 1 ? report["uploads"][0]["result"] : "";
      std::string reason = report.is_object() && report["uploads"].size() == 1 ? report["uploads"][0]["reason"] : "";
      // Messages accumulate per case; an empty string at the end means the case passed.
      if (run.code != c.code) failures[i] += "exit " + std::to_string(run.code) + ", " + run.err;
      if (c.code == 0) {
        if (!test::Exists(out + "/user-image.bin") || test::ReadBytes(out + "/user-image.bin") != test::ReadBytes(s.user)) {
          failures[i] += " user image not delivered byte-exact";
        }
        if (result != "done") failures[i] += " result " + result;
      } else {
        // The reason in the JSON report must also appear in standard error after the fixed prefix.
        if (reason.empty() || run.err.find("pictavo: writing the user image: " + reason) == std::string::npos) {
          failures[i] += " no reason given: " + run.err;
        }
        // A failed write must leave no stored user image at the terminal.
        if (test::Exists(out + "/user-image.bin")) failures[i] += " a failed write was committed";
      }
    }));
  }
  // All tasks are finished before failures is read, so the reads follow every write.
  for (auto& r : running) r.wait();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(failures[i], "") << cases[i].name;
}

}  // namespace
}  // namespace pictavo::clitest
