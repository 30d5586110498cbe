// link_program_test.cpp: pictavo-terminal as a program (command line, port report, --once), and the
// library over a serial line: a pty pair made by socat, the terminal serving one end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "QorvaViaDev.h"
#include "child_process.h"
#include "link_test_support.h"

namespace {

using linktest::ChildProcess;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::TempDir;

// Each case runs the program with one command line and checks its exit code: 0 for --help, 1 for
// an unknown option, a missing or out-of-range value, or a bad fault spec, and 2 for an output
// path under /proc that does not exist.
TEST(TerminalProgram, CommandLineIsCheckedAndExplained) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"--help"}, 0},
      {{"--frobnicate"}, 1},
      {{"--port"}, 1},
      {{"--port", "65536"}, 1},
      {{"--drop", "data:0"}, 1},
      {{"--refuse", "x"}, 1},
      {{"--silent-at", "reply:1"}, 1},
      {{"--idle-timeout", "0"}, 1},
      {{"--max-connections", "0"}, 1},
      {{"--min-rate-window", "50"}, 1},
      {{"--out", "/proc/no/such/place", "--port", "0"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {PICTAVO_TERMINAL_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child;
    ASSERT_TRUE(child.Start(argv));
    std::string first;
    // The first line is read, with a 5 s limit, before waiting; it is checked only when the exit
    // code is 0, where it must open with the usage text.
    const bool printed = child.ReadLine(first, 5000);
    // c.args[0] names the failing case in the message.
    EXPECT_EQ(child.Wait(5000), c.exitCode) << c.args[0];
    if (c.exitCode == 0) {
      EXPECT_TRUE(printed && first.find("Usage: pictavo-terminal") == 0) << first;
    }
  }
}

TEST(TerminalProgram, ReportsItsPortAndEndsAfterOneConnection) {
  TempDir dir;
  ChildProcess child;
  // --port 0 leaves the port to the program, which reports it on its first line; --once lets it
  // exit after this one connection.
  ASSERT_TRUE(child.Start({PICTAVO_TERMINAL_PROGRAM, "--port", "0", "--once", "--quiet", "--out", dir.File("out")}));
  std::string line;
  ASSERT_TRUE(child.ReadLine(line, 5000));
  std::smatch m;
  // The captured group is the port the library is then pointed at.
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;
  linktest::WriteTcpSettings(dir.File("Pictavo.ini"), static_cast<std::uint16_t>(std::stoi(m[1])));
  CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
  const auto payload = Pattern(700000, 11);
  EXPECT_EQ(linktest::Upload(device, 35, payload).enable, 1);
  // Exit code 0 within 5 s shows the program ended by itself once the upload's connection closed.
  EXPECT_EQ(child.Wait(5000), 0);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
}

TEST(SerialLink, UploadThroughAPtyPair) {
  const std::string socat = linktest::FindProgram("socat");
  if (socat.empty()) GTEST_SKIP() << "socat is not installed";
  TempDir dir;
  const std::string library = dir.File("library-end");
  const std::string terminalEnd = dir.File("terminal-end");
  ChildProcess pair;
  ASSERT_TRUE(pair.Start({socat, "PTY,link=" + library + ",rawer", "PTY,link=" + terminalEnd + ",rawer"}));
  // Waits at most 200 × 10 ms = 2 s for socat to create both pty links before the terminal opens
  // its end.
  for (int i = 0; i < 200 && !(std::filesystem::exists(library) && std::filesystem::exists(terminalEnd)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  linktest::InProcessTerminal terminal(dir.File("out"), {"--serial", terminalEnd});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  linktest::WriteSerialSettings(dir.File("Pictavo.ini"), library);
  CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
  const auto payload = Pattern(600000, 12);
  const auto r = linktest::Upload(device, 35, payload);
  // Over the serial line, 600,000 bytes go out as exactly two block writes, both successful.
  EXPECT_EQ(r.writes, (std::vector<long>{1, 1}));
  EXPECT_EQ(r.enable, 1);
  // A second upload on the same line, as the tool makes one per payload.
  std::vector<std::uint8_t> start(154624, 0xFF);
  // Block command 33 stores start-image.bin, so both files must hold their payloads afterwards.
  EXPECT_EQ(linktest::Upload(device, 33, start).enable, 1);
  terminal.Stop();
  EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/start-image.bin")) == start);
}

}  // namespace
