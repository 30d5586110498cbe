// reference_terminal.h: the reference terminal as a program on a free loopback port or a serial
// device, for the command line tests.
#pragma once
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"

namespace pictavo::clitest {

class Terminal {
 public:
  Terminal(const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> argv = {PICTAVO_TERMINAL_PROGRAM, "--quiet", "--out", out};
    bool serial = false;
    for (const auto& a : extra) serial = serial || a == "--serial";
    if (!serial) argv.insert(argv.end(), {"--port", "0"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!child_.Start(argv)) return;
    std::string line;
    if (!child_.ReadLine(line, 5000)) return;
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) {
      port = m[1].str();
      target = "tcp:127.0.0.1:" + port;
    } else if (serial) {
      target = "serving";
    }
  }
  std::string target;  // for --to; empty when it did not start
  std::string port;    // TCP only

 private:
  linktest::ChildProcess child_;
};

}  // namespace pictavo::clitest
