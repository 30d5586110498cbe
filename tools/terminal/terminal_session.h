// terminal_session.h: the terminal's side of the protocol: frames in, answers out, updates committed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_receiver.h"
#include "content_store.h"
#include "fault_plan.h"
#include "frame_parser.h"
#include "staging.h"

namespace terminal {

class TerminalSession {
 public:
  TerminalSession(ContentStore& store, const FaultPlan& faults);

  // A new connection (TCP) or the device opened (serial): a fresh stream.
  void OnConnect(const std::string& peer);

  // The connection ended: an update under way is abandoned and the content stays as it was.
  void OnDisconnect(const std::string& why);

  enum Outcome { kContinue, kDropConnection };

  // Takes received bytes; appends what to send back to out.
  Outcome OnBytes(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out, std::uint64_t nowMs);

  // Called when nothing arrives; abandons an update after idleTimeoutMs of silence (0: never).
  Outcome OnIdle(std::uint64_t nowMs, std::uint32_t idleTimeoutMs);

  // True once a session said goodbye (the library closed the link), since the last call.
  bool TakeSessionEnded();

  // What happened so far, for tests and the log.
  struct Stats {
    std::uint32_t faultsFired = 0;
    std::uint32_t damagedFrames = 0;    // frames whose payload failed its check
    std::uint32_t repeatsAnswered = 0;  // repeated commands answered from the saved answer
    std::uint32_t updatesCommitted = 0;
  };
  Stats stats() const { return stats_; }

 private:
  void HandleFrame(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandleHello(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out);
  void StartSession(std::uint32_t nonce);
  void HandleCommand(const qorva::FrameHeader& h, const std::uint8_t* payload, std::vector<std::uint8_t>& out);
  void HandleData(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  void HandlePoll(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  std::uint32_t Execute(const qorva::FrameHeader& h, const std::uint8_t* payload, std::string& reason);
  std::uint32_t EndUpdate(std::string& reason);
  void AbandonUpdate(const std::string& why);
  qorva::BlockReceiver* Receiver(std::uint16_t tag);

  ContentStore& store_;
  FaultPlan faults_;
  qorva::FrameParser parser_;
  Staging staging_;
  std::unique_ptr<qorva::BlockReceiver> current_;
  std::unique_ptr<qorva::BlockReceiver> lastComplete_;

  std::uint32_t nonce_ = 0;
  bool haveCommand_ = false;
  std::uint16_t lastCommand_ = 0;
  std::uint32_t lastCode_ = 0;
  std::vector<std::uint8_t> lastReply_;

  bool silent_ = false;
  bool sessionEnded_ = false;
  std::uint64_t bytesThisConnection_ = 0;
  std::uint64_t lastByteMs_ = 0;
  std::string peer_;
  Stats stats_;
};

}  // namespace terminal
