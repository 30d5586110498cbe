// terminal_options.h: the reference terminal's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fault_plan.h"

namespace terminal {

constexpr std::uint16_t kDefaultPort = 47110;

struct TerminalOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = kDefaultPort;
  std::string serialDevice;  // set: serve this device instead of listening on TCP
  std::uint32_t baud = 115200;
  std::string outDir = "terminal-out";
  bool once = false;
  bool quiet = false;
  bool inflate = true;  // says in its greeting that it takes deflated units (--no-compression: not)
  std::uint32_t rateBytesPerSecond = 0;
  // Limits that keep one client from holding the terminal (see docs/protocol.md, section 7).
  std::uint32_t greetingTimeoutMs = 5000;
  std::uint32_t idleTimeoutMs = 60000;
  std::uint32_t minRateBytesPerSecond = 1024;
  std::uint32_t minRateWindowMs = 10000;
  std::uint32_t sendTimeoutMs = 5000;
  std::uint32_t maxConnections = 256;
  std::uint32_t maxMemoryMiB = 256;
  FaultPlan faults;
  std::string id;            // named in the greeting's answer; empty: TerminalId's default
  bool legacy = false;       // behave as a terminal from before ids and the content query
  bool alterCommit = false;  // commit the first update with altered bytes (read-back test)
  bool damageLeftOver = false;  // flip a bit of the first block kept from an abandoned update
};

const char* TerminalUsage();

// The id the terminal names itself by: --id, else "tcp-PORT" or "serial-NAME" (the device's file name).
std::string TerminalId(const TerminalOptions& options, std::uint16_t boundPort);

// Gives 1 with the options, 2 when help was asked for, 3 for the version, 0 with a reason for a bad
// command line.
int ParseTerminalOptions(const std::vector<std::string>& args, TerminalOptions& options, std::string& why);

}  // namespace terminal
