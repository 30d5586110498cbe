// terminal_session.h: one connection's side of the protocol: frames in, answers out; updates go
// through the terminal's shared update slot.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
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
  };
  // A command held back until the block it names has arrived whole (the library sends a block's
  // command right behind its data, before the last repairs).
  struct WaitingCommand {
    qorva::FrameHeader header;
    std::array<std::uint8_t, 12> payload{};
    bool hasPayload = false;
  };
  // An answer kept for a repeat of its command (the answer may be lost).
  struct KeptAnswer {
    std::uint16_t number;
    std::uint32_t code;
    std::vector<std::uint8_t> frame;
  };

  void HandleFrame(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandleHello(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out);
  void StartSession(std::uint32_t nonce);
  void HandleCommand(const qorva::FrameHeader& h, const std::uint8_t* payload, std::vector<std::uint8_t>& out,
                     std::uint64_t nowMs);
  // Carries out the held-back commands in number order, up to a gap in the numbers or the first whose
  // block is still arriving (all of them when force).
  void RunWaiting(bool force, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void Answer(const WaitingCommand& c, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandleData(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandlePoll(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  // A block offered by its CRC: taken from the blocks kept of an abandoned update when one matches.
  void HandleOffer(const qorva::FrameHeader& h, const std::uint8_t* payload, std::vector<std::uint8_t>& out,
                   std::uint64_t nowMs);
  std::uint32_t Execute(const WaitingCommand& c, std::string& reason, std::uint64_t nowMs);
  // The block a new tag starts, or null when the tag is one of a block placed or dropped.
  qorva::BlockReceiver* BeginBlock(const qorva::FrameHeader& h);
  HeldBlock* Held(std::uint16_t tag);
  // The block a command names: by its tag when it names one, else the newest complete one.
  HeldBlock* Named(const WaitingCommand& c);
  // The block was placed: its memory goes back, its final STATUS is kept for late polls.
  void DropBlock(qorva::BlockReceiver* receiver, std::uint64_t nowMs);
  void ForgetBlocks();
  // Notes a block placed (or dropped, when more are under way than are held) by its last STATUS.
  void Finish(qorva::BlockReceiver& receiver, bool dropped, std::uint64_t nowMs);
  const std::vector<std::uint8_t>* Finished(std::uint16_t tag) const;

  SharedTerminal& shared_;
  const std::uint64_t connection_;
  qorva::FrameParser parser_;
  // Blocks under way or complete and waiting for their command, oldest first; a few, since the next
  // block streams while the last one is finished and placed.
  std::deque<HeldBlock> blocks_;
  // The last STATUS of the last blocks placed (complete) or dropped (refused), by tag: a poll that
  // crossed the end of the block gets it, and late frames of the block do not start it again.
  std::deque<std::pair<std::uint16_t, std::vector<std::uint8_t>>> finished_;

  bool greeted_ = false;
  std::uint32_t nonce_ = 0;
  std::deque<WaitingCommand> waiting_;  // by command number
  std::uint16_t nextNumber_ = 0;         // the number the next command carried out should have
  bool haveNextNumber_ = false;
  std::deque<KeptAnswer> answers_;
  std::vector<std::uint8_t> answerData_;  // the payload of the command's successful answer (content query)

  bool silent_ = false;
  bool sessionEnded_ = false;
  std::uint64_t bytesThisConnection_ = 0;
  std::uint64_t newData_ = 0;
  std::string peer_;
};

}  // namespace terminal
