// connection.h: serves one link (a TCP connection or the serial device) within the terminal's limits:
// a greeting deadline, an idle limit, a least rate for an open update and answers sent in bounded time.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rate_floor.h"
#include "shared_terminal.h"
#include "terminal_options.h"
#include "terminal_session.h"
#include "transport.h"

namespace terminal {

class RateLimiter;

class Connection {
 public:
  // serial: the link is the one device; it has no greeting deadline and no rate floor (nobody else
  // can be shut out), and its idle limit gives up an open update without closing the device.
  // stop ends every connection of the terminal; evict (null for none) only this one, to make room.
  Connection(qorva::Transport& link, std::string peer, std::uint64_t number, SharedTerminal& shared,
             const TerminalOptions& options, const std::atomic<bool>& stop, const std::atomic<bool>* evict,
             bool serial);

  // Serves until the link ends, a limit is reached, the terminal stops or, with --once on a serial
  // device, the session says goodbye. Gives true when it ended by that goodbye.
  bool Serve();

 private:
  int Send(const std::vector<std::uint8_t>& bytes, RateLimiter& limiter, std::string& why);
  // Gives the reason to end the connection now, or "" to go on.
  std::string CheckLimits(std::uint64_t nowMs);

  qorva::Transport& link_;
  std::string peer_;
  std::uint64_t number_;
  SharedTerminal& shared_;
  const TerminalOptions& options_;
  const std::atomic<bool>& stop_;
  const std::atomic<bool>* evict_;
  bool serial_;
  TerminalSession session_;
  RateFloor floor_;
  std::uint64_t connectedMs_ = 0;
  std::uint64_t lastByteMs_ = 0;
  bool sendLate_ = false;
};

}  // namespace terminal
