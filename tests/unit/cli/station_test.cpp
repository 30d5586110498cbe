// station_test.cpp: pictavo write to many reference terminals at once (the production station): every
// terminal's stored content byte-exact, a faulty one failing alone and mended by its retry, read-back
// catching content altered at the terminal, an older terminal "not verified", and a second run that
// writes only the targets a first run's report does not show verified.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "child_process.h"
#include "cli_fixture.h"
#include "reference_terminal.h"

namespace pictavo::clitest {
namespace {

using test::Bytes;

const char* const kPayloadFiles[] = {"user-image.bin", "start-image.bin", "screen-set.bin"};

struct Content {
  std::string package;
  std::string unpacked;  // the package's payloads as pictavo unpack writes them
};

Content MakeContent(const test::TempDir& dir) {
  Sources s = MakeSources(dir, 700000, 2);
  Content c{dir.Join("all.bin"), dir.Join("unpacked")};
  EXPECT_EQ(RunCli({"pack", "--user", s.user, "--start", s.start, "--screens", s.screens, "-o", c.package}).code, 0);
  EXPECT_EQ(RunCli({"unpack", c.package, "-o", c.unpacked}).code, 0);
  return c;
}

void ExpectStored(const Content& c, const std::string& out) {
  for (const char* file : kPayloadFiles) {
    EXPECT_EQ(test::ReadBytes(out + "/" + file), test::ReadBytes(c.unpacked + "/" + file)) << out << " " << file;
  }
}

const nlohmann::json* Row(const nlohmann::json& report, const std::string& target) {
  for (const auto& row : report["targets"]) {
    if (row["target"] == target) return &row;
  }
  return nullptr;
}

// A socat pty pair: the station opens one end as a serial port, a terminal serves the other.
struct PtyLine {
  PtyLine(const test::TempDir& dir, const std::string& name) {
    const std::string socat = linktest::FindProgram("socat");
    if (socat.empty()) return;
    ours = dir.Join(name + "-station");
    theirs = dir.Join(name + "-terminal");
    if (!pair.Start({socat, "PTY,link=" + ours + ",rawer", "PTY,link=" + theirs + ",rawer"})) return;
    for (int i = 0; i < 300 && !(test::Exists(ours) && test::Exists(theirs)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  linktest::ChildProcess pair;
  std::string ours, theirs;
};

TEST(Station, TenTerminalsOverTcpAndPtysOneFaultyThenASecondRunWritesOnlyTheUnverified) {
  if (linktest::FindProgram("socat").empty()) GTEST_SKIP() << "socat is not installed";
  test::TempDir dir;
  Content content = MakeContent(dir);
  // The lines outlive the terminals serving them.
  std::vector<std::unique_ptr<PtyLine>> lines;
  std::vector<std::unique_ptr<Terminal>> terminals;
  std::vector<std::string> targets, outs;
  for (int i = 0; i < 8; ++i) {
    outs.push_back(dir.Join("tcp" + std::to_string(i)));
    // The fourth refuses its first screen set block command: it alone fails.
    std::vector<std::string> extra;
    if (i == 3) extra = {"--refuse", "34:1"};
    terminals.push_back(std::make_unique<Terminal>(outs.back(), extra));
    ASSERT_FALSE(terminals.back()->target.empty());
    targets.push_back(terminals.back()->target);
  }
  for (int i = 0; i < 2; ++i) {
    lines.push_back(std::make_unique<PtyLine>(dir, "line" + std::to_string(i)));
    ASSERT_FALSE(lines.back()->ours.empty());
    outs.push_back(dir.Join("serial" + std::to_string(i)));
    terminals.push_back(std::make_unique<Terminal>(outs.back(), std::vector<std::string>{"--serial", lines.back()->theirs}));
    targets.push_back("serial:" + lines.back()->ours + ":115200");
  }
  // Half on the command line, half in a targets file with names and comments.
  const std::string list = dir.Join("targets.txt");
  {
    std::ofstream file(list);
    file << "# line 3\n";
    for (std::size_t i = 5; i < targets.size(); ++i) file << targets[i] << "  station " << i << "  # bench\n";
  }
  std::vector<std::string> args = {"write", "--package", content.package, "--targets", list,
                                   "--report", dir.Join("run1.jsonl"), "--json"};
  for (std::size_t i = 0; i < 5; ++i) args.insert(args.end(), {"--to", targets[i]});

  CliRun first = RunCli(args, 120000);
  EXPECT_EQ(first.code, 5) << first.err;
  nlohmann::json report = first.Json();
  ASSERT_EQ(report["targets"].size(), targets.size()) << first.out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const nlohmann::json* row = Row(report, targets[i]);
    ASSERT_NE(row, nullptr) << targets[i];
    if (i == 3) {
      EXPECT_EQ((*row)["result"], "failed") << row->dump();
      EXPECT_NE((*row)["reason"].get<std::string>().find("screen set"), std::string::npos) << row->dump();
      continue;
    }
    EXPECT_EQ((*row)["result"], "verified") << row->dump();
    EXPECT_EQ((*row)["payloads_written"], 3);
    const std::string id = i < 8 ? "tcp-" + terminals[i]->port : "serial-line" + std::to_string(i - 8) + "-terminal";
    EXPECT_EQ((*row)["terminal_id"], id);
    EXPECT_EQ((*row)["name"], i >= 5 ? "station " + std::to_string(i) : targets[i]);
    ExpectStored(content, outs[i]);
  }
  // The report file has one line per target, written as each ended.
  std::ifstream lines1(dir.Join("run1.jsonl"));
  std::string line;
  int count = 0;
  while (std::getline(lines1, line)) count += nlohmann::json::parse(line).is_object() ? 1 : 0;
  EXPECT_EQ(count, static_cast<int>(targets.size()));

  // Again with the first run's report: only the failed one is written (its fault fired already).
  std::vector<std::string> manifests;
  for (const std::string& out : outs) manifests.push_back(test::ReadText(out + "/manifest.txt"));
  args[6] = dir.Join("run2.jsonl");
  args.insert(args.end(), {"--skip-verified", dir.Join("run1.jsonl")});
  CliRun second = RunCli(args, 120000);
  EXPECT_EQ(second.code, 0) << second.err;
  report = second.Json();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const nlohmann::json* row = Row(report, targets[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["result"], i == 3 ? "verified" : "skipped") << row->dump();
    if (i != 3) {
      EXPECT_EQ(test::ReadText(outs[i] + "/manifest.txt"), manifests[i]) << outs[i];
    }
  }
  ExpectStored(content, outs[3]);
}

struct Case {
  const char* name;
  std::vector<std::string> fault;
  const char* retries;
  int code;
  const char* result;
  const char* reason;  // part of the faulty target's reason; "" when none
  int attempts;
  int commits;  // updates the faulty terminal committed
};

TEST(Station, AFaultyTerminalBesideASoundOne) {
  const Case cases[] = {
      // The retry starts from the failed screen set: user and start image are not sent again.
      {"refused block command, retried", {"--refuse", "34:1"}, "1", 0, "verified", "", 2, 3},
      {"refused block command", {"--refuse", "34:1"}, "0", 5, "failed", "screen set", 1, 2},
      {"altered at commit", {"--alter-commit"}, "0", 5, "failed", "other content than was written", 1, 3},
            // Only the first commit (the user image) was altered: only it is written again.
      {"altered at commit, retried", {"--alter-commit"}, "1", 0, "verified", "", 2, 4},
      {"older terminal", {"--legacy"}, "0", 7, "not verified", "cannot report", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Content content = MakeContent(dir);
    Terminal sound(dir.Join("sound"), {});
    Terminal faulty(dir.Join("faulty"), c.fault);
    ASSERT_FALSE(sound.target.empty());
    ASSERT_FALSE(faulty.target.empty());
    CliRun run = RunCli({"write", "--package", content.package, "--to", sound.target, "--to", faulty.target,
                         "--retries", c.retries, "--json"});
    EXPECT_EQ(run.code, c.code) << run.err;
    nlohmann::json report = run.Json();
    const nlohmann::json* good = Row(report, sound.target);
    const nlohmann::json* bad = Row(report, faulty.target);
    ASSERT_TRUE(good != nullptr && bad != nullptr) << run.out;
    EXPECT_EQ((*good)["result"], "verified");
    ExpectStored(content, dir.Join("sound"));
    EXPECT_EQ((*bad)["result"], c.result) << bad->dump();
    EXPECT_EQ((*bad)["attempts"], c.attempts);
    EXPECT_NE((*bad)["reason"].get<std::string>().find(c.reason), std::string::npos) << bad->dump();
    if (std::string(c.result) != "failed") ExpectStored(content, dir.Join("faulty"));
    const std::string manifest = test::ReadText(dir.Join("faulty") + "/manifest.txt");
    int commits = 0;
    for (std::size_t at = manifest.find(": committed"); at != std::string::npos; at = manifest.find(": committed", at + 1)) {
      ++commits;
    }
    EXPECT_EQ(commits, c.commits) << manifest;
  }
}

TEST(Station, ProgressIsALinePerTargetRedrawnOnATerminalAndPlainLinesOtherwise) {
  test::TempDir dir;
  Content content = MakeContent(dir);
  Terminal one(dir.Join("one"), {}), two(dir.Join("two"), {});
  ASSERT_FALSE(one.target.empty() || two.target.empty());
  const std::vector<std::string> args = {"write", "--package", content.package, "--to", one.target, "--to", two.target};
  CliRun watched = RunCli(args, 60000, true);
  ASSERT_EQ(watched.code, 0) << watched.err;
  // Redrawn in place: the cursor goes back up over the two lines, and each ends verified at 100%.
  EXPECT_NE(watched.err.find("\x1b[2A"), std::string::npos) << watched.err;
  for (const std::string& target : {one.target, two.target}) {
    EXPECT_NE(watched.err.find(target + "  100%  verified"), std::string::npos) << watched.err;
  }
  CliRun plain = RunCli(args);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.err.find("\x1b["), std::string::npos) << plain.err;
  for (const std::string& target : {one.target, two.target}) {
    EXPECT_NE(plain.err.find("pictavo: " + target + ": writing the screen set\n"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("pictavo: " + target + ": verified\n"), std::string::npos) << plain.err;
  }
  // The summary on standard output names both, verified.
  EXPECT_NE(plain.out.find("tcp-" + one.port), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("tcp-" + two.port), std::string::npos) << plain.out;
}

TEST(Station, BadTargetsAreUsageErrorsAndNothingIsWritten) {
  test::TempDir dir;
  Content content = MakeContent(dir);
  const std::string list = dir.Join("targets.txt");
  {
    std::ofstream file(list);
    file << "tcp:127.0.0.1:1 one\nudp:nowhere two\n";
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--targets", list},
           {"--to", "tcp:127.0.0.1:1", "--to", "tcp:127.0.0.1:1"},
           {"--targets", dir.Join("missing.txt")}}) {
    std::vector<std::string> all = {"write", "--package", content.package};
    all.insert(all.end(), args.begin(), args.end());
    CliRun run = RunCli(all);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_EQ(run.err.rfind("pictavo: targets: ", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace pictavo::clitest
