// raw_client.h: a client that speaks frames to the reference terminal by hand, to behave as no library
// would: stay silent, flood greetings without reading, trickle bytes, hold an update open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame.h"
#include "frame_parser.h"
#include "transport.h"

namespace terminaltest {

class RawClient {
 public:
  bool Connect(std::uint16_t port);

  // Each gives true when every byte went out within timeoutMs.
  bool Send(const std::vector<std::uint8_t>& bytes, std::uint32_t timeoutMs = 2000);
  bool SendHello(std::uint32_t nonce);
  bool SendCommand(std::uint16_t number, std::uint32_t code, std::uint32_t parameter, std::uint32_t nonce);

  // Waits up to timeoutMs for the next frame of the given type; gives true with its header.
  bool Receive(std::uint8_t type, qorva::FrameHeader& header, int timeoutMs);

  // Reads and discards until the terminal closes the connection; gives true when it did within timeoutMs.
  bool ClosedByTerminalWithin(int timeoutMs);

  qorva::Transport& link() { return *link_; }
  void Close();

 private:
  std::unique_ptr<qorva::Transport> link_;
  qorva::FrameParser parser_;
};

// The frames a library would send.
std::vector<std::uint8_t> HelloFrame(std::uint32_t nonce);
std::vector<std::uint8_t> CommandFrame(std::uint16_t number, std::uint32_t code, std::uint32_t parameter,
                                       std::uint32_t nonce);

}  // namespace terminaltest
