// terminal_session.h: one connection's side of the protocol: frames in, answers out; updates go
// through the terminal's shared update slot.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_receiver.h"
#include "frame_parser.h"
#include "memory_budget.h"
#include "shared_terminal.h"

namespace terminal {

class TerminalSession {
 public:
  // connection: this connection's number (from 1), which names it to the update slot.
  TerminalSession(SharedTerminal& shared, std::uint64_t connection);
  ~TerminalSession();

  // A new connection (TCP) or the device opened (serial): a fresh stream.
  void OnConnect(const std::string& peer);

  // The connection ended: an update under way is abandoned and the content stays as it was.
  void OnDisconnect(const std::string& why);

  enum Outcome { kContinue, kDropConnection };

  // Takes received bytes; appends what to send back to out.
  Outcome OnBytes(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out, std::uint64_t nowMs);

  // Gives up this connection's open update (a limit was reached); the connection may go on.
  void AbandonUpdate(const std::string& why);

  // A greeting or a command has named a session on this connection.
  bool greeted() const { return greeted_; }
  bool holdsUpdate() const { return shared_.update.Holds(connection_); }

  // True once a session said goodbye (the library closed the link), since the last call.
  bool TakeSessionEnded();

  // Bytes of block data that arrived for the first time since the last call: what an update is made
  // of. Greetings, commands and data sent again do not count.
  std::uint64_t TakeNewData();

 private:
  // A block under way or waiting for its command, with the memory it holds.
  struct HeldBlock {
    std::unique_ptr<qorva::BlockReceiver> receiver;
    MemoryHold memory;
    void Reset() {
      receiver.reset();
      memory.Release();
    }
  };

  void HandleFrame(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandleHello(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out);
  void StartSession(std::uint32_t nonce);
  void HandleCommand(const qorva::FrameHeader& h, const std::uint8_t* payload, std::vector<std::uint8_t>& out);
  void HandleData(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandlePoll(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  std::uint32_t Execute(const qorva::FrameHeader& h, const std::uint8_t* payload, std::string& reason);
  void BeginBlock(const qorva::FrameHeader& h);
  qorva::BlockReceiver* Receiver(std::uint16_t tag);

  SharedTerminal& shared_;
  const std::uint64_t connection_;
  qorva::FrameParser parser_;
  HeldBlock current_;
  HeldBlock lastComplete_;

  bool greeted_ = false;
  std::uint32_t nonce_ = 0;
  bool haveCommand_ = false;
  std::uint16_t lastCommand_ = 0;
  std::uint32_t lastCode_ = 0;
  std::vector<std::uint8_t> lastReply_;
  std::vector<std::uint8_t> answerData_;  // the payload of the command's successful answer (content query)

  bool silent_ = false;
  bool sessionEnded_ = false;
  std::uint64_t bytesThisConnection_ = 0;
  std::uint64_t newData_ = 0;
  std::string peer_;
};

}  // namespace terminal
